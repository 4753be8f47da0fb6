#include "winctrltree.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include "charlimit.h"
#include "dateedit.h"
#include "errors.h"
#include "keyfilter.h"
#include "guardslot.h"
#include "ibsql.h"
#include "tatritem.h"
#include "tcard.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "winselval.h"

namespace {

// The picture of the chooser button: an ellipsis.
QIcon ChooserIcon() {
  static QIcon icon = [] {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QApplication::palette().color(QPalette::ButtonText));
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("…"));
    return QIcon(pm);
  }();
  return icon;
}

bool IsNumType(TCtrlType AType) {
  return AType == ctEditNum182 || AType == ctEditNum183 || AType == ctEditNum184;
}


TFldType FldTypeOfEdit(TCtrlType AType) {
  switch (AType) {
    case ctEditInt: return ftInt;
    case ctEditNum182: return ftNum182;
    case ctEditNum183: return ftNum183;
    case ctEditNum184: return ftNum184;
    default: return ftString;
  }
}

int IntOr(const Variant& AValue, int ADefault) { return AValue.IsNull() ? ADefault : AValue.AsInteger(); }


// A three-state check box: grayed (no value) turns checked on a click,
// then the clicks go checked, unchecked and, for a field that may be
// empty, grayed again.
class TCheckBx : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;
  bool AllowGray = true;

 protected:
  void nextCheckState() override {
    switch (checkState()) {
      case Qt::PartiallyChecked: setCheckState(Qt::Checked); break;
      case Qt::Checked: setCheckState(Qt::Unchecked); break;
      case Qt::Unchecked: setCheckState(AllowGray ? Qt::PartiallyChecked : Qt::Checked); break;
    }
  }
};

}  // namespace

TWinCtrlTree::TWinCtrlTree(QObject* AOwner, QWidget* AParent, TCtrlTree* ACtrlTree)
    : TOwnList<TWinCtrlTree>(true), CtrlTree(ACtrlTree) {
  FCtrlType = CtrlTree->CtrlTreeType();
  CreateControl(AOwner, AParent);
  PlaceControl(AParent);
  // Controls are named after their field, or their node's SId.
  if (WinControl && FCtrlType != ctRoot)
    WinControl->setObjectName(CtrlTree->Fld() ? CtrlTree->Fld()->Field() : CtrlTree->SId());
  if (CtrlTree->HasLabel()) {
    LabelControl = new QLabel(Caption(), AParent);
    LabelControl->move(IntOr(CtrlTree->LLeft(), 0), IntOr(CtrlTree->LTop(), 0));
    LabelControl->adjustSize();
    LabelControl->show();
  }
}

TWinCtrlTree::~TWinCtrlTree() {
  Clear();
  for (const QMetaObject::Connection& c : FConnections) QObject::disconnect(c);
  if (AtrItem) AtrItem->OnChangeForWinCtrlTree = nullptr;
}

