/*
 * Shows a value template as editable text and opens a modal editor for the field list that belongs
 * to it. The text passes through GetValue and SetValue, while the field list lives in the
 * attribute item and is replaced by SelectValue when the editor ends with OK. SelectValue needs
 * both a linked item and Obj, and raises before creating the editor if either is absent.
 */
#include "winctrltreeobjtempl.h"

#include <QAction>
#include <QLineEdit>

#include "errors.h"
#include "tatritemobjtempl.h"
#include "tdb.h"
#include "tobj.h"
#include "winobjtempl.h"

TWinCtrlTreeObjTempl::TWinCtrlTreeObjTempl(QObject* AOwner, QWidget* AParent, TCtrlTree* ACtrlTree)
    : TWinCtrlTreeObj(AOwner, AParent, ACtrlTree) {
  Obj = nullptr;  // set by the object card when it loads a record
  if (ButtonAction && CtrlType() == ctObjTempl) {
    ButtonAction->setEnabled(true);
    ButtonAction->setToolTip(QStringLiteral("Поля шаблона (F2)"));
  }
}

Variant TWinCtrlTreeObjTempl::GetValue() {
  if (CtrlType() != ctObjTempl) RaiseUnknownType(QStringLiteral("TWinCtrlTreeObjTempl.GetValue"));
  return DB->StrToVarByFldType(Edit->text(), ftString);
}

void TWinCtrlTreeObjTempl::SetValue(const Variant& AValue) {
  if (CtrlType() != ctObjTempl) RaiseUnknownType(QStringLiteral("TWinCtrlTreeObjTempl.SetValue"));
  Edit->setText(DB->VarToStrByFldType(AValue, ftString));
  Edit->setCursorPosition(0);
  Edit->setToolTip(Edit->text());
}

void TWinCtrlTreeObjTempl::SelectValue() {
  auto* item = dynamic_cast<TAtrItemObjTempl*>(AtrItem);
  if (!item)
    RaiseErrFmt(QStringLiteral("TWinCtrlTreeObjTempl.SelectValue: Контрол \"%s\" не связан с шаблоном значения."),
                {Caption()});
  if (!Obj)
    RaiseErr(QStringLiteral("Поля шаблона выбираются среди полей объекта: сохраните новый объект и откройте его "
                            "карточку снова."),
             Edit);
  auto editor = std::make_unique<TWinObjTempl>(
      Edit->window(), DB->ObjList->GetObjByTable(QStringLiteral("OBJVALUE"))->Capt(), Edit);
  WinObjTempl = editor.get();
  try {
    editor->Obj = Obj;
    // The editor works on its own copy, so a cancelled or failed dialog leaves the item's list as
    // it was.
    editor->TemplFldList->Assign(item->TemplFldList);
    if (editor->Execute()) {
      item->TemplFldList.Assign(*editor->TemplFldList);
      item->TemplFldList.Modified = true;
    }
  } catch (...) {
    WinObjTempl = nullptr;
    throw;
  }
  // The editor is destroyed at the end of this scope, so the pointer is cleared on the normal way
  // out too.
  WinObjTempl = nullptr;
}
