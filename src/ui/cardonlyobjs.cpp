/*
 * Keeps one program-wide set of table names and takes the add, edit and delete buttons from table
 * windows that show a registered object. Registering does not touch windows already passed to
 * LockCardOnlyTbl.
 */
#include "cardonlyobjs.h"

#include <QSet>

#include "errors.h"
#include "tobj.h"
#include "ttbl.h"
#include "wintbl.h"
#include "wintoolbar.h"

namespace {
QSet<QString>& Tables() {
  // Built on first use, so registration works even during static initialisation.
  static QSet<QString> tables;
  return tables;
}
}  // namespace

void RegisterCardOnlyObj(const QString& ATable) { Tables().insert(ATable); }

bool IsCardOnlyObj(const TObj* AObj) { return AObj && Tables().contains(AObj->Table()); }

void LockCardOnlyTbl(TWinTbl& ATbl) {
  if (DevMode || !ATbl.Tbl || !IsCardOnlyObj(ATbl.Tbl->GetObj())) return;
  for (TBtnType t : {btAdd, btEdit, btDel})
    if (TWinToolBtn* b = ATbl.WinToolBar->GetByBtnType(t)) {
      b->SetEnabled(false);
      b->AlwaysDisable = true;
      b->SetVisible(false);
    }
}
