#include "rights.h"

#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "sqlident.h"

QString AdminRoleName() { return QStringLiteral("RDB$ADMIN"); }

QStringList OwnChoiceTables() {
  return {QStringLiteral("USRTBL"), QStringLiteral("USRCARD"), QStringLiteral("USRDET"), QStringLiteral("USRLAYOUT")};
}

void TRights::SetAll() {
  FAdmin = true;
  FRole.clear();
  FTables.clear();
}

void TRights::Load(TIBSQL& AQuery) {
  SetAll();
  QString user, owner;
  try {
    AQuery.SetText(QStringLiteral(
        "select CURRENT_USER, CURRENT_ROLE, (select RDB$OWNER_NAME from RDB$RELATIONS where RDB$RELATION_NAME = "
        "'RDB$DATABASE') from RDB$DATABASE"));
    AQuery.ExecQuery();
    user = AQuery.Field(0).AsString().trimmed();
    FRole = AQuery.Field(1).AsString().trimmed();
    owner = AQuery.Field(2).AsString().trimmed();
    AQuery.Close();
    FAdmin = user == QLatin1String("SYSDBA") || user == owner || FRole == AdminRoleName();
    if (FAdmin) return;
    AQuery.SetText(QStringLiteral(
        "select RDB$RELATION_NAME, RDB$PRIVILEGE from RDB$USER_PRIVILEGES\n"
        "where RDB$OBJECT_TYPE = 0 and RDB$FIELD_NAME is null and RDB$PRIVILEGE in ('S', 'I', 'U', 'D')\n"
        "and ((RDB$USER = CURRENT_USER and RDB$USER_TYPE = 8) or (RDB$USER = CURRENT_ROLE and RDB$USER_TYPE = 13)\n"
        "or RDB$USER = 'PUBLIC')"));
    AQuery.ExecQuery();
    while (!AQuery.Eof()) {
      TObjRight& r = FTables[AQuery.Field(0).AsString().trimmed()];
      const QString p = AQuery.Field(1).AsString().trimmed();
      if (p == QLatin1String("S")) r.Read = true;
      if (p == QLatin1String("I")) r.Add = true;
      if (p == QLatin1String("U")) r.Change = true;
      if (p == QLatin1String("D")) r.Delete = true;
      AQuery.Next();
    }
    AQuery.Close();
  } catch (...) {
    AQuery.Close();
    throw;
  }
}

TObjRight TRights::Of(const QString& ATable) const {
  if (FAdmin) return TObjRight{true, true, true, true};
  return FTables.value(ATable);
}

QStringList RoleGrantSQL(const QString& ARole, const QString& ATable, const QString& ASequence,
                         const TObjRight& ARight) {
  CheckSqlIdentifier(ARole, QStringLiteral("RoleGrantSQL"));
  CheckSqlIdentifier(ATable, QStringLiteral("RoleGrantSQL"));
  QStringList out{Format(QStringLiteral("revoke all on %s from role %s"), {ATable, ARole})};
  QStringList rights;
  if (ARight.Read) rights << QStringLiteral("select");
  if (ARight.Add) rights << QStringLiteral("insert");
  if (ARight.Change) rights << QStringLiteral("update");
  if (ARight.Delete) rights << QStringLiteral("delete");
  if (!rights.isEmpty())
    out << Format(QStringLiteral("grant %s on %s to role %s"), {rights.join(QStringLiteral(", ")), ATable, ARole});
  if (!ASequence.isEmpty()) {
    CheckSqlIdentifier(ASequence, QStringLiteral("RoleGrantSQL"));
    out << Format(ARight.Add ? QStringLiteral("grant usage on sequence %s to role %s")
                             : QStringLiteral("revoke usage on sequence %s from role %s"),
                  {ASequence, ARole});
  }
  return out;
}

QStringList PublicGrantSQL(const QStringList& AReadTables, const QStringList& AOwnTables,
                           const QStringList& AOwnSequences) {
  QStringList out;
  for (const QString& t : AReadTables) {
    CheckSqlIdentifier(t, QStringLiteral("PublicGrantSQL"));
    out << Format(QStringLiteral("grant select on %s to public"), {t});
  }
  for (const QString& t : AOwnTables) {
    CheckSqlIdentifier(t, QStringLiteral("PublicGrantSQL"));
    out << Format(QStringLiteral("grant select, insert, update, delete on %s to public"), {t});
  }
  for (const QString& s : AOwnSequences) {
    CheckSqlIdentifier(s, QStringLiteral("PublicGrantSQL"));
    out << Format(QStringLiteral("grant usage on sequence %s to public"), {s});
  }
  return out;
}

QStringList TriggerGrantSQL(TIBSQL& AQuery) {
  QStringList out;
  try {
    AQuery.SetText(QStringLiteral(
        "select distinct d.RDB$DEPENDENT_NAME, d.RDB$DEPENDED_ON_NAME, d.RDB$DEPENDED_ON_TYPE\n"
        "from RDB$DEPENDENCIES d\n"
        "join RDB$TRIGGERS t on t.RDB$TRIGGER_NAME = d.RDB$DEPENDENT_NAME\n"
        "join RDB$RELATIONS r on r.RDB$RELATION_NAME = t.RDB$RELATION_NAME\n"
        "where d.RDB$DEPENDENT_TYPE = 2 and coalesce(t.RDB$SYSTEM_FLAG, 0) = 0 and coalesce(r.RDB$SYSTEM_FLAG, 0) = 0\n"
        "and d.RDB$DEPENDED_ON_TYPE in (0, 7, 14)\n"
        "order by 1, 2"));
    AQuery.ExecQuery();
    while (!AQuery.Eof()) {
      const QString trigger = AQuery.Field(0).AsString().trimmed();
      const QString on = AQuery.Field(1).AsString().trimmed();
      const int type = AQuery.Field(2).AsInteger();
      AQuery.Next();
      // Names the engine keeps but that are not plain (a quoted name) are
      // left alone rather than put into a statement.
      if (!IsSqlIdentifier(trigger) || !IsSqlIdentifier(on)) continue;
      if (type == 0)
        out << Format(QStringLiteral("grant select, insert, update, delete on %s to trigger %s"), {on, trigger});
      else if (type == 7)
        out << Format(QStringLiteral("grant usage on exception %s to trigger %s"), {on, trigger});
      else
        out << Format(QStringLiteral("grant usage on sequence %s to trigger %s"), {on, trigger});
    }
    AQuery.Close();
  } catch (...) {
    AQuery.Close();
    throw;
  }
  return out;
}
