#pragma once

#include "winctrltree.h"

class TWinObjTempl;

// The control of an object's value template text on the object card: the
// text is typed; the button (or F2) opens the editor of the template's
// fields, chosen among those of Obj (none for an object not stored yet).
class TWinCtrlTreeObjTempl : public TWinCtrlTreeObj {
 public:
  TWinCtrlTreeObjTempl(QObject* AOwner, QWidget* AParent, TCtrlTree* ACtrlTree);

  Variant GetValue() override;
  void SetValue(const Variant& AValue) override;
  void SelectValue() override;

 private:
  TWinObjTempl* WinObjTempl = nullptr;  // the editor while it is open
};
