/*
 * Builds the designer's panel, shows a card in it and turns button clicks and keys into new
 * positions and sizes. A tree item holds the address of a control wrapper; the current item sets
 * FocusedData, which the parameter panel and the commands work on. A step runs from ParamBtnClick
 * through Clamp to ShowGeometry: the node's numbers change first, are brought into range, then
 * move the live control. Since the items and FocusedData point into the card, the tree has to be
 * emptied before WinCard is freed. SaveClick writes the card and its nodes to the database.
 */
#include "wincardconf.h"

#include <QCheckBox>
#include <algorithm>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ctrlsets.h"
#include "dialogs.h"
#include "errors.h"
#include "gridfollow.h"
#include "guardslot.h"
#include "tcard.h"
#include "tdb.h"
#include "tfld.h"
#include "winatr.h"
#include "wincard.h"
#include "winctrltree.h"
#include "wintoolbar.h"

using namespace CtrlSets;

namespace {

// One click moves or resizes by 8 across or 22 down. StepX is also the margin kept right of and
// below the controls when the card grows.
constexpr int StepX = 8;
constexpr int StepY = 22;

int IntOf(const Variant& AValue) { return AValue.IsNull() ? 0 : AValue.AsInteger(); }

// Reads back the address that AddNode put into the item; the item does not own the wrapper. No
// item gives no wrapper.
TWinCtrlTree* WrapperOf(QTreeWidgetItem* AItem) {
  return AItem ? reinterpret_cast<TWinCtrlTree*>(AItem->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// The narrowest a control may become and still show what it holds.
int MinWidth(const TWinCtrlTree* AWrapper) {
  // A date control is measured by its picker alone, as the stored width leaves out the check box
  // beside it. A hint of 10 still gives 16.
  const QWidget* w = AWrapper->DateEdit ? static_cast<QWidget*>(AWrapper->DateEdit) : AWrapper->WinControl;
  return w ? std::max(16, w->minimumSizeHint().width()) : 16;
}

// Never below one vertical step: a hint of 15 gives 22, a hint of 30 gives 30.
int MinHeight(const TWinCtrlTree* AWrapper) {
  return AWrapper->WinControl ? std::max(StepY, AWrapper->WinControl->minimumSizeHint().height()) : StepY;
}

}  // namespace

TWinCardConf::TWinCardConf(QObject* AOwner, QWidget* AParent) : Owner(AOwner), Parent(AParent) {
  QVBoxLayout* layout =
      MakeEditorPanel(AOwner, AParent, QStringLiteral("TWinCardConf"), Panel, WinToolBar, [this] { SaveClick(); });

  auto* split = new QSplitter(Qt::Horizontal, Panel);
  split->setChildrenCollapsible(false);
  layout->addWidget(split, 1);
  LeftPanel = new QWidget;
  split->addWidget(LeftPanel);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("ClientPanel"));
  // The form keeps its own size and the area scrolls over it; a resizable widget would be
  // stretched and lose the sizes ShowGeometry sets.
  scroll->setWidgetResizable(false);
  scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ClientPanel = scroll;
  split->addWidget(ClientPanel);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);

  auto* leftSplit = new QSplitter(Qt::Vertical, LeftPanel);
  leftSplit->setChildrenCollapsible(false);
  auto* leftLayout = new QVBoxLayout(LeftPanel);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(leftSplit);
  vt = new QTreeWidget;
  vt->setObjectName(QStringLiteral("TWinCardConfTree"));
  vt->setHeaderHidden(true);
  vt->setColumnCount(1);
  vt->setMinimumHeight(100);
  vt->setContextMenuPolicy(Qt::CustomContextMenu);
  leftSplit->addWidget(vt);
  ParamParel = new QWidget;
  ParamParel->setMinimumHeight(210);
  leftSplit->addWidget(ParamParel);
  leftSplit->setSizes({200, 210});
  leftSplit->setStretchFactor(0, 1);
  PM = new QMenu(vt);
  // Must run before the width is measured below, since that reads the rectangle the finished
  // buttons and boxes take up.
  BuildParamPanel();
  // At least 200 wide, wider where the font needs it for the panel.
  const int leftWidth = std::max(200, ParamParel->childrenRect().right() + 9);
  LeftPanel->setMinimumWidth(leftWidth);
  split->setSizes({leftWidth, 1000});

