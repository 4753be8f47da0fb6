/*
 * Builds, replaces and drops the engine triggers that write the rows of HIST, as schema text run
 * on the changing statement of the TDB. SetHistOn and RenewHistTrigger first gather an object's
 * table, key and watched columns through ReadHistObj, then hand them to CreateHistTrigger, which
 * writes the whole trigger anew rather than patching it. The trigger finds the person's name in a
 * variable of the connection's context, so PutLoginIntoSession, or a statement holding the item of
 * LoginIntoSessionItem, has to run on that connection before the changes it should be recorded
 * with.
 */
#include "histddl.h"

#include <QScopeGuard>
#include <QStringList>

#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "sqlident.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"

namespace {

// The guard sets the text again on leaving, also when ExecQuery throws, so a failed statement is
// not left prepared either.
void Exec(TIBSQL* AQuery, const QString& AText) {
  AQuery->SetText(AText);
  // A schema statement left prepared keeps the tables it names in use.
  auto free = qScopeGuard([AQuery] { AQuery->SetText(AQuery->Text()); });
  AQuery->ExecQuery();
}

}  // namespace

// The prefix makes the name two characters longer than the table's, so a check of the table's name
// does not vouch for this one: making and dropping the trigger check the result itself.
QString HistTriggerName(const QString& ATable) { return QStringLiteral("H_") + ATable; }

// AColumn goes into the expression as given and may carry a prefix: "NEW.PRICE" of a number type
// becomes "cast(NEW.PRICE as varchar(24))". A 64-bit number needs at most 21 characters: 19
// digits, a sign and a point. A null stays null through the cast.
QString HistValueExpr(const QString& AColumn, TFldType AType) {
  switch (AType) {
    case ftString:
    case ftObjTempl:
      return AColumn;
    case ftDate:
      // Dialect 3 writes a date as YYYY-MM-DD.
      return Format(QStringLiteral("cast(%s as varchar(10))"), {AColumn});
    default:
      // Integers as they are, NUMERIC(18,n) with all n places.
      return Format(QStringLiteral("cast(%s as varchar(24))"), {AColumn});
  }
}