void TWinCtrlTree::CreateControl(QObject* AOwner, QWidget* AParent) {
  (void)AOwner;  // the controls belong to their parent widget, and so to the form
  auto change = [this] { Guard([this] { OnWinControlChange(); }); };
  switch (FCtrlType) {
    case ctRoot: WinControl = AParent; break;
    case ctPageControl:
      PageControl = new QTabWidget(AParent);
      WinControl = PageControl;
      break;
    case ctTabSheet: {
      WinControl = new QWidget();
      auto* pc = qobject_cast<QTabWidget*>(AParent);
      if (pc)
        pc->addTab(WinControl, CtrlTree->Capt());
      else
        WinControl->setParent(AParent);
      break;
    }
    case ctEditStr:
    case ctEditInt:
    case ctEditNum182:
    case ctEditNum183:
    case ctEditNum184:
    case ctEditObj:
    case ctFormula:
    case ctObjTempl: {
      Edit = new QLineEdit(AParent);
      WinControl = Edit;
      if (FCtrlType == ctEditStr) {
        // The edit takes no more than the column holds: nothing typed is
        // cut by the store.
        if (TFld* fld = CtrlTree->Fld(); fld && fld->FldType() == ftString) LimitChars(Edit, fld->Size());
      } else if (FCtrlType == ctEditInt) {
        // A separator is taken as typed: a fraction stays visible and is
        // refused as no integer instead of losing its point.
        Edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?\\d*([.,]\\d*)?")), Edit));
      } else if (IsNumType(FCtrlType)) {
        Edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?\\d*([.,]\\d*)?")), Edit));
        FKeyFilter = new TKeyFilter(Edit, [this](QKeyEvent* AKey) {
          const QString text = AKey->text();
          if (text.size() != 1) return false;
          QChar key = text.at(0);
          OnKeyPress(Edit, key);
          if (key == text.at(0)) return false;
          Edit->insert(QString(key));
          return true;
        });
        Edit->installEventFilter(FKeyFilter);
        // Leaving the edit shows the value as it is kept (rounded to the
        // field's places).
        Track(QObject::connect(Edit, &QLineEdit::editingFinished, Edit, [this] {
          Guard([this] {
            if (AtrItem && FInputError.isEmpty() && AtrItem->ChangeType == TChangeType::ctNone)
              FillFrom(AtrItem->Value());
          });
        }));
      }
      if (FCtrlType == ctEditObj || FCtrlType == ctFormula || FCtrlType == ctObjTempl) {
        ButtonAction = Edit->addAction(ChooserIcon(), QLineEdit::TrailingPosition);
        ButtonAction->setText(QStringLiteral("…"));
        ButtonAction->setToolTip(FCtrlType == ctEditObj ? QStringLiteral("Выбрать значение (F2)") : QString());
        Edit->setReadOnly(FCtrlType != ctObjTempl);
        // The editors of formulas and value templates belong to the
        // windows that know them; until one takes the button it stays off.
        if (FCtrlType != ctEditObj) ButtonAction->setEnabled(false);
      }
      Track(QObject::connect(Edit, &QLineEdit::textChanged, Edit, change));
      break;
    }
    case ctDateEdit: {
      // A check box (the date is set) beside a date picker.
      WinControl = new QWidget(AParent);
      auto* layout = new QHBoxLayout(WinControl);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(2);
      DateCheck = new QCheckBox(WinControl);
      auto* dateEdit = new TDateEdit(QDate::currentDate(), WinControl);
      DateEdit = dateEdit;
      // A date not in the calendar is no value: the card refuses to store it.
      dateEdit->OnInputErrorChange = [this, change] {
        if (DateCheck->isChecked()) change();
      };
      DateEdit->setCalendarPopup(true);
      DateEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
      DateEdit->setEnabled(false);
      layout->addWidget(DateCheck);
      layout->addWidget(DateEdit, 1);
      WinControl->setFocusProxy(DateCheck);
      Track(QObject::connect(DateCheck, &QCheckBox::toggled, DateCheck, [this, change](bool AOn) {
        DateEdit->setEnabled(AOn && !FReadOnly);
        change();
      }));
      Track(QObject::connect(DateEdit, &QDateEdit::dateChanged, DateEdit, [this, change] {
        if (DateCheck->isChecked()) change();
      }));
      break;
    }
    case ctCheckBx: {
      auto* box = new TCheckBx(Caption(), AParent);
      // Once set, a required Boolean is toggled between its two values.
      box->AllowGray = !(CtrlTree->Fld() && CtrlTree->Fld()->NotNull());
      CheckBox = box;
      CheckBox->setTristate(true);
      CheckBox->setCheckState(Qt::PartiallyChecked);
      WinControl = CheckBox;
      Track(QObject::connect(CheckBox, &QCheckBox::stateChanged, CheckBox, change));
      break;
    }
    case ctLabel: break;
    case ctButtn:
      Button = new QPushButton(CtrlTree->Capt(), AParent);
      WinControl = Button;
      break;
    default: RaiseUnknownType(QStringLiteral("TWinCtrlTree.Create"));
  }
}

void TWinCtrlTree::PlaceControl(QWidget* AParent) {
  (void)AParent;
  if (!WinControl || FCtrlType == ctRoot || FCtrlType == ctTabSheet) return;
  const int left = IntOr(CtrlTree->CLeft(), 0);
  const int top = IntOr(CtrlTree->CTop(), 0);
  int width = WinControl->sizeHint().width();
  int height = WinControl->sizeHint().height();
  if (FCtrlType != ctCheckBx) width = IntOr(CtrlTree->CWidth(), width);
  // The stored width is the picker's; its check box stands beside it.
  if (FCtrlType == ctDateEdit) width += DateCheck->sizeHint().width() + 2;
  if (FCtrlType == ctPageControl) height = IntOr(CtrlTree->CHeight(), 200);
  if (FCtrlType == ctCheckBx || FCtrlType == ctButtn) height = std::max(21, height);
  WinControl->setGeometry(left, top, width, height);
  WinControl->show();
}

