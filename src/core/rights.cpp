/*
 * Works out what the connected user may do from the engine's own privilege tables, and builds the
 * grant and revoke statements that bring privileges to a wanted state. TRights::Load fills the
 * state from which Of then answers. The functions ending in GrantSQL change nothing themselves:
 * they return texts for the caller to run in order. Names are joined into those texts, so each
 * must be a plain identifier, and one that is not is either refused by a check or passed over.
 */
#include "rights.h"

#include <vector>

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

void TRights::Load(TIBSQL& AQuery, const QString& AAlsoItem, const std::function<void(TIBSQL&)>& ABind) {
  // Clears what an earlier Load gathered; otherwise old table rights would mix with the new ones,
  // as Take only adds.
  SetAll();
  QString user, owner;
  try {
    // AAlsoItem goes in as it stands, as a fourth column, so it must be a valid select item; ABind
    // then sets its parameters. The owner of the system relation is the owner of the database.
    AQuery.SetText(QStringLiteral(
                       "select CURRENT_USER, CURRENT_ROLE, (select RDB$OWNER_NAME from RDB$RELATIONS where "
                       "RDB$RELATION_NAME = 'RDB$DATABASE')%1 from RDB$DATABASE")
                       .arg(AAlsoItem.isEmpty() ? QString() : QStringLiteral(", ") + AAlsoItem));
    if (ABind) ABind(AQuery);
    AQuery.ExecQuery();
    user = AQuery.Field(0).AsString().trimmed();
    FRole = AQuery.Field(1).AsString().trimmed();
    owner = AQuery.Field(2).AsString().trimmed();
    AQuery.Close();
    // Any one of the three is enough. The privilege rows are then not read, since Of answers yes
    // for every table.
    FAdmin = user == QLatin1String("SYSDBA") || user == owner || FRole == AdminRoleName();
    if (FAdmin) return;
    // Rights add up from three sources: the user's own grants, those of the current role and those
    // to PUBLIC. Rows with a field name are grants on single columns and do not count as a right
    // on the table.
    AQuery.SetText(QStringLiteral(
        "select RDB$RELATION_NAME, RDB$PRIVILEGE from RDB$USER_PRIVILEGES\n"
        "where RDB$OBJECT_TYPE = 0 and RDB$FIELD_NAME is null and RDB$PRIVILEGE in ('S', 'I', 'U', 'D')\n"
        "and ((RDB$USER = CURRENT_USER and RDB$USER_TYPE = 8) or (RDB$USER = CURRENT_ROLE and RDB$USER_TYPE = 13)\n"
        "or RDB$USER = 'PUBLIC')"));
    AQuery.ExecQuery();
    while (!AQuery.Eof()) {
      // The engine keeps one row per privilege, so the first row of a table creates its entry and
      // later ones add to it: S from the role and U from PUBLIC give Read and Change together.
      TObjRight& r = FTables[AQuery.Field(0).AsString().trimmed()];
      r.Take(AQuery.Field(1).AsString().trimmed());
      AQuery.Next();
    }
    AQuery.Close();
  } catch (...) {
    AQuery.Close();
    throw;
  }
}

// Sets flags and never clears one, so neither the order of rows nor the same privilege from two
// grantors matters. Other letters are ignored.
void TObjRight::Take(const QString& APrivilege) {
  if (APrivilege == QLatin1String("S")) Read = true;
  if (APrivilege == QLatin1String("I")) Add = true;
  if (APrivilege == QLatin1String("U")) Change = true;
  if (APrivilege == QLatin1String("D")) Delete = true;
}

TObjRight TRights::Of(const QString& ATable) const {
  if (FAdmin) return TObjRight{true, true, true, true};
  // A table without an entry gets a default TObjRight, and none is added. The lookup is exact, so
  // ATable must be spelled as the engine stores it.
  return FTables.value(ATable);
}

