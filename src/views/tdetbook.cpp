/*
 * Loads a detail book by user, by key or by SId. Each public loader writes its query into the one
 * shared statement and passes it to LoadRow, which copies the first row, resolves the object and
 * reads the links; a miss ends in NotFound, which either raises or returns false.
 */
#include "tdetbook.h"

#include <vector>

#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "tdb.h"
#include "tobj.h"

TDetBook::TDetBook() : IBSQLS(DB->CreateIBSQLS()) {
  TSObj::AddAllFld(*DB->ObjList->GetObjByTable(QStringLiteral("DETBOOK")));
}

TDetBook::~TDetBook() = default;

// Must be the last clause added. LoadRow takes only the first row, so where both a 0 and a 1 row
// match, DevMode picks the 1 and normal mode the 0.
void TDetBook::AddDevOrder() {
  IBSQLS->Add(DevMode ? QStringLiteral("order by D.DETBOOK_DEV desc") : QStringLiteral("order by D.DETBOOK_DEV"));
}

bool TDetBook::LoadRow() {
  if (!CopyFirstRow(*IBSQLS)) return false;
  // FObj must be set before LoadLinks, which searches its ChildList. The statement can be reused
  // there because the row is already copied.
  FObj = DB->ObjList->GetObjById(ObjId());
  LoadLinks();
  return true;
}

bool TDetBook::NotFound(TObj* AObj) {
  if (RaiseLoad) {
    if (AObj) RaiseErrFmt(QStringLiteral("Для объекта \"%s\" набор деталей не создан."), {AObj->Capt()});
    RaiseErr(QStringLiteral("Набор деталей не найден."));
  }
  return false;
}

bool TDetBook::LoadByUser(TObj* AObj, int AUserId) {
  TIBSQL& q = *IBSQLS;
  q.Clear();
  q.Add(QStringLiteral("select D.*"));
  q.Add(QStringLiteral("from USRDET U"));
  q.Add(QStringLiteral("join DETBOOK D on D.DETBOOK_ID = U.DETBOOK_ID"));
  q.Add(Format(QStringLiteral("where D.OBJ_ID = %d"), {AObj->Id()}));
  q.Add(Format(QStringLiteral("and U.USR_ID = %d"), {AUserId}));
  // A miss here is not yet a failure: the default book is tried before NotFound.
  if (LoadRow()) return true;
  q.Clear();
  q.Add(QStringLiteral("select D.*"));
  q.Add(QStringLiteral("from DETBOOK D"));
  q.Add(Format(QStringLiteral("where D.OBJ_ID = %d"), {AObj->Id()}));
  q.Add(QStringLiteral("and D.DETBOOK_DEFAULT = 1"));
  AddDevOrder();
  if (LoadRow()) return true;
  return NotFound(AObj);
}

bool TDetBook::LoadById(int AId) {
  TIBSQL& q = *IBSQLS;
  q.Clear();
  q.Add(QStringLiteral("select D.*"));
  q.Add(QStringLiteral("from DETBOOK D"));
  q.Add(Format(QStringLiteral("where D.DETBOOK_ID = %d"), {AId}));
  if (LoadRow()) return true;
  return NotFound(nullptr);
}

// AObj must not be null. ASId is bound as a parameter, so quotes in it cannot alter the statement.
bool TDetBook::LoadBySId(TObj* AObj, const QString& ASId) {
  TIBSQL& q = *IBSQLS;
  q.Clear();
  q.Add(QStringLiteral("select D.*"));
  q.Add(QStringLiteral("from DETBOOK D"));
  q.Add(Format(QStringLiteral("where D.OBJ_ID = %d"), {AObj->Id()}));
  q.Add(QStringLiteral("and D.DETBOOK_SID = :DETBOOK_SID"));
  AddDevOrder();
  q.ParamByName(QStringLiteral("DETBOOK_SID")) = ASId;
  if (LoadRow()) return true;
  return NotFound(AObj);
}

void TDetBook::LoadLinks() {
  TIBSQL& q = *IBSQLS;
  q.Clear();
  q.Add(QStringLiteral("select *"));
  q.Add(QStringLiteral("from DETDEP D"));
  q.Add(Format(QStringLiteral("where D.DETBOOK_ID = %d"), {Id()}));
  try {
    q.ExecQuery();
    while (!q.Eof()) {
      const int depId = VarToIntChecked(q.FieldByName(QStringLiteral("DEP_ID")));
      TObjLink* link = FObj->ChildList.GetById(depId);
      // A stored link that the object's metadata lacks stops the load instead of being skipped.
      if (!link)
        RaiseErrFmt(QStringLiteral("TDetBook.Load: Для объекта \"%s\" в наборе деталей (%d) не найдена деталь с кодом %d."),
                    {FObj->Capt(), Id(), depId});
      ObjLinkList.Add(link);
      q.Next();
    }
    q.Close();
  } catch (...) {
    q.Close();
    throw;
  }
}