  QObject::connect(vt, &QTreeWidget::currentItemChanged, vt, GuardSlot([this] { vtFocusChanged(); }));
  QObject::connect(vt, &QWidget::customContextMenuRequested, vt, [this](const QPoint& APos) {
    Guard([&] {
      // A right click focuses the node under the mouse first.
      if (QTreeWidgetItem* item = vt->itemAt(APos)) vt->setCurrentItem(item);
      // The focus change above has already run vtFocusChanged, so the menu is built for the node
      // under the mouse. A click on empty space keeps the focused node and shows its menu.
      CreatePM();
      if (!PM->isEmpty()) PM->popup(vt->viewport()->mapToGlobal(APos));
    });
  });

  // The keys of a form designer: Ctrl with an arrow moves the focused
  // control, Shift with an arrow resizes it.
  const struct {
    QKeyCombination Key;
    QToolButton* TWinCardConf::*Button;
  } keys[] = {{Qt::CTRL | Qt::Key_Left, &TWinCardConf::btLeft},         {Qt::CTRL | Qt::Key_Right, &TWinCardConf::btRigth},
              {Qt::CTRL | Qt::Key_Up, &TWinCardConf::btTop},           {Qt::CTRL | Qt::Key_Down, &TWinCardConf::btBottom},
              {Qt::SHIFT | Qt::Key_Left, &TWinCardConf::btWidthDown},  {Qt::SHIFT | Qt::Key_Right, &TWinCardConf::btWidthUp},
              {Qt::SHIFT | Qt::Key_Up, &TWinCardConf::btHeightDown},   {Qt::SHIFT | Qt::Key_Down, &TWinCardConf::btHeightUp}};
  for (const auto& k : keys) {
    auto* sc = new QShortcut(QKeySequence(k.Key), Panel);
    // The keys work while the keyboard focus is in this panel or a widget inside it, and leave the
    // arrows of other panels alone.
    sc->setContext(Qt::WidgetWithChildrenShortcut);
    QToolButton* btn = this->*k.Button;
    QObject::connect(sc, &QShortcut::activated, Panel, GuardSlot([this, btn] {
                       // A key obeys the same limits as its button: where UpdateParamControls
                       // disabled the button, the key does nothing.
                       if (btn->isEnabled()) ParamBtnClick(btn);
                     }));
  }

  // Nothing can be stored until SetCardId has shown a card.
  WinToolBar->GetByBtnType(btSave)->SetEnabled(false);
  UpdateParamControls();
}

TWinCardConf::~TWinCardConf() {
  // The tree's nodes refer to the card's wrappers: it goes empty first.
  if (vt) {
    // Clearing the tree changes its current item; with the slots cut off first, that no longer
    // reaches vtFocusChanged while the designer is being taken down.
    QObject::disconnect(vt, nullptr, vt, nullptr);
    vt->clear();
  }
  FocusedData = nullptr;
  WinCard.reset();
  WinToolBar.reset();
}

