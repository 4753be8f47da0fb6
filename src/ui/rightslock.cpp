#include "rightslock.h"

#include "tdb.h"
#include "tobj.h"
#include "ttbl.h"
#include "wintbl.h"
#include "wintoolbar.h"

void LockToolBarByRights(TWinToolBar& ABar, const QString& ATable, bool AEditReads) {
  if (!DB || DB->Rights.Admin() || ATable.isEmpty()) return;
  const TObjRight right = DB->Rights.Of(ATable);
  const std::pair<TBtnType, bool> buttons[] = {
      {btAdd, right.Add}, {btEdit, right.Change || (AEditReads && right.Read)}, {btDel, right.Delete}};
  for (const auto& [type, allowed] : buttons) {
    if (allowed) continue;
    if (TWinToolBtn* b = ABar.GetByBtnType(type)) {
      b->SetEnabled(false);
      b->AlwaysDisable = true;
      b->SetVisible(false);
    }
  }
}

void LockByRights(TWinTbl& ATbl) {
  if (!ATbl.Tbl || !ATbl.Tbl->GetObj()) return;
  // "Изменить" also opens the card, where its detail tabs are (a deal's
  // payments for a role that reads deals and adds payments): it stays for a
  // role that reads, and the card then shows the record without letting it
  // be changed.
  LockToolBarByRights(*ATbl.WinToolBar, ATbl.Tbl->GetObj()->Table(), true);
}
