#include "wincard.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "dialogs.h"
#include "errors.h"
#include "format.h"
#include "sqlident.h"
#include "tfld.h"
#include "tobjlink.h"
#include "ibsql.h"
#include "tatr.h"
#include "tcard.h"
#include "tdb.h"
#include "tdetbook.h"
#include "tobj.h"
#include "winatr.h"
#include "winbotbtns.h"
#include "wincardprint.h"
#include "winhist.h"
#include "winctrltree.h"
#include "windet.h"
#include "wintblmodel.h"

namespace {

// The width at which the widest grid of a detail pane shows all its columns.
int DetColumnsWidth(QWidget* APanel) {
  int widest = 0;
  for (TWinTblGrid* grid : APanel->findChildren<TWinTblGrid*>()) widest = std::max(widest, grid->ColumnsWidth());
  // The pane's margins and the frame of the tab page.
  return widest + 28;
}

// The height of a detail pane that shows ARows rows of its grid below its
// tabs, tool bar and column captions.
int DetRowsHeight(QWidget* APanel, int ARows) {
  QTableView probe;
  const int row = probe.verticalHeader()->defaultSectionSize();
  const int header = probe.horizontalHeader()->sizeHint().height();
  const int scroll = probe.horizontalScrollBar()->sizeHint().height();
  // What the pane puts around its grid: its margins, the tabs and the tool
  // bar, and the frame of the tab page.
  int chrome = 36;
  if (auto* tabs = APanel->findChild<QTabWidget*>()) chrome += tabs->tabBar()->sizeHint().height();
  if (auto* bar = APanel->findChild<QToolBar*>()) chrome += bar->sizeHint().height();
  if (auto* search = APanel->findChild<QLineEdit*>(QStringLiteral("TWinTblSearch"))) chrome += search->sizeHint().height();
  if (auto* totals = APanel->findChild<QLabel*>(QStringLiteral("TWinTblTotals"))) chrome += totals->fontMetrics().lineSpacing() + 6;
  return chrome + header + scroll + ARows * row + 2 * probe.frameWidth() + 4;
}


constexpr int Grid = 8;

// The card's form: its size follows an 8-pixel grid, and closing it by the
// title bar runs the card's Cancel (which may refuse).
class TCardForm : public QDialog {
 public:
  using QDialog::QDialog;
  std::function<void()> OnCancel;
  bool Shown = false;  // laid out at least once

  void reject() override {
    if (!Guard([this] {
          if (OnCancel) OnCancel();
        }))
      return;
    done(mrCancel);
  }

 protected:
  void showEvent(QShowEvent* AEvent) override {
    QDialog::showEvent(AEvent);
    Shown = true;
  }
  void resizeEvent(QResizeEvent* AEvent) override {
    QDialog::resizeEvent(AEvent);
    if (!isWindow() || isMaximized() || isFullScreen()) return;
    // A size between two steps of the grid falls back to the lower step.
    const QSize s = AEvent->size();
    // When the size a snap asked for was not taken (the layout or the
    // window system keeps another), the form stays as it is: asking again
    // would never end.
    if (FAsked.isValid()) {
      const bool taken = s == FAsked;
      FAsked = QSize();
      if (!taken) return;
    }
    const QSize snapped(s.width() - (s.width() - baseSize().width()) % Grid,
                        s.height() - (s.height() - baseSize().height()) % Grid);
    if (snapped != s && snapped.width() >= minimumWidth() && snapped.height() >= minimumHeight()) {
      FAsked = snapped;
      QTimer::singleShot(0, this, [this, snapped] { resize(snapped); });
    }
  }

 private:
  QSize FAsked;  // the size the last snap asked for, until the next resize
};

}  // namespace

TWinCard::TWinCard(QObject* AOwner, QWidget* AParentPosition, QWidget* AParent)
    : ParentPosition(AParentPosition), Owner(AOwner), Parent(AParent) {
  Card = std::make_unique<TCard>();
  Card->RaiseLoad = true;
  IBSQLC = DB->CreateIBSQLC();
}

TWinCard::~TWinCard() {
  // The detail tables and the wrappers use the form's widgets: they go
  // first, then the form.
  WinDetBook.reset();
  WinAtr.reset();
  delete Form.data();
}

void TWinCard::InitById(int ACardId) {
  Card->LoadById(ACardId);
  BuildForm();
}