// Lays the panel out by fixed coordinates, not by a layout; the constructor then takes the minimum
// width of the left side from the result. The buttons share one slot, ParamBtnClick, which tells
// them apart by pointer.
void TWinCardConf::BuildParamPanel() {
  auto label = [this](const QString& ACapt, int ALeft, int ATop) {
    auto* l = new QLabel(ACapt, ParamParel);
    l->move(ALeft, ATop);
  };
  auto button = [this](QToolButton*& ABtn, const char* AName, int ALeft, int ATop, QStyle::StandardPixmap AIcon,
                       const QString& ATip) {
    ABtn = new QToolButton(ParamParel);
    ABtn->setObjectName(QString::fromLatin1(AName));
    ABtn->setGeometry(ALeft, ATop, 26, 26);
    ABtn->setIcon(ABtn->style()->standardIcon(AIcon));
    ABtn->setToolTip(ATip);
    // A button held down repeats its click, so the control goes on moving one step at a time.
    ABtn->setAutoRepeat(true);
    // A click leaves the keyboard focus where it was.
    ABtn->setFocusPolicy(Qt::NoFocus);
    QToolButton* b = ABtn;
    QObject::connect(ABtn, &QToolButton::clicked, ABtn, GuardSlot([this, b] { ParamBtnClick(b); }));
  };
  label(QStringLiteral("Координаты"), 15, 5);
  button(btLeft, "btLeft", 9, 48, QStyle::SP_ArrowLeft, QStringLiteral("Влево (Ctrl+←)"));
  button(btRigth, "btRigth", 57, 48, QStyle::SP_ArrowRight, QStringLiteral("Вправо (Ctrl+→)"));
  button(btTop, "btTop", 33, 24, QStyle::SP_ArrowUp, QStringLiteral("Вверх (Ctrl+↑)"));
  button(btBottom, "btBottom", 33, 72, QStyle::SP_ArrowDown, QStringLiteral("Вниз (Ctrl+↓)"));
  label(QStringLiteral("Размеры"), 121, 5);
  button(btWidthDown, "btWidthDown", 105, 48, QStyle::SP_ArrowLeft, QStringLiteral("Уже (Shift+←)"));
  button(btWidthUp, "btWidthUp", 153, 48, QStyle::SP_ArrowRight, QStringLiteral("Шире (Shift+→)"));
  button(btHeightDown, "btHeightDown", 129, 24, QStyle::SP_ArrowUp, QStringLiteral("Ниже (Shift+↑)"));
  button(btHeightUp, "btHeightUp", 129, 72, QStyle::SP_ArrowDown, QStringLiteral("Выше (Shift+↓)"));
  auto* labelPos = new QLabel(QStringLiteral("Позиция метки"), ParamParel);
  labelPos->move(9, 125);
  // The buttons stand right of their caption, wherever the font ends it.
  const int labelX = std::max(105, 9 + labelPos->sizeHint().width() + 4);
  // A caption 110 wide puts the buttons at 123 and 150; a short one leaves them at 105 and 132.
  button(btLabelLeft, "btLabelLeft", labelX, 120, QStyle::SP_ArrowLeft, QStringLiteral("Метку влево"));
  button(btLabelRigth, "btLabelRigth", labelX + 27, 120, QStyle::SP_ArrowRight, QStringLiteral("Метку вправо"));
  cbROAdd = new QCheckBox(QStringLiteral("Только чтение при добавлении"), ParamParel);
  cbROAdd->setGeometry(8, 160, std::max(184, cbROAdd->sizeHint().width()), cbROAdd->sizeHint().height());
  cbROEdt = new QCheckBox(QStringLiteral("Только чтение при изменении"), ParamParel);
  cbROEdt->setGeometry(8, 183, std::max(184, cbROEdt->sizeHint().width()), cbROEdt->sizeHint().height());
  // The clicked signal comes from a person's click and not from setChecked, so filling the panel
  // does not write the flags back.
  for (QCheckBox* cb : {cbROAdd, cbROEdt})
    QObject::connect(cb, &QCheckBox::clicked, cb, GuardSlot([this, cb] { CheckBoxClick(cb); }));
}

// --- showing a card ---

void TWinCardConf::SetCardId(const Variant& AValue) {
  FCardId = AValue;
  // The items hold addresses of the old card's wrappers, so the tree and the focus go empty before
  // the card is freed below.
  vt->clear();
  FocusedData = nullptr;
  UpdateParamControls();
  WinCard.reset();
  SetModified(false);
  auto* scroll = static_cast<QScrollArea*>(ClientPanel);
  if (!AValue.IsNull()) {
    // A card that fails to load leaves the designer as if none were chosen: no card, a null id and
    // the save button off. The error still goes on to the caller.
    try {
      WinCard = std::make_unique<TWinCard>(Owner, ClientPanel, ClientPanel);
      WinCard->InitById(VarToIntChecked(AValue));
    } catch (...) {
      WinCard.reset();
      FCardId = Variant();
      WinToolBar->GetByBtnType(btSave)->SetEnabled(false);
      throw;
    }
    WinCard->SetActiveForm(true);
    // The details are shown but cannot be worked with here.
    if (WinCard->DetPanel) WinCard->DetPanel->setEnabled(false);
    scroll->setWidget(WinCard->Form);
    QTreeWidgetItem* root = AddNode(nullptr, WinCard->Card->RootCtrlTree.get());
    // Focuses the root, which sets FocusedData through vtFocusChanged and fills the parameter
    // panel.
    vt->setCurrentItem(root);
  }
  WinToolBar->GetByBtnType(btSave)->SetEnabled(!FCardId.IsNull());
  UpdateParamControls();
}

