/*
 * Keeps the foreign-key constraints, the DEP rows and the object model of links in step.
 * StoreFKRule writes the new rule to DEP, then has DropFKConstraint remove the old constraint
 * before CreateFK makes it again. AddLinkToModel works the other way, from the stored rows to
 * TObjLink and TFld objects in memory. No transaction is begun or committed here.
 */
#include "linkddl.h"

#include <memory>

#include "confmodel.h"
#include "errors.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"

namespace {

// A catalogue name put into SQL text as a quoted identifier.
QString Quoted(const QString& AName) {
  // A quote inside the name is doubled, so a"b becomes "a""b".
  QString n = AName;
  n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + n + QLatin1Char('"');
}

}  // namespace

void DropFKConstraint(const QString& AChildTable, const QString& AField) {
  auto q = DB->CreateIBSQLC();
  // The column is matched through the segments of the constraint's index, so the constraint's name
  // need not be known.
  q->SetText(QStringLiteral(
      "select trim(C.RDB$CONSTRAINT_NAME) from RDB$RELATION_CONSTRAINTS C "
      "join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
      "where C.RDB$RELATION_NAME = :T and C.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' and S.RDB$FIELD_NAME = :F"));
  q->ParamByName(QStringLiteral("T")) = AChildTable;
  q->ParamByName(QStringLiteral("F")) = AField;
  QStringList names;
  // The names are collected first because the same query object is given new text in the loop
  // below.
  q->ForEachRow([&] { names << q->Field(0).AsString(); });
  for (const QString& n : names) {
    q->SetText(QStringLiteral("alter table %1 drop constraint %2").arg(Quoted(AChildTable), Quoted(n)));
    q->ExecQuery();
  }
}

void StoreFKRule(TObjLink* ALink, const Variant& ARuleId) {
  TFld* f = ALink->ChildFld();
  TObj* parent = ALink->ParentObj();
  // Checked before the first write, so a link with a missing end changes neither the row nor the
  // constraint.
  if (!f || !f->Obj() || !parent || !parent->PKFld)
    RaiseErr(QStringLiteral("Объекты связи не найдены: откройте карточку заново."));
  auto q = DB->CreateIBSQLC();
  q->SetText(QStringLiteral("update DEP set FKRULE_ID = :FKRULE_ID where DEP_ID = :DEP_ID"));
  q->ParamByName(QStringLiteral("FKRULE_ID")) = ARuleId;
  q->ParamByName(QStringLiteral("DEP_ID")) = ALink->Id();
  q->ExecQuery();
  DropFKConstraint(f->Obj()->Table(), f->Field());
  DB->CreateFK(f->Obj()->Table(), parent->Table(), f->Field(), parent->PKFld->Field(), DB->CodeToFKRule(ARuleId));
}

TObjLink* AddLinkToModel(int ADepId, int AChildObjId, int AParentObjId, int AFldId) {
  TObj* child = DB->ObjList->GetObjById(AChildObjId);
  TObj* parent = DB->ObjList->GetObjById(AParentObjId);
  auto q = DB->CreateIBSQLS();
  q->SetText(QStringLiteral("select * from DEP where DEP_ID = :DEP_ID"));
  q->ParamByName(QStringLiteral("DEP_ID")) = ADepId;
  q->ExecQuery();
  // Raised before the model is touched: a missing row leaves both objects as they were.
  if (q->Eof()) RaiseErrFmt(QStringLiteral("Связь с кодом \"%d\" не найдена."), {ADepId});
  auto link = std::make_unique<TObjLink>(*q);
  link->CopyDataFrom(*q);
  q->Close();
  TFld* f = AddFldToModel(child, AFldId);
  // The field is already in the child's list here, so a failure must take it out again; the link
  // itself is still freed by its unique_ptr.
  try {
    f->SetFKObj(parent);
    f->SetFKRule(link->FKRule());
    link->SetParentObj(parent);
    link->SetChildFld(f);
  } catch (...) {
    child->FldList.Delete(child->FldList.IndexOf(f));
    throw;
  }
  // Nothing owns the link between release and the first Add; both lists then hold the same
  // pointer.
  TObjLink* l = link.release();
  parent->ChildList.Add(l);
  child->ParentList.Add(l);
  return l;
}