void TWinCtrlTree::HoldChildren() {
  if (!PageControl) return;
  // The pages' area: the page control less its frame and tab row.
  const int frame = PageControl->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, PageControl);
  const QSize chrome(2 * frame, PageControl->tabBar()->sizeHint().height() + 2 * frame);
  QSize need = PageControl->size();
  for (TWinCtrlTree* sheet : *this) {
    const QRect used = sheet->WinControl->childrenRect();
    if (used.isNull()) continue;
    need = need.expandedTo(QSize(used.right() + 1 + 8, used.bottom() + 1 + 8) + chrome);
  }
  PageControl->resize(need);
}

void TWinCtrlTree::RaiseUnknownType(const QString& AOperation) const {
  RaiseErrFmt(QStringLiteral("%s: Неизвестный тип контрола \"%s\"."), {AOperation, DB->CtrlTreeTypeToCapt(FCtrlType)});
}

QString TWinCtrlTree::GetTblSId() { return QString(); }

Variant TWinCtrlTree::GetValue() {
  switch (FCtrlType) {
    case ctRoot:
    case ctPageControl:
    case ctTabSheet: return Variant();
    case ctEditStr:
    case ctEditInt:
    case ctEditNum182:
    case ctEditNum183:
    case ctEditNum184:
    // Formula and template edits show a text; their own windows give the
    // value its meaning.
    case ctFormula:
    case ctObjTempl: {
      QString text = Edit->text();
      // A figure shown with its thousands apart is read without them.
      if (IsNumType(FCtrlType)) text.remove(QRegularExpression(QStringLiteral("(?<=\\d)\\s(?=\\d)")));
      return DB->StrToVarByFldType(text, FldTypeOfEdit(FCtrlType));
    }
    case ctDateEdit:
      if (!DateCheck->isChecked()) return Variant();
      if (auto* d = dynamic_cast<TDateEdit*>(DateEdit); d && !d->InputError().isEmpty()) RaiseErr(d->InputError(), d);
      return Variant(DateEdit->date());
    case ctCheckBx:
      return CheckBox->checkState() == Qt::PartiallyChecked ? Variant() : Variant(CheckBox->checkState() == Qt::Checked);
    default: RaiseUnknownType(QStringLiteral("TWinCtrlTree.GetValue"));
  }
}

void TWinCtrlTree::SetValue(const Variant& AValue) {
  switch (FCtrlType) {
    case ctRoot:
    case ctPageControl:
    case ctTabSheet: return;
    case ctEditStr:
    case ctEditInt:
    case ctEditNum182:
    case ctEditNum183:
    case ctEditNum184:
    case ctFormula:
    case ctObjTempl:
      // A figure nobody types here (a sum kept by the database) reads as
      // in the grids: every place and the thousands apart.
      if (IsNumType(FCtrlType) && Edit->isReadOnly() && !AValue.IsNull()) {
        Edit->setText(CurrToGroupedStr(AValue.AsCurrency(), FCtrlType == ctEditNum182 ? 2 : FCtrlType == ctEditNum183 ? 3 : 4));
        return;
      }
      Edit->setText(DB->VarToStrByFldType(AValue, FldTypeOfEdit(FCtrlType)));
      return;
    case ctDateEdit:
      if (AValue.IsNull()) {
        DateCheck->setChecked(false);
      } else {
        DateEdit->setDate(AValue.AsDate());
        DateCheck->setChecked(true);
      }
      return;
    case ctCheckBx:
      CheckBox->setCheckState(AValue.IsNull() ? Qt::PartiallyChecked
                                              : (AValue.AsBoolean() ? Qt::Checked : Qt::Unchecked));
      return;
    default: RaiseUnknownType(QStringLiteral("TWinCtrlTree.SetValue"));
  }
}

QString TWinCtrlTree::Caption() const {
  return CtrlTree->Fld() ? CtrlTree->Fld()->Capt() : CtrlTree->Capt();
}

