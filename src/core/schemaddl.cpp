// Schema changes of TDB: tables, columns on the shared domains, foreign
// keys, and the triggers that keep sum fields of parent tables up to date.
// Every operation runs its statements one after the other on the changing
// statement, inside the transaction the caller has opened; it starts,
// commits and rolls back nothing. All names are checked as plain
// identifiers before the first statement of a call runs.
#include <QScopeGuard>
#include <QStringList>
#include <initializer_list>

#include "errors.h"
#include "format.h"
#include "sqlident.h"
#include "tdb.h"

namespace {

struct TLine {
  const char* Fmt;
  TArgs Args;
};

// Places the statement's lines on the changing statement (cleared first,
// each line appended) and executes it.
// A schema statement left prepared keeps the tables it names in use, so
// that the engine would refuse the next change of them: it is freed as
// soon as it has run, or failed.
void ExecLines(TIBSQL* AQuery, std::initializer_list<TLine> ALines) {
  AQuery->Clear();
  for (const TLine& l : ALines) AQuery->Add(Format(QString::fromUtf8(l.Fmt), l.Args));
  // Setting the text again frees the handle and keeps the text to be read.
  auto free = qScopeGuard([AQuery] { AQuery->SetText(AQuery->Text()); });
  AQuery->ExecQuery();
}

void CheckNames(const QString& AWhere, std::initializer_list<QString> ANames) {
  for (const QString& n : ANames) CheckSqlIdentifier(n, AWhere);
}

}  // namespace

void TDB::CreateTable(const QString& ATable, const QString& APKField) {
  CheckNames(QStringLiteral("TDB.CreateTable"), {ATable, APKField});
  TIBSQL* q = IBSQLC.get();
  ExecLines(q, {{"create table %s (%s PK NOT NULL)", {ATable, APKField}}});
  ExecLines(q, {{"alter table %s add constraint PK_%s primary key (%1:s)", {ATable, APKField}}});
  ExecLines(q, {{"create sequence %s", {APKField}}});
}

void TDB::DropTable(const QString& ATable, const QString& APKFlied) {
  CheckNames(QStringLiteral("TDB.DropTable"), {ATable, APKFlied});
  TIBSQL* q = IBSQLC.get();
  ExecLines(q, {{"drop table %s", {ATable}}});
  ExecLines(q, {{"drop sequence %s", {APKFlied}}});
}

