#pragma once

#include "winctrltree.h"

class TFld;
class TWinFormula;

// The control of a formula field on the field card: the formula as text,
// and a button (or F2) that opens the formula editor on a copy of the
// formula of the control's attribute item and takes the edited copy back.
// Obj is the object whose fields the formula may read.
class TWinCtrlTreeFormula : public TWinCtrlTreeObj {
 public:
  TWinCtrlTreeFormula(QObject* AOwner, QWidget* AParent, TCtrlTree* ACtrlTree);

  Variant GetValue() override;
  void SetValue(const Variant& AValue) override;
  void SelectValue() override;

  // The field whose formula is edited; none for a field not stored yet.
  TFld* Fld = nullptr;

 private:
  TWinFormula* WinFormula = nullptr;  // the editor while it is open
};