// Leaves without a question when nothing changed; otherwise the dialog gets SaveClick as the way
// to store.
bool TWinCardConf::CanLeave(bool ACanStay) {
  if (!FModified) return true;
  return AskLeaveUnsaved(ACanStay, Panel, [this] { SaveClick(); });
}

// Adds the item of a node and, by calling itself, those of its children in list order. The live
// control must exist already, because the item is tied to its wrapper; a node without one raises
// an error.
QTreeWidgetItem* TWinCardConf::AddNode(QTreeWidgetItem* AParentItem, TCtrlTree* ANode) {
  TWinCtrlTree* w = WinCard->WinAtr->GetWinCtrlTreeByCtrlTree(ANode);
  if (!w) RaiseErrFmt(QStringLiteral("TWinCardConf.AddNode: Контрол \"%s\" не создан."), {ANode->Capt()}, Panel);
  if (w->ParentWinCtrlTree) {
    // A node missing from its parent's list is added to it. AddControl has put its node there
    // beforehand, so the test keeps it from being listed twice.
    TCtrlTreeList& siblings = w->ParentWinCtrlTree->CtrlTree->CtrlTreeList;
    if (siblings.IndexOf(ANode) < 0) siblings.Add(ANode);
  }
  auto* item = AParentItem ? new QTreeWidgetItem(AParentItem) : new QTreeWidgetItem(vt);
  item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(w)));
  item->setText(0, vtGetText(w));
  for (TCtrlTree* child : ANode->CtrlTreeList) AddNode(item, child);
  item->setExpanded(true);
  return item;
}

QString TWinCardConf::vtGetText(TWinCtrlTree* AWrapper) const {
  const TCtrlType t = AWrapper->CtrlTree->CtrlTreeType();
  if (t == ctRoot) return QStringLiteral("Структура");
  if (t == ctPageControl) return QStringLiteral("Вкладки");
  // Relies on the order of the enum: each type from ctTabSheet to ctButtn is shown by its caption,
  // so a type inserted between the two is accepted here as well.
  if (t >= ctTabSheet && t <= ctButtn) return AWrapper->Caption();
  RaiseErrFmt(QStringLiteral("TWinCardConf.vtGetText: Неизвестный тип контрола \"%s\"."),
              {DB->CtrlTreeTypeToCapt(t)}, Panel);
}

// Searches the whole tree by address; nullptr when no item shows the wrapper.
QTreeWidgetItem* TWinCardConf::ItemOf(TWinCtrlTree* AWrapper) const {
  for (QTreeWidgetItemIterator it(vt); *it; ++it)
    if (WrapperOf(*it) == AWrapper) return *it;
  return nullptr;
}

// A null wrapper, or one without an item, clears the current item; FocusedData follows through the
// signal of the tree.
void TWinCardConf::FocusWrapper(TWinCtrlTree* AWrapper) {
  QTreeWidgetItem* item = AWrapper ? ItemOf(AWrapper) : nullptr;
  vt->setCurrentItem(item);
  if (item) vt->scrollToItem(item);
}

void TWinCardConf::vtFocusChanged() {
  FocusedData = WrapperOf(vt->currentItem());
  UpdateParamControls();
}

// Leaves the save button alone: that one depends on whether a card is shown.
void TWinCardConf::SetModified(bool AValue) { FModified = AValue; }

// --- the parameter panel ---