// Each column gets its own test and insert, so an update that changes two of five watched columns
// writes two rows with the same key and transaction number.
void CreateHistTrigger(TDB& ADB, const QString& ATable, const QString& AKeyField,
                       const std::vector<THistColumn>& AColumns) {
  const QString where = QStringLiteral("CreateHistTrigger");
  // Schema text takes no parameters: the names are pasted in both as identifiers and inside quoted
  // literals, so all are checked before any text is built.
  CheckSqlIdentifier(ATable, where);
  CheckSqlIdentifier(AKeyField, where);
  for (const THistColumn& c : AColumns) CheckSqlIdentifier(c.Field, where);
  const QString name = HistTriggerName(ATable);
  CheckSqlIdentifier(name, where);

  // "create or alter" would move a trigger of that name from another table.
  {
    // While a change is open the lookup runs inside it, so a trigger made earlier in the same
    // uncommitted change is found too.
    auto q = ADB.IBTRC()->InTransaction() ? ADB.CreateIBSQLC() : ADB.CreateIBSQLS();
    // The system tables may pad names with blanks; without the trim the comparison with ATable
    // below could fail for the table's own trigger.
    q->SetText(QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$TRIGGERS where RDB$TRIGGER_NAME = :N"));
    q->ParamByName(QStringLiteral("N")) = name;
    QString owner;
    q->ForEachRow([&] { owner = q->Field(0).AsString(); });
    // No owner means the name is free, and ATable as the owner means its trigger is replaced. Any
    // other table stops the work before anything is changed.
    if (!owner.isEmpty() && owner != ATable)
      RaiseErrFmt(QStringLiteral("История изменений таблицы \"%s\" не включена: имя её триггера \"%s\" уже занято "
                                 "триггером таблицы \"%s\"."),
                  {ATable, name, owner});
  }
  QStringList t;
  t << Format(QStringLiteral("create or alter trigger %s for %s"), {name, ATable})
    << QStringLiteral("active after insert or update or delete position 32000")
    << QStringLiteral("as")
    << QStringLiteral("begin");
  // Values that are the same for every column of the row (the text goes to
  // the statement as it is: a parameter marker would be taken for one of
  // the program's parameters).
  const QString who = Format(QStringLiteral("left(rdb$get_context('USER_SESSION', '%s'), 50)"),
                             {QString::fromLatin1(HistLoginVar)});
  // An insert has only NEW and a delete only OLD; an update that changes the key is recorded under
  // the new one.
  const QString key = Format(QStringLiteral("coalesce(NEW.%s, OLD.%s)"), {AKeyField, AKeyField});
  // The numbers are those of THistAct and stay in stored rows, so the two must change together.
  const QString act = QStringLiteral("case when inserting then 1 when updating then 2 else 3 end");
  // OLD is empty while inserting and NEW while deleting, so one test per
  // column covers the three actions.
  for (const THistColumn& c : AColumns) {
    // "is distinct from" treats null as a value: null to 5 is a change, null to null is none. With
    // "<>" the first would give unknown and go unrecorded.
    t << Format(QStringLiteral("  if (NEW.%s is distinct from OLD.%s) then"), {c.Field, c.Field})
      << QStringLiteral("    insert into HIST (HIST_ID, HIST_TIME, HIST_USER, HIST_LOGIN, HIST_TRANS, HIST_TABLE, "
                        "HIST_KEY, HIST_ACT, HIST_FIELD, HIST_SYS, HIST_OLD, HIST_NEW)")
      << Format(QStringLiteral("    values (next value for HIST_ID, current_timestamp, current_user, %s, "
                               "current_transaction, '%s', %s, %s, '%s', %d, %s, %s);"),
                {who, ATable, key, act, c.Field, c.Sys ? 1 : 0, HistValueExpr(QStringLiteral("OLD.") + c.Field, c.Type),
                 HistValueExpr(QStringLiteral("NEW.") + c.Field, c.Type)});
  }
  t << QStringLiteral("end");

  TIBSQL* q = ADB.IBSQLCStatement();
  Exec(q, t.join(QLatin1Char('\n')));
  // Nobody else inserts into the history: its rows come from the triggers.
  Exec(q, Format(QStringLiteral("grant insert on HIST to trigger %s"), {name}));
  // The rights belong to the trigger itself, so the person whose change fires it needs none on
  // HIST or its sequence.
  Exec(q, Format(QStringLiteral("grant usage on sequence HIST_ID to trigger %s"), {name}));
}

// The rights are revoked while the trigger they name still exists. SetHistOn asks
// HistTriggerExists first, so switching off a history that has no trigger does nothing.
void DropHistTrigger(TDB& ADB, const QString& ATable) {
  const QString name = HistTriggerName(ATable);
  CheckSqlIdentifier(name, QStringLiteral("DropHistTrigger"));
  TIBSQL* q = ADB.IBSQLCStatement();
  Exec(q, Format(QStringLiteral("revoke insert on HIST from trigger %s"), {name}));
  Exec(q, Format(QStringLiteral("revoke usage on sequence HIST_ID from trigger %s"), {name}));
  Exec(q, Format(QStringLiteral("drop trigger %s"), {name}));
}

bool HistTriggerExists(TDB& ADB, const QString& ATable) {
  // Inside a change its own uncommitted schema counts.
  auto q = ADB.IBTRC()->InTransaction() ? ADB.CreateIBSQLC() : ADB.CreateIBSQLS();
  q->SetText(QStringLiteral("select count(*) from RDB$TRIGGERS where RDB$TRIGGER_NAME = :N"));
  q->ParamByName(QStringLiteral("N")) = HistTriggerName(ATable);
  // A count gives one row even when nothing matches, so the field is read without a test for the
  // end.
  q->ExecQuery();
  const bool found = q->Field(0).AsInteger() > 0;
  q->Close();
  return found;
}

// Goes by the loaded object, not the database; a missing field or a null value counts as off.
bool HistOn(const TObj& AObj) {
  const TObjFld* f = AObj.FldByField(QStringLiteral("OBJ_HIST"));
  return f && !f->Value.IsNull() && f->Value.AsBoolean();
}

namespace {

struct THistObj {
  QString Table;
  QString KeyField;
  bool On = false;
  std::vector<THistColumn> Columns;
};

// The object's table, flag and stored columns in FLD order, read in the
// changing transaction (so the caller's own uncommitted rows are seen).
THistObj ReadHistObj(TDB& ADB, int AObjId, const QString& AWithoutField) {
  THistObj o;
  auto q = ADB.CreateIBSQLC();
  try {
    q->SetText(QStringLiteral("select OBJ_TABLE, OBJ_HIST from OBJ where OBJ_ID = :OBJ_ID"));
    q->ParamByName(QStringLiteral("OBJ_ID")) = AObjId;
    q->ExecQuery();
    if (q->Eof()) RaiseErrFmt(QStringLiteral("Объект с кодом %d не найден."), {AObjId});
    o.Table = q->Field(0).AsString();
    o.On = !q->Field(1).IsNull() && q->Field(1).AsBoolean();
    q->Close();
    q->SetText(QStringLiteral("select FLD_FIELD, FLDTYPE_ID, DEP_ID_AGR, FLD_VIRT from FLD where OBJ_ID = :OBJ_ID "
                              "order by FLD_ID"));
    q->ParamByName(QStringLiteral("OBJ_ID")) = AObjId;
    TIBSQL& r = *q;
    q->ForEachRow([&] {
      const QString field = r.Field(0).AsString();
      const TFldType type = ADB.CodeToFldType(r.Field(1));
      // The key's name is kept before the row is skipped: it goes into HIST_KEY and is not watched
      // itself. Of a key, a plain number and a formula, only the number becomes a column.
      if (type == ftPK) o.KeyField = field;
      if (type == ftPK || type == ftFormula || r.Field(3).AsBoolean() || field == AWithoutField) return;
      // A filled DEP_ID_AGR marks a total, whose changes get HIST_SYS = 1.
      o.Columns.push_back({field, type, !r.Field(2).IsNull()});
    });
  } catch (...) {
    q->Close();
    throw;
  }
  return o;
}

}  // namespace

// The engine refuses to drop a column that a trigger names, so the trigger must be made without
// AWithoutField first. An object with its history off is left as it is.
void RenewHistTrigger(TDB& ADB, int AObjId, const QString& AWithoutField) {
  const THistObj o = ReadHistObj(ADB, AObjId, AWithoutField);
  if (o.On) CreateHistTrigger(ADB, o.Table, o.KeyField, o.Columns);
}

// AOn alone decides; the flag read from OBJ is not looked at, so the row may be updated before or
// after this call.
void SetHistOn(TDB& ADB, int AObjId, bool AOn) {
  const THistObj o = ReadHistObj(ADB, AObjId, QString());
  if (AOn)
    CreateHistTrigger(ADB, o.Table, o.KeyField, o.Columns);
  else if (HistTriggerExists(ADB, o.Table))
    DropHistTrigger(ADB, o.Table);
}

QString LoginIntoSessionItem() {
  return Format(QStringLiteral("rdb$set_context('USER_SESSION', '%s', :%s)"),
                {QString::fromLatin1(HistLoginVar), QString::fromLatin1(LoginSessionParam)});
}

// RDB$DATABASE has exactly one row, so the function is called once. A USER_SESSION variable
// outlives transactions and lasts as long as the connection.
void PutLoginIntoSession(TIBSQL& AQuery, const QString& ALogin) {
  AQuery.SetText(Format(QStringLiteral("select rdb$set_context('USER_SESSION', '%s', :L) from RDB$DATABASE"),
                        {QString::fromLatin1(HistLoginVar)}));
  AQuery.ParamByName(QStringLiteral("L")) = ALogin;
  try {
    AQuery.ExecQuery();
    AQuery.Close();
  } catch (...) {
    AQuery.Close();
    throw;
  }
}
