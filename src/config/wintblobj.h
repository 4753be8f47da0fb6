#pragma once

#include "wintbl.h"

class TObj;

// The objects grid of the configurator: its cards store objects with their
// tables, and deleting a row drops the object's tables.
class TWinTblObj : public TWinTbl {
 public:
  using TWinTbl::TWinTbl;
  void DeleteRec() override;
  void ChangeFocus() override;
  bool ConfirmDelete() override;
  TWinCard* CreateWinCard(bool ANew) override;
  void AfterDelete() override;

  TObj* CurrentObj = nullptr;
};

// The model object with that id, or none.
TObj* FindObj(const Variant& AId);
