#include "rightslock.h"

#include "tdb.h"
#include "tobj.h"
#include "ttbl.h"
#include "wintbl.h"
#include "wintoolbar.h"

void LockByRights(TWinTbl& ATbl) {
  if (!DB || DB->Rights.Admin() || !ATbl.Tbl || !ATbl.Tbl->GetObj()) return;
  const TObjRight right = DB->Rights.Of(ATbl.Tbl->GetObj()->Table());
  // "Изменить" also opens the card, where its detail tabs are (a deal's
  // payments for a role that reads deals and adds payments): it stays for a
  // role that reads, and the engine refuses the card's change.
  const std::pair<TBtnType, bool> buttons[] = {
      {btAdd, right.Add}, {btEdit, right.Change || right.Read}, {btDel, right.Delete}};
  for (const auto& [type, allowed] : buttons) {
    if (allowed) continue;
    if (TWinToolBtn* b = ATbl.WinToolBar->GetByBtnType(type)) {
      b->SetEnabled(false);
      b->AlwaysDisable = true;
      b->SetVisible(false);
    }
  }
}