void TDB::CreateField(const QString& ATable, const QString& AField, bool ANotNull, bool ADef0, TFldType AFldType,
                      int ASize, const QString& AAgrTable, const QString& AAgrField, const QString& APKField,
                      const QString& AAgrChildField) {
  const QString where = QStringLiteral("TDB.CreateField");
  CheckNames(where, {ATable, AField});
  const bool agr = !AAgrTable.isEmpty();
  if (agr) CheckNames(where, {AAgrTable, AAgrField, APKField, AAgrChildField});

  const QString notNull = ANotNull ? QStringLiteral("not null") : QString();
  const QString def0 = ADef0 ? QStringLiteral("default 0") : QString();

  // The column statement is chosen before anything runs.
  const char* fmt = nullptr;
  TArgs args;
  switch (AFldType) {
    case ftString:
    case ftObjTempl:
      if (ASize <= 0)
        RaiseErrFmt(QStringLiteral("TDB.CreateField: Размер строкового поля \"%s\" должен быть больше нуля, "
                                   "указано %d."),
                    {AField, ASize});
      fmt = "alter table %s add %s varchar(%d) character set UTF8 %s collate UNICODE_CI";
      args = {ATable, AField, ASize, notNull};
      break;
    case ftFK:
      fmt = "alter table %s add %s FK %s";
      args = {ATable, AField, notNull};
      break;
    case ftInt:
      fmt = "alter table %s add %s INTEG %s %s";
      args = {ATable, AField, def0, notNull};
      break;
    case ftBoolean:
      fmt = "alter table %s add %s BOOL %s %s";
      args = {ATable, AField, def0, notNull};
      break;
    case ftNum182:
      fmt = "alter table %s add %s NUM182 %s %s";
      args = {ATable, AField, def0, notNull};
      break;
    case ftNum183:
      fmt = "alter table %s add %s NUM183 %s %s";
      args = {ATable, AField, def0, notNull};
      break;
    case ftNum184:
      fmt = "alter table %s add %s NUM184 %s %s";
      args = {ATable, AField, def0, notNull};
      break;
    case ftDate:
      fmt = "alter table %s add %s DATEONLY %s";
      args = {ATable, AField, notNull};
      break;
    case ftPK:
      break;  // the key column is made with its table
    case ftNone:
    case ftFormula:
    default:
      RaiseErrFmt(QStringLiteral("TDB.CreateField: Неизвестный тип поля \"%s\"."), {FldTypeToCapt(AFldType)});
  }

  TIBSQL* q = IBSQLC.get();
  if (fmt) ExecLines(q, {{fmt, args}});
  if (!agr) return;

  // The child table's rows add their value to the sum of the parent they
  // point to. An empty value counts as 0 and so does an empty sum, so that
  // a value set from or to empty, and a sum that starts empty, come out
  // right; "is distinct from" sees a change from or to empty, which "<>"
  // does not.
  const QString& S = AField;
  const QString& C = AAgrTable;
  const QString& A = AAgrField;
  const QString& P = ATable;
  const QString& K = APKField;
  const QString& F = AAgrChildField;

  ExecLines(q, {{"CREATE trigger %s_AI for %s", {S, C}},
                {"active after insert position 0", {}},
                {"AS", {}},
                {"begin", {}},
                {"  if (NEW.%s <> 0) then", {A}},
                {"    update %s T", {P}},
                {"    set T.%s = coalesce(T.%s, 0) + coalesce(NEW.%s, 0)", {S, S, A}},
                {"    where T.%s = NEW.%s;", {K, F}},
                {"end", {}}});

  ExecLines(q, {{"CREATE trigger %s_AD for %s", {S, C}},
                {"active after delete position 0", {}},
                {"AS", {}},
                {"begin", {}},
                {"  if (OLD.%s <> 0) then", {A}},
                {"    update %s T", {P}},
                {"    set T.%s = coalesce(T.%s, 0) - coalesce(OLD.%s, 0)", {S, S, A}},
                {"    where T.%s = OLD.%s;", {K, F}},
                {"end", {}}});

  ExecLines(q, {{"CREATE trigger %s_AU for %s", {S, C}},
                {"active after update position 0", {}},
                {"AS", {}},
                {"begin", {}},
                {"  if (NEW.%s = OLD.%s) then", {F, F}},
                {"    if (NEW.%s is distinct from OLD.%s) then", {A, A}},
                {"      update %s T", {P}},
                {"      set T.%s = coalesce(T.%s, 0) + coalesce(NEW.%s, 0) - coalesce(OLD.%s, 0)", {S, S, A, A}},
                {"      where T.%s = NEW.%s;", {K, F}},
                {"    else", {}},
                {"    begin", {}},
                {"    end", {}},
                {"  else", {}},
                {"    begin", {}},
                {"      if (OLD.%s <> 0) then", {A}},
                {"        update %s T", {P}},
                {"        set T.%s = coalesce(T.%s, 0) - coalesce(OLD.%s, 0)", {S, S, A}},
                {"        where T.%s = OLD.%s;", {K, F}},
                {"      if (NEW.%s <> 0) then", {A}},
                {"        update %s T", {P}},
                {"        set T.%s = coalesce(T.%s, 0) + coalesce(NEW.%s, 0)", {S, S, A}},
                {"        where T.%s = NEW.%s;", {K, F}},
                {"    end", {}},
                {"end", {}}});

  // In Firebird 3 a trigger runs with the rights of the person unless
  // granted its own: a person who may add a child row but not change the
  // parent still makes the parent's sum follow.
  TIBSQL grant(ibdb.get(), ibtrc.get());  // the changing statement keeps the trigger's text
  for (const char* kind : {"AI", "AD", "AU"})
    ExecLines(&grant, {{"grant select, update on %s to trigger %s_%s", {P, S, QString::fromLatin1(kind)}}});
}

void TDB::DropField(const QString& ATable, const QString& AField) {
  CheckNames(QStringLiteral("TDB.DropField"), {ATable, AField});
  ExecLines(IBSQLC.get(), {{"alter table %s drop %s", {ATable, AField}}});
}

void TDB::CreateFK(const QString& AChildObjTable, const QString& AParentObjTable, const QString& AChildField,
                   const QString& AParentObjPKField, TFKRule AFKRule) {
  CheckNames(QStringLiteral("TDB.CreateFK"), {AChildObjTable, AParentObjTable, AChildField, AParentObjPKField});
  const QString rule = FKRuleToSQL(AFKRule);
  // One line whose three parts are separated by carriage returns.
  ExecLines(IBSQLC.get(), {{"alter table %0:s add constraint FK_%0:s_%2:s\r"
                            "foreign key (%2:s) references %1:s(%3:s)\r"
                            "on delete %s on update CASCADE",
                            {AChildObjTable, AParentObjTable, AChildField, AParentObjPKField, rule}}});
}

void TDB::CreateFKTrigger(const QString& AParentTable, const QString& AChildTable, const QString& APKField,
                          const QString& AFKField) {
  CheckNames(QStringLiteral("TDB.CreateFKTrigger"), {AParentTable, AChildTable, APKField, AFKField});
  ExecLines(IBSQLC.get(), {{"create trigger FK_%s_%s_BD0 for %s", {AParentTable, AChildTable, AParentTable}},
                           {"active before delete position 0", {}},
                           {"as", {}},
                           {"begin", {}},
                           {"  delete", {}},
                           {"  from %s", {AChildTable}},
                           {"  where %s = OLD.%s;", {AFKField, APKField}},
                           {"end", {}}});
  // The deletion of the children is the trigger's own right (see the sums).
  TIBSQL grant(ibdb.get(), ibtrc.get());
  ExecLines(&grant, {{"grant select, delete on %s to trigger FK_%s_%s_BD0", {AChildTable, AParentTable, AChildTable}}});
}

void TDB::DropFKTrigger(const QString& AParentTable, const QString& AChildTable) {
  CheckNames(QStringLiteral("TDB.DropFKTrigger"), {AParentTable, AChildTable});
  ExecLines(IBSQLC.get(), {{"drop trigger FK_%s_%s_BD0", {AParentTable, AChildTable}}});
}