// Compares what the role holds with ARight and returns only the difference, so the list is empty
// when they agree. AQuery must be free on entry and is closed again on return.
QStringList RoleGrantSQL(TIBSQL& AQuery, const QString& ARole, const QString& ATable, const QString& ASequence,
                         const TObjRight& ARight) {
  CheckSqlIdentifier(ARole, QStringLiteral("RoleGrantSQL"));
  CheckSqlIdentifier(ATable, QStringLiteral("RoleGrantSQL"));
  if (!ASequence.isEmpty()) CheckSqlIdentifier(ASequence, QStringLiteral("RoleGrantSQL"));
  // What the role holds now: privilege, grantor, on the table or the sequence.
  struct THeld {
    QString Priv, Grantor;
    bool Sequence;
  };
  // One privilege can appear several times here, once for each grantor.
  std::vector<THeld> held;
  try {
    AQuery.SetText(QStringLiteral(
        "select RDB$PRIVILEGE, RDB$GRANTOR, RDB$OBJECT_TYPE from RDB$USER_PRIVILEGES\n"
        "where RDB$USER = :R and RDB$USER_TYPE = 13 and RDB$FIELD_NAME is null\n"
        "and ((RDB$RELATION_NAME = :T and RDB$OBJECT_TYPE = 0) or (RDB$RELATION_NAME = :S and RDB$OBJECT_TYPE = 14))"));
    AQuery.ParamByName(QStringLiteral("R")) = ARole;
    AQuery.ParamByName(QStringLiteral("T")) = ATable;
    AQuery.ParamByName(QStringLiteral("S")) = ASequence;
    AQuery.ExecQuery();
    while (!AQuery.Eof()) {
      held.push_back({AQuery.Field(0).AsString().trimmed(), AQuery.Field(1).AsString().trimmed(),
                      AQuery.Field(2).AsInteger() == 14});
      AQuery.Next();
    }
    AQuery.Close();
  } catch (...) {
    AQuery.Close();
    throw;
  }
  const std::pair<QString, bool> wanted[] = {{QStringLiteral("S"), ARight.Read},
                                             {QStringLiteral("I"), ARight.Add},
                                             {QStringLiteral("U"), ARight.Change},
                                             {QStringLiteral("D"), ARight.Delete}};
  auto word = [](const QString& APriv) {
    if (APriv == QLatin1String("S")) return QStringLiteral("select");
    if (APriv == QLatin1String("I")) return QStringLiteral("insert");
    if (APriv == QLatin1String("U")) return QStringLiteral("update");
    // Reached only with D, as the letters come from the wanted table above.
    return QStringLiteral("delete");
  };
  QStringList out, grant;
  for (const auto& [priv, want] : wanted) {
    bool has = false;
    for (const THeld& h : held) {
      if (h.Sequence || h.Priv != priv) continue;
      has = true;
      // A revoke takes back only what the named grantor gave, so each grantor needs a statement of
      // its own. With select and insert held and Read and Change wanted, insert is revoked here
      // and update is granted below.
      if (!want && IsSqlIdentifier(h.Grantor))
        out << Format(QStringLiteral("revoke %s on %s from role %s granted by %s"), {word(priv), ATable, ARole, h.Grantor});
    }
    if (want && !has) grant << word(priv);
  }
  if (!grant.isEmpty())
    out << Format(QStringLiteral("grant %s on %s to role %s"), {grant.join(QStringLiteral(", ")), ATable, ARole});
  // Usage of the sequence follows Add alone, since only a new row needs a new key.
  if (!ASequence.isEmpty()) {
    bool has = false;
    for (const THeld& h : held) {
      if (!h.Sequence) continue;
      has = true;
      if (!ARight.Add && IsSqlIdentifier(h.Grantor))
        out << Format(QStringLiteral("revoke usage on sequence %s from role %s granted by %s"), {ASequence, ARole, h.Grantor});
    }
    if (ARight.Add && !has) out << Format(QStringLiteral("grant usage on sequence %s to role %s"), {ASequence, ARole});
  }
  return out;
}

// Does not look at what PUBLIC already holds: every name given yields one grant, and one bad name
// raises before any text is returned.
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
    // Finds the tables, exceptions and sequences that user triggers refer to. The engine records a
    // dependency for each column used, so distinct folds them into one row per object. The join to
    // the relations leaves out triggers that belong to no table.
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
      // Moves on before the test below, so that a skipped row cannot hold the loop in place; the
      // three values are already taken.
      AQuery.Next();
      // Names the engine keeps but that are not plain (a quoted name) are
      // left alone rather than put into a statement.
      if (!IsSqlIdentifier(trigger) || !IsSqlIdentifier(on)) continue;
      // A trigger's own grants add to those of the user who fires it, so it can write to tables
      // that user has no right on.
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