void TWinCtrlTree::SetCaption(const QString& AValue) {
  if (!CtrlTree->Fld()) CtrlTree->SetCapt(AValue);
  if (FCtrlType == ctTabSheet) {
    if (ParentWinCtrlTree && ParentWinCtrlTree->PageControl)
      ParentWinCtrlTree->PageControl->setTabText(ParentWinCtrlTree->PageControl->indexOf(WinControl), AValue);
  } else if (CheckBox) {
    CheckBox->setText(AValue);
    CheckBox->resize(CheckBox->sizeHint().width() + 4, CheckBox->height());
  } else if (Button) {
    Button->setText(AValue);
  }
  if (LabelControl) {
    LabelControl->setText(AValue);
    LabelControl->adjustSize();
  }
}

bool TWinCtrlTree::ShowButton() const { return ButtonAction && ButtonAction->isVisible(); }

void TWinCtrlTree::SetShowButton(bool AValue) {
  if (ButtonAction) ButtonAction->setVisible(AValue);
}

void TWinCtrlTree::Shade(QWidget* AWidget, bool AReadOnly) {
  QPalette pal = AWidget->palette();
  const QPalette normal = QApplication::palette(AWidget);
  pal.setColor(QPalette::Base, AReadOnly ? normal.color(QPalette::Button) : normal.color(QPalette::Base));
  AWidget->setPalette(pal);
}

void TWinCtrlTree::SetReadOnly(bool AValue) {
  switch (FCtrlType) {
    case ctPageControl:
    case ctTabSheet: break;
    case ctEditStr:
    case ctEditInt:
    case ctEditNum182:
    case ctEditNum183:
    case ctEditNum184:
      if (IsNumType(FCtrlType) && Edit->isReadOnly() != AValue) {
        // Shown again in the form that suits: every place and the
        // thousands apart once nobody types here, plain for typing.
        Variant value;
        bool read = true;
        try {
          value = GetValue();
        } catch (...) {
          read = false;  // a text being typed stays as it is
        }
        Edit->setReadOnly(AValue);
        if (read) {
          const QSignalBlocker quiet(Edit);
          SetValue(value);
        }
      }
      Edit->setReadOnly(AValue);
      Shade(Edit, AValue);
      break;
    case ctEditObj:
    case ctFormula:
      Shade(Edit, AValue);
      SetShowButton(!AValue);
      break;
    case ctObjTempl:
      Edit->setReadOnly(AValue);
      Shade(Edit, AValue);
      SetShowButton(!AValue);
      break;
    case ctDateEdit:
      DateCheck->setEnabled(!AValue);
      DateEdit->setEnabled(!AValue && DateCheck->isChecked());
      Shade(DateEdit, AValue);
      break;
    case ctCheckBx:
      CheckBox->setEnabled(!AValue);
      Shade(CheckBox, AValue);
      break;
    case ctLabel:
      if (LabelControl) LabelControl->setEnabled(!AValue);
      break;
    case ctButtn: Button->setEnabled(!AValue); break;
    default: RaiseUnknownType(QStringLiteral("TWinCtrlTree.SetReadOnly"));
  }
  FReadOnly = AValue;
}

bool TWinCtrlTree::Modified() const {
  if (!FInputError.isEmpty()) return true;
  return AtrItem ? AtrItem->Modified : FModified;
}

void TWinCtrlTree::SetModified(bool AValue) {
  if (AtrItem)
    AtrItem->Modified = AValue;
  else
    FModified = AValue;
}

void TWinCtrlTree::ClearInputError() {
  FInputError.clear();
  if (Edit) Edit->setToolTip(QString());
}

void TWinCtrlTree::OnWinControlChange() {
  if (FFilling) return;  // the item is showing its own value
  if (!AtrItem) {
    FModified = true;
    return;
  }
  if (AtrItem->ChangeType != TChangeType::ctNone) return;
  // A text that is no value of the field stays in the control and is
  // reported when the card is stored; the item keeps its value.
  Variant value;
  try {
    value = GetValue();
  } catch (const ExceptionPos& e) {
    FInputError = e.Message();
    if (Edit) Edit->setToolTip(FInputError);
    return;
  }
  ClearInputError();
  AtrItem->ChangeType = TChangeType::ctWinCtrlTree;
  try {
    AtrItem->SetValue(value);
  } catch (...) {
    AtrItem->ChangeType = TChangeType::ctNone;
    throw;
  }
  AtrItem->ChangeType = TChangeType::ctNone;
  if (OnChange) OnChange(this);
}

void TWinCtrlTree::FillFrom(const Variant& AValue) {
  FFilling = true;
  try {
    SetValue(AValue);
  } catch (...) {
    FFilling = false;
    throw;
  }
  FFilling = false;
}

