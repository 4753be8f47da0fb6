#include "winctrltreeformula.h"

#include <QAction>
#include <QLineEdit>

#include "errors.h"
#include "tatritem.h"
#include "tdb.h"
#include "tformula.h"
#include "winformula.h"

TWinCtrlTreeFormula::TWinCtrlTreeFormula(QObject* AOwner, QWidget* AParent, TCtrlTree* ACtrlTree)
    : TWinCtrlTreeObj(AOwner, AParent, ACtrlTree) {
  Obj = nullptr;  // set by the field card: the object of the edited field
  if (ButtonAction && CtrlType() == ctFormula) {
    ButtonAction->setEnabled(true);
    ButtonAction->setToolTip(QStringLiteral("Изменить формулу (F2)"));
  }
}

Variant TWinCtrlTreeFormula::GetValue() {
  if (CtrlType() != ctFormula) RaiseUnknownType(QStringLiteral("TWinCtrlTreeFormula.GetValue"));
  return DB->StrToVarByFldType(Edit->text(), ftString);
}

void TWinCtrlTreeFormula::SetValue(const Variant& AValue) {
  if (CtrlType() != ctFormula) RaiseUnknownType(QStringLiteral("TWinCtrlTreeFormula.SetValue"));
  const QString text = AValue.IsNull() ? QString() : DB->VarToStrByFldType(AValue, ftString);
  // Another formula may read the same: the item learns of it all the same.
  if (Edit->text() == text) OnWinControlChange();
  Edit->setText(text);
  // A long formula is read from its beginning; the whole of it is in the tip.
  Edit->setCursorPosition(0);
  Edit->setToolTip(text);
}

void TWinCtrlTreeFormula::SelectValue() {
  if (!AtrItem) RaiseErrFmt(QStringLiteral("TWinCtrlTreeFormula.SelectValue: Контрол \"%s\" не связан с полем."), {Caption()});
  auto editor = std::make_unique<TWinFormula>(Edit->window(), Edit, Caption());
  WinFormula = editor.get();
  try {
    editor->Obj = Obj;
    editor->Fld = Fld;
    editor->Formula->Assign(*AtrItem->Formula);
    if (editor->Execute()) {
      AtrItem->Formula->Assign(*editor->Formula);
      SetValue(Variant(AtrItem->Formula->Text()));
    }
  } catch (...) {
    WinFormula = nullptr;
    throw;
  }
  WinFormula = nullptr;
}