void TWinCard::InitBySId(TObj* AObj, const QString& ACardSId) {
  Card->LoadBySId(AObj, ACardSId);
  BuildForm();
}

void TWinCard::InitByUser(TObj* AObj, int AUserId) {
  UserId = AUserId;
  Card->LoadCurrent(AObj, AUserId);
  BuildForm();
}

void TWinCard::BuildForm() {
  QWidget* formParent = Parent;
  if (!formParent) {
    formParent = qobject_cast<QWidget*>(Owner);
    if (!formParent && ParentPosition) formParent = ParentPosition->window();
    if (formParent) formParent = formParent->window();
  }
  auto* form = new TCardForm(formParent, Parent ? Qt::Widget : Qt::Dialog);
  Form = form;
  form->setObjectName(QStringLiteral("TWinCardForm"));
  form->OnCancel = [this] { CancelClick(); };
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* atr = new QFrame(form);
  atr->setObjectName(QStringLiteral("AtrPanel"));
  atr->setFrameShape(QFrame::NoFrame);
  AtrPanel = atr;
  if (Card->Obj()) form->setWindowTitle(Card->Obj()->Capt());
  if (Parent) {
    form->setWindowFlags(Qt::Widget);
  } else {
    form->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  }

  CreateWinAtr();
  // The panel holds its controls whatever the stored size says.
  int width = Card->Width();
  int heightAtr = Card->HeightAtr();
  const QRect used = AtrPanel->childrenRect();
  if (!used.isNull()) {
    width = std::max(width, used.right() + 1 + Grid);
    heightAtr = std::max(heightAtr, used.bottom() + 1 + Grid);
  }

  DetPanel = new QWidget(form);
  CreateWinDetBook();
  int height = heightAtr;
  if (!WinDetBook || WinDetBook->DetBook->ObjLinkList.Count() == 0) {
    WinDetBook.reset();
    delete DetPanel;
    DetPanel = nullptr;
    layout->addWidget(AtrPanel, 1);
  } else {
    Splitter = new QSplitter(Qt::Vertical, form);
    Splitter->setChildrenCollapsible(false);
    Splitter->setOpaqueResize(true);
    Splitter->addWidget(AtrPanel);
    Splitter->addWidget(DetPanel);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    layout->addWidget(Splitter, 1);
    // The splitter moves in steps of the grid.
    QObject::connect(Splitter, &QSplitter::splitterMoved, Splitter, [this](int APos) {
      const int snapped = APos - APos % Grid;
      if (snapped != APos && snapped > 0) {
        const QList<int> sizes = Splitter->sizes();
        SetSplitSizes(snapped, sizes.value(0) + sizes.value(1) - snapped);
      }
    });
    // The details show at least eight rows, whatever the stored size says.
    const int heightDet = std::max(Card->HeightDet(), DetRowsHeight(DetPanel, 8));
    // ... and their columns whole, as far as the screen allows.
    width = std::max(width, DetColumnsWidth(DetPanel));
    height += Splitter->handleWidth() + heightDet;
    SetSplitSizes(heightAtr, heightDet);
    WinDetBook->EnableAddBtn();
    WinDetBook->OnNewRecord = [this](TWinDet*) { DetNewRecord(); };
    WinDetBook->OnAfterChange = [this](TWinDet*) { DetAfterChange(); };
  }

  WinBotBtns = new TWinBotBtns(form, form);
  WinBotBtns->SetShowLine(true);
  WinBotBtns->AddOkCancelBtns([this] { PostCard(); }, [this] { CancelClick(); });
  AddCardPrintBtn(*this);
  AddCardHistBtn(*this);
  height += 41;

  if (!Parent) {
    // Never taller or wider than the screen's work area.
    const QRect area = (ParentPosition ? ParentPosition->screen() : form->screen())->availableGeometry();
    width = std::min(width, area.width() - 40);
    height = std::min(height, area.height() - 60);
  }
  form->resize(width, height);
  if (Parent) {
    form->show();
  } else {
    form->setSizeIncrement(Grid, Grid);
    form->setBaseSize(width % Grid, height % Grid);
    PlaceFormOver(ParentPosition, form);
  }
}

void TWinCard::CreateWinAtr() {
  WinAtr = std::make_unique<TWinAtr>(Form.data(), AtrPanel);
  WinAtr->Init(Card.get());
}