void TWinCardConf::UpdateParamControls() {
  // While this is set, CheckBoxClick ignores the boxes, so filling them is not taken for a change.
  FFilling = true;
  const TCtrlTree* f = FocusedData ? FocusedData->CtrlTree : nullptr;
  const TCtrlType t = f ? f->CtrlTreeType() : ctNone;
  const bool label = f && f->HasLabel();
  // A node whose type has no position of its own can still be moved when it has a label, since the
  // label then takes the step.
  for (QToolButton* b : {btLeft, btRigth, btTop, btBottom}) b->setEnabled(f && (Positioned(t) || label));
  for (QToolButton* b : {btWidthUp, btWidthDown}) b->setEnabled(f && Sized(t));
  for (QToolButton* b : {btHeightUp, btHeightDown}) b->setEnabled(f && Tall(t));
  for (QToolButton* b : {btLabelLeft, btLabelRigth}) b->setEnabled(label);
  if (!f) {
    cbROAdd->setEnabled(false);
    cbROEdt->setEnabled(false);
  } else if (TFld* fld = f->Fld()) {
    // A field read only by its own definition stays so on every card.
    cbROAdd->setEnabled(!fld->RoAddAcc());
    cbROEdt->setEnabled(!fld->RoEdtAcc());
  } else {
    // Without a field the boxes open just for the types that can carry the flags.
    cbROAdd->setEnabled(FlagBearing(t));
    cbROEdt->setEnabled(FlagBearing(t));
  }
  cbROAdd->setChecked(f && f->ROAdd());
  cbROEdt->setChecked(f && f->ROEdt());
  FFilling = false;
}

// Writes the flag into the node at once; the database gets it with SaveClick.
void TWinCardConf::CheckBoxClick(QCheckBox* ABox) {
  if (FFilling || !FocusedData) return;
  if (ABox == cbROAdd)
    FocusedData->CtrlTree->SetROAdd(ABox->isChecked());
  else
    FocusedData->CtrlTree->SetROEdt(ABox->isChecked());
  SetModified(true);
}

// Changes the numbers of the node by one step, with the same type tests that UpdateParamControls
// uses for moving and widths. The result may be out of range until Clamp has run, so the live
// control is touched last.
void TWinCardConf::ParamBtnClick(QToolButton* AButton) {
  if (!FocusedData) return;
  TCtrlTree* f = FocusedData->CtrlTree;
  const TCtrlType t = f->CtrlTreeType();
  const bool label = f->HasLabel();
  // A value not set counts as 0: one step right from null gives 8.
  auto shift = [](Variant AValue, int ADelta) { return Variant(IntOf(AValue) + ADelta); };
  int dx = 0, dy = 0;
  if (AButton == btLeft) dx = -StepX;
  if (AButton == btRigth) dx = StepX;
  if (AButton == btTop) dy = -StepY;
  if (AButton == btBottom) dy = StepY;
  if (dx || dy) {
    if (Positioned(t)) {
      f->SetCLeft(shift(f->CLeft(), dx));
      f->SetCTop(shift(f->CTop(), dy));
    }
    // The label takes the same step as its control, so their distance stays until one of them
    // meets the edge. With the label at 0 and the control at 80, a step left gives 0 and 72 after
    // Clamp.
    if (label) {
      f->SetLLeft(shift(f->LLeft(), dx));
      f->SetLTop(shift(f->LTop(), dy));
    }
  }
  if ((AButton == btWidthDown || AButton == btWidthUp) && Sized(t))
    f->SetCWidth(shift(f->CWidth(), AButton == btWidthUp ? StepX : -StepX));
  if ((AButton == btHeightDown || AButton == btHeightUp) && t == ctPageControl)
    f->SetCHeight(shift(f->CHeight(), AButton == btHeightUp ? StepY : -StepY));
  if ((AButton == btLabelLeft || AButton == btLabelRigth) && label)
    f->SetLLeft(shift(f->LLeft(), AButton == btLabelRigth ? StepX : -StepX));
  // Comes before ShowGeometry so that the live control is never given a negative place or too
  // small a size.
  Clamp(FocusedData);
  ShowGeometry(FocusedData);
  SetModified(true);
}

// Raises positions to 0 and sizes to what the live control needs: with a least width of 96, a step
// from 100 to 92 ends at 96. Values not set are written as numbers on the way. The wrapper should
// have its live control by now, or the plain minimums of 16 and 22 apply.
void TWinCardConf::Clamp(TWinCtrlTree* AWrapper) {
  TCtrlTree* f = AWrapper->CtrlTree;
  const TCtrlType t = f->CtrlTreeType();
  auto atLeast = [](const Variant& AValue, int AMin) { return Variant(std::max(IntOf(AValue), AMin)); };
  if (Positioned(t)) {
    f->SetCLeft(atLeast(f->CLeft(), 0));
    f->SetCTop(atLeast(f->CTop(), 0));
  }
  if (f->HasLabel()) {
    f->SetLLeft(atLeast(f->LLeft(), 0));
    f->SetLTop(atLeast(f->LTop(), 0));
  }
  if (Sized(t)) f->SetCWidth(atLeast(f->CWidth(), MinWidth(AWrapper)));
  if (Tall(t)) f->SetCHeight(atLeast(f->CHeight(), MinHeight(AWrapper)));
}

