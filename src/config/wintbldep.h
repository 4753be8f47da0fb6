#pragma once

#include "wintbl.h"

class TObj;
class TObjLink;

// The links in which the object is the parent: added, changed and deleted
// together with the child's foreign-key column, field row, constraint and
// delete trigger.
class TWinTblDepChildObj : public TWinTbl {
 public:
  using TWinTbl::TWinTbl;
  void WriteParentId(const Variant& Value) override;
  void ChangeFocus() override;
  bool ConfirmDelete() override;
  TWinCard* CreateWinCard(bool ANew) override;
  void DeleteRec() override;
  void AfterDelete() override;

  TObj* ParentObj = nullptr;
  TObjLink* CurrentObjLink = nullptr;
};

// The links in which the object is the child: the links of its fields,
// shown read only. Its parent condition is the object of the link's field.
class TWinTblDepParentObj : public TWinTbl {
 public:
  TWinTblDepParentObj(QWidget* AOwner, QWidget* AParent);
  void PrepareSQL() override;
};
