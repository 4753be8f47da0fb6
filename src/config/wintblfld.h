#pragma once

#include "wintbl.h"

class TFld;
class TObj;

// The fields grid of the configurator: the fields of one object; its cards
// add columns with their rows, and deleting a row drops the column.
class TWinTblFld : public TWinTbl {
 public:
  using TWinTbl::TWinTbl;
  void DeleteRec() override;
  void ChangeFocus() override;
  bool ConfirmDelete() override;
  TWinCard* CreateWinCard(bool ANew) override;
  void AfterDelete() override;
  void WriteParentId(const Variant& Value) override;

  TObj* ParentObj = nullptr;
  TFld* CurrentFld = nullptr;
};