void TWinCard::CreateWinDetBook() {
  WinDetBook = std::make_unique<TWinDetBook>(Owner, DetPanel);
  if (Card->Obj()) WinDetBook->Init(Card->Obj(), UserId.IsNull() ? 0 : UserId.AsInteger());
}

namespace {

QHash<QString, TNewRecordDefaults>& NewRecordDefaults() {
  static QHash<QString, TNewRecordDefaults> defaults;
  return defaults;
}

}  // namespace

void RegisterNewRecordDefaults(const QString& ATable, TNewRecordDefaults ADefaults) {
  if (ADefaults)
    NewRecordDefaults().insert(ATable, std::move(ADefaults));
  else
    NewRecordDefaults().remove(ATable);
}

void TWinCard::InitDefaultValues(TObjLink* AObjLink, const Variant& AParentId) {
  WinAtr->InitDefaultValues(AObjLink, AParentId);
  if (!Card->Obj()) return;
  const auto f = NewRecordDefaults().constFind(Card->Obj()->Table());
  if (f == NewRecordDefaults().constEnd()) return;
  (*f)(*WinAtr->Atr);
  // Defaults are no change of the person's: Cancel asks nothing for them.
  WinAtr->SetModifiedFalse();
}

Variant TWinCard::RecId() const { return WinAtr->RecId(); }

void TWinCard::SetRecId(const Variant& Value) {
  WinAtr->SetRecId(Value);
  if (WinDetBook) {
    WinDetBook->SetParentId(Value.AsInteger());
    WinDetBook->Open();
  }
}

int TWinCard::ShowModalCard() {
  // Typed keys go to the first control that takes them.
  WinAtr->FocusFirstEditable();
  const int result = Form->exec();
  if (result != mrOk && FDetStored && OnCardChange && !WinAtr->Atr->New && !RecId().IsNull()) {
    FDetStored = false;
    OnCardChange(RecId().AsInteger(), false);
  }
  return result;
}

void TWinCard::PostCard() {
  if (Parent || NoPost || !Card->Obj()) return;
  DB->StartTransaction();
  try {
    WinAtr->Post();
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }
  AfterPost();
}

void TWinCard::AfterPost() {
  const bool wasNew = WinAtr->Atr->New;
  if (wasNew) FNewStored = true;
  WinAtr->Atr->New = false;
  WinAtr->SetModifiedFalse();
  FStored = true;
  FDetStored = false;
  if (OnCardChange) OnCardChange(RecId().AsInteger(), wasNew);
}

bool TWinCard::Modified() const { return WinAtr->Modified(); }

void TWinCard::CancelClick() {
  if (Parent) return;
  if (FNewStored && !RecId().IsNull()) {
    // The record is in the database although the person never pressed OK:
    // Cancel either takes it back whole or says that it stays.
    const QString details = StoredDetails();
    const QString capt = Card->Obj() ? Card->Obj()->Capt() : QString();
    const QString question =
        details.isEmpty()
            ? Format(QStringLiteral("Запись \"%s\" уже сохранена. Удалить её?"), {capt})
            : Format(QStringLiteral("Запись \"%s\" уже сохранена вместе с деталями (%s). Удалить её?"), {capt, details});
    if (MsgDlg(question, mtConfirmation, {mbYes, mbNo}, Form) == mrYes) DeleteStoredRecord();
    return;
  }
  if (FDetStored) {
    // What was stored on the detail tabs stays whatever the answer.
    if (Modified()) {
      if (MsgDlg(QStringLiteral("Отменить изменения? Изменения на вкладках деталей уже сохранены и останутся."),
                 mtConfirmation, {mbYes, mbNo}, Form) != mrYes)
        Abort();
    } else {
      MsgDlg(QStringLiteral("Изменения на вкладках деталей уже сохранены: «Отмена» их не отменяет."), mtInformation,
             {mbOK}, Form);
    }
    return;
  }
  if (Modified() && MsgDlg(QStringLiteral("Отменить изменения?"), mtConfirmation, {mbYes, mbNo}, Form) != mrYes)
    Abort();
}

