/*
 * Turns the stored schema and metadata, and the object model in memory, into lists of strings that
 * a caller can take before and after a change and compare. CatalogSnapshot reads the database
 * through DB, while ModelState walks DB->ObjList and runs no SQL of its own, so the two can show
 * whether memory and storage moved together. Both need the global DB to be set.
 */
#pragma once

#include <QStringList>

#include "tdb.h"
#include "tfld.h"
#include "tformula.h"
#include "tobj.h"
#include "tobjlink.h"

// What the engine's catalogue and the metadata tables hold, as text: two
// snapshots are equal exactly when nothing of the schema or the metadata
// differs.
inline QStringList CatalogSnapshot() {
  // A null system flag counts as 0, a user's object. Constraints named INTEG_ are skipped in their
  // list: the engine numbers those itself, so recreating one changes its name.
  const char* const queries[] = {
      "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0",
      "select trim(RDB$RELATION_NAME) || '.' || trim(RDB$FIELD_NAME) || ':' || trim(RDB$FIELD_SOURCE) || ':' || "
      "coalesce(RDB$NULL_FLAG, 0) from RDB$RELATION_FIELDS where coalesce(RDB$SYSTEM_FLAG, 0) = 0",
      "select trim(RDB$CONSTRAINT_NAME) || ':' || trim(RDB$CONSTRAINT_TYPE) || ':' || trim(RDB$RELATION_NAME) "
      "from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME not starting with 'INTEG_'",
      "select trim(RDB$CONSTRAINT_NAME) || ':' || trim(RDB$DELETE_RULE) from RDB$REF_CONSTRAINTS",
      "select trim(RDB$TRIGGER_NAME) || ':' || coalesce(trim(RDB$RELATION_NAME), '') from RDB$TRIGGERS "
      "where coalesce(RDB$SYSTEM_FLAG, 0) = 0",
      "select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0"};
  QStringList out;
  auto q = DB->CreateIBSQLS();
  // One statement serves all the queries, so each result is closed before the next text is set.
  // Cells 7 and X under the tag "CARD:" give the line "CARD:7|X".
  auto rows = [&](const QString& ASQL, const QString& ATag) {
    q->SetText(ASQL);
    q->ExecQuery();
    while (!q->Eof()) {
      QStringList cells;
      for (int i = 0; i < q->FieldCount(); ++i) cells << q->Field(i).AsString();
      out << ATag + cells.join(QLatin1Char('|'));
      q->Next();
    }
    q->Close();
  };
  for (const char* s : queries) rows(QString::fromLatin1(s), QStringLiteral("cat:"));
  for (const char* t : {"OBJ", "FLD", "DEP", "OBJVALUE", "OBJVALPT", "FRMLTREE", "FRMLTRPT", "TBL", "TBLTREE", "CARD",
                        "CTRLTREE", "DETBOOK", "DETDEP"})
    rows(QStringLiteral("select * from %1").arg(QString::fromLatin1(t)), QString::fromLatin1(t) + QLatin1Char(':'));
  // The queries have no "order by"; sorting keeps the engine's row order from counting as a
  // difference.
  out.sort();
  return out;
}

// The model as text: objects, their fields with their formulas, sum links,
// targets and rules, and their links with rule, delete trigger and caption.
inline QStringList ModelState() {
  // Not sorted, so a changed order of objects, fields or links shows as a difference.
  QStringList out;
  for (TObj* o : *DB->ObjList) {
    QStringList f;
    // Absent parts stay empty between the slashes: a plain field reads "PROD_CAPT=Название///".
    // The rule is added only for a foreign key that has one.
    for (TFld* x : o->FldList)
      f << QStringLiteral("%1=%2/%3/%4/%5")
               .arg(x->Field(), x->Capt(), x->Formula ? x->Formula->Text() : QString(),
                    x->AgrObjLink() ? QString::number(x->AgrObjLink()->Id()) : QString(),
                    x->FKObj() ? x->FKObj()->Table() : QString()) +
               (x->FldType() == ftFK && !x->FKRuleId().IsNull() ? QStringLiteral("/") + x->FKRuleId().AsString()
                                                                : QString());
    QStringList p;
    for (TObjLink* l : o->ParentList) p << QString::number(l->Id());
    QStringList c;
    for (TObjLink* l : o->ChildList)
      c << QStringLiteral("%1:%2:%3:%4").arg(l->Id()).arg(l->FKRuleId()).arg(l->DelTr()).arg(l->Capt());
    // The texts go in by one arg() call, which substitutes in a single pass, so a "%1" inside a
    // caption or formula is not taken for a placeholder.
    out << QStringLiteral("%1 %2 [%3] p[%4] c[%5]").arg(o->Id()).arg(o->Table(), f.join(','), p.join(','), c.join(','));
  }
  return out;
}

// One statement in a changing transaction of its own.
inline void ExecC(const QString& ASQL) {
  DB->StartTransaction();
  auto q = DB->CreateIBSQLC();
  q->SetText(ASQL);
  q->ExecQuery();
  DB->CommitTransaction();
}