void TWinCtrlTree::AtrItemChange(TAtrItem* AAtrItem) {
  FillFrom(AAtrItem->Value());
  ClearInputError();
}

void TWinCtrlTree::OnKeyPress(QObject* ASender, QChar& AKey) {
  (void)ASender;
  TFld* fld = CtrlTree->Fld();
  if (!fld) return;
  const TFldType t = fld->FldType();
  if (t != ftNum182 && t != ftNum183 && t != ftNum184) return;
  if (AKey == QLatin1Char(',') || AKey == QLatin1Char('.')) AKey = LocaleDecimalSeparator();
}

QWidget* TWinCtrlTree::FocusWidget() const {
  if (DateCheck) return DateEdit->isEnabled() ? static_cast<QWidget*>(DateEdit) : DateCheck;
  return FCtrlType == ctRoot ? nullptr : WinControl;
}

void TWinCtrlTree::SetFocus() {
  for (TWinCtrlTree* w = this; w; w = w->ParentWinCtrlTree) {
    if (w->FCtrlType != ctTabSheet) continue;
    TWinCtrlTree* pcw = w->ParentWinCtrlTree;
    if (pcw && pcw->PageControl) pcw->PageControl->setCurrentWidget(w->WinControl);
  }
  if (QWidget* f = FocusWidget()) f->setFocus(Qt::OtherFocusReason);
}

TWinCtrlTreeObj::TWinCtrlTreeObj(QObject* AOwner, QWidget* AParent, TCtrlTree* ACtrlTree)
    : TWinCtrlTree(AOwner, AParent, ACtrlTree) {
  if (ButtonAction)
    Track(QObject::connect(ButtonAction, &QAction::triggered, ButtonAction, [this] { Guard([this] { SelectValue(); }); }));
  if (Edit) {
    auto* filter = new TKeyFilter(Edit, [this](QKeyEvent* AKey) {
      if (AKey->key() != Qt::Key_F2 || AKey->modifiers() != Qt::NoModifier) return false;
      if (!FReadOnly) Guard([this] { SelectValue(); });
      return true;
    });
    Edit->installEventFilter(filter);
  }
  if (TFld* fld = CtrlTree->Fld(); fld && !fld->Virt()) Obj = fld->FKObj();
  // A link to an object the role may not read opens no chooser.
  if (ButtonAction && Obj && DB && !DB->Rights.CanRead(Obj->Table())) ButtonAction->setVisible(false);
}

Variant TWinCtrlTreeObj::GetValue() {
  if (CtrlType() != ctEditObj) RaiseUnknownType(QStringLiteral("TWinCtrlTreeObj.GetValue"));
  return ObjRecId;
}

void TWinCtrlTreeObj::SetValue(const Variant& AValue) {
  if (CtrlType() != ctEditObj) RaiseUnknownType(QStringLiteral("TWinCtrlTreeObj.SetValue"));
  QString text;
  // The text read with the record is taken when it is this value's.
  if (!AValue.IsNull() && !(Obj && AtrItem && AtrItem->TakeReadText(AValue, text)))
    text = Obj ? Obj->GetValueById(AValue.AsInteger()) : AValue.AsString();
  ObjRecId = AValue;
  // An unchanged text raises no change event: run the flow here, so that
  // it runs once either way.
  if (Edit->text() == text) {
    OnWinControlChange();
  } else {
    Edit->setText(text);
    // A long name is read from its beginning.
    Edit->setCursorPosition(0);
  }
}

void TWinCtrlTreeObj::BeforeSelect() {}

void TWinCtrlTreeObj::SelectValue() {
  if (Obj && DB && !DB->Rights.CanRead(Obj->Table()))
    RaiseErrFmt(QStringLiteral("Нет права чтения на объект \"%s\": значение из него не выбрать."), {Obj->Capt()});
  const QString sid = GetTblSId();
  auto sel = std::make_unique<TWinSelVal>(Edit->window(), Edit);  // centred on the edit
  WinSelVal = sel.get();
  try {
    sel->Init(Obj, sid, Caption());
    BeforeSelect();
    sel->Value = GetValue();
    if (sel->Execute()) SetValue(sel->Value);
  } catch (...) {
    WinSelVal = nullptr;
    throw;
  }
  WinSelVal = nullptr;
}