// Carries the node's numbers over to the live control and its label, then lets the containers and
// the card grow around them. It changes stored sizes too, those of page controls and of the card,
// so it is more than a redraw.
void TWinCardConf::ShowGeometry(TWinCtrlTree* AWrapper) {
  TCtrlTree* f = AWrapper->CtrlTree;
  const TCtrlType t = f->CtrlTreeType();
  // The root and the tab pages are left out: a page gets its size from the tab widget that holds
  // it.
  if (QWidget* w = AWrapper->WinControl; w && t != ctRoot && t != ctTabSheet) {
    if (Positioned(t)) w->move(IntOf(f->CLeft()), IntOf(f->CTop()));
    if (Sized(t)) {
      int width = IntOf(f->CWidth());
      // The stored width is the picker's; its check box stands beside it.
      if (AWrapper->DateCheck) width += AWrapper->DateCheck->sizeHint().width() + 2;
      // With a stored width of 104 and a check box 18 wide, the whole control becomes 104 + 18 + 2
      // = 124 wide. The height stays as it is.
      w->resize(width, w->height());
    }
    if (Tall(t)) w->resize(w->width(), IntOf(f->CHeight()));
  }
  if (AWrapper->LabelControl && f->HasLabel())
    AWrapper->LabelControl->move(IntOf(f->LLeft()), IntOf(f->LTop()));
  // Page controls on the way up grow to hold what they hold, and the card
  // grows to hold them all: the stored card opens with every control seen.
  for (TWinCtrlTree* p = AWrapper; p; p = p->ParentWinCtrlTree) {
    // The walk starts at the control itself and goes outwards, so a grown inner page control is
    // already counted when the outer one is measured.
    if (!p->PageControl) continue;
    p->HoldChildren();
    // Takes the larger of the stored and the live size, so this step never makes a stored page
    // control smaller.
    p->CtrlTree->SetCWidth(std::max(IntOf(p->CtrlTree->CWidth()), p->PageControl->width()));
    p->CtrlTree->SetCHeight(std::max(IntOf(p->CtrlTree->CHeight()), p->PageControl->height()));
  }
  if (WinCard && WinCard->Form && WinCard->AtrPanel) {
    const QRect used = WinCard->AtrPanel->childrenRect();
    // QRect::right() is the last pixel inside, hence the + 1. A control at 96 that is 240 wide
    // ends at 335, so the card needs 335 + 1 + 8 = 344.
    const int needW = used.right() + 1 + StepX;
    const int needH = used.bottom() + 1 + StepX;
    // The stored sizes are the card's own, grown only to hold a control
    // placed beyond its edge; the designer's room around the card is not
    // the card's size.
    TCard* card = WinCard->Card.get();
    // An empty panel has a null rectangle and makes nothing grow.
    if (!used.isNull()) {
      if (needW > card->Width()) card->SetWidth(needW);
      if (needH > card->HeightAtr()) card->SetHeightAtr(needH);
    }
    QWidget* form = WinCard->Form;
    // The part of the form's height outside the attribute panel. With a form of 500, a panel of
    // 300 and a need of 330, the form becomes 330 + 200 = 530 high.
    const int extraH = form->height() - WinCard->AtrPanel->height();
    if (!used.isNull() && (needW > form->width() || needH > WinCard->AtrPanel->height()))
      form->resize(std::max(form->width(), needW), std::max(form->height(), needH + extraH));
  }
}

// --- storing ---

void TWinCardConf::SaveClick() {
  if (!WinCard) return;
  TCard* card = WinCard->Card.get();
  // The card keeps the sizes it was given (grown where a control needed
  // room): the live card stretched over the designer's area is not its size.
  DB->StartTransaction();
  try {
    // The card and its tree go into one transaction, so a failure in either leaves both as they
    // were stored.
    card->SaveCard();
    card->SaveTree();
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }
  // Reached after the commit alone: when storing fails, the layout still counts as changed and
  // CanLeave goes on asking.
  SetModified(false);
}