QString TWinCard::StoredDetails() const {
  if (!WinDetBook || RecId().IsNull()) return {};
  QStringList parts;
  for (TObjLink* link : WinDetBook->DetBook->ObjLinkList) {
    TFld* fld = link->ChildFld();
    TObj* obj = fld ? fld->Obj() : nullptr;
    if (!obj) continue;
    CheckSqlIdentifier(obj->Table(), QStringLiteral("TWinCard.StoredDetails"));
    CheckSqlIdentifier(fld->Field(), QStringLiteral("TWinCard.StoredDetails"));
    auto q = DB->CreateIBSQLS();
    q->Add(Format(QStringLiteral("select count(*) from %s"), {obj->Table()}));
    q->Add(Format(QStringLiteral("where %s = :ID"), {fld->Field()}));
    q->ParamByName(QStringLiteral("ID")) = RecId();
    int count = 0;
    try {
      q->ExecQuery();
      count = q->Field(0).AsInteger();
      q->Close();
    } catch (...) {
      q->Close();
      throw;
    }
    if (count > 0) parts << QStringLiteral("%1: %2").arg(obj->Capt2()).arg(count);
  }
  return parts.join(QStringLiteral(", "));
}

void TWinCard::DeleteStoredRecord() {
  TObj* obj = Card->Obj();
  const int id = VarToIntChecked(RecId());
  CheckSqlIdentifier(obj->Table(), QStringLiteral("TWinCard.DeleteStoredRecord"));
  CheckSqlIdentifier(obj->PKFld->Field(), QStringLiteral("TWinCard.DeleteStoredRecord"));
  // Its details go with it by their links' cascade, in the same statement.
  DB->StartTransaction();
  try {
    auto q = DB->CreateIBSQLC();
    q->Add(Format(QStringLiteral("delete from %s"), {obj->Table()}));
    q->Add(Format(QStringLiteral("where %s = :ID"), {obj->PKFld->Field()}));
    q->ParamByName(QStringLiteral("ID")) = id;
    q->ExecQuery();
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }
  FNewStored = false;
  FDetStored = false;
  if (OnCardDelete) OnCardDelete(id);
}

void TWinCard::DetNewRecord() {
  if (!WinAtr->Atr->New) return;
  PostCard();
  // A card that stores nothing has no record for its details to hang on.
  if (WinAtr->Atr->New || RecId().IsNull()) Abort();
  WinDetBook->SetParentId(RecId().AsInteger());
  WinDetBook->Open();
}

void TWinCard::DetAfterChange() {
  FStored = true;
  FDetStored = true;
  WinAtr->RefreshArgFlieds();
}

int TWinCard::Width() const { return Form->width(); }

void TWinCard::SetWidth(int AValue) { Form->resize(AValue, Form->height()); }

int TWinCard::Height() const { return Form->height(); }

void TWinCard::SetHeight(int AValue) { Form->resize(Form->width(), AValue); }

// Until the form is first laid out the splitter reports no sizes: the
// sizes asked for stand in for them.
QList<int> TWinCard::SplitSizes() const {
  if (!static_cast<TCardForm*>(Form.data())->Shown) return FSplitSizes;
  return Splitter->sizes();
}

void TWinCard::SetSplitSizes(int AAtr, int ADet) {
  FSplitSizes = {AAtr, ADet};
  Splitter->setSizes(FSplitSizes);
}

int TWinCard::HeightAtr() const {
  if (Splitter) return SplitSizes().value(0);
  return Form->height() - WinBotBtns->Height();
}

void TWinCard::SetHeightAtr(int AValue) {
  if (Splitter) {
    const QList<int> sizes = SplitSizes();
    SetSplitSizes(AValue, sizes.value(0) + sizes.value(1) - AValue);
  } else {
    Form->resize(Form->width(), AValue + WinBotBtns->Height());
  }
}

int TWinCard::HeightDet() const { return Splitter ? SplitSizes().value(1) : 0; }

void TWinCard::SetHeightDet(int AValue) {
  if (!Splitter) return;
  const QList<int> sizes = SplitSizes();
  Form->resize(Form->width(), Form->height() - sizes.value(1) + AValue);
  SetSplitSizes(sizes.value(0), AValue);
}

void TWinCard::SetActiveForm(bool AValue) {
  // An embedded card has no title bar of its own: its frame shows whether
  // it is the active one.
  Form->setStyleSheet(AValue ? QStringLiteral("#TWinCardForm { border: 1px solid palette(highlight); }") : QString());
}

void TWinCard::SetFormCapt(const QString& AValue) { Form->setWindowTitle(AValue); }
