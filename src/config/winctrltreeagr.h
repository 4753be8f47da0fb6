#pragma once

#include "winctrltree.h"

// The choosers of a sum field on the field card.

// The link along which the field sums: the child links of the object ObjId.
class TWinCtrlTreeDepChild : public TWinCtrlTreeObj {
 public:
  using TWinCtrlTreeObj::TWinCtrlTreeObj;
  QString GetTblSId() override;
  void BeforeSelect() override;

  Variant ObjId;
};

// The summed field: the fields of the child object ObjId whose type is
// FldTypeId.
class TWinCtrlTreeSumFld : public TWinCtrlTreeObj {
 public:
  using TWinCtrlTreeObj::TWinCtrlTreeObj;
  QString GetTblSId() override;
  void BeforeSelect() override;

  Variant ObjId;
  Variant FldTypeId;
};
