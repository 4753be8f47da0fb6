/*
 * Brings the engine's roles and privileges in line with the rights described in the program's own
 * tables. Each step first reads what it needs through Rows, builds a list of statements and then
 * runs them with ExecAll, all on the caller's one query object. That is why a reading must be
 * finished and closed before the next statement starts. CreateDescribedRoles has to come before
 * GrantDescribedRights, since a grant needs its role to exist.
 */
#include "grants.h"

#include "ibsql.h"
#include "rights.h"
#include "sqlident.h"

namespace {

// Rows of a reading statement on the changing transaction, as text.
std::vector<QStringList> Rows(TIBSQL& AQuery, const QString& AText) {
  std::vector<QStringList> out;
  TIBSQL* q = &AQuery;
  try {
    q->SetText(AText);
    q->ExecQuery();
    while (!q->Eof()) {
      QStringList r;
      for (int i = 0; i < q->FieldCount(); ++i) r << q->Field(i).AsString().trimmed();
      out.push_back(r);
      q->Next();
    }
    q->Close();
  } catch (...) {
    // Closed on failure too, so the caller's query object is not left open with a half-read
    // result.
    q->Close();
    throw;
  }
  return out;
}

// The key field of an object, which is also the name of its sequence.
const char* KeyFieldOf =
    "(select first 1 f.FLD_FIELD from FLD f join FLDTYPE t on t.FLDTYPE_ID = f.FLDTYPE_ID\n"
    " where f.OBJ_ID = o.OBJ_ID and t.FLDTYPE_SID = 'PK')";

}  // namespace

// Runs the statements in order and stops at the first failure; those after it are not tried, and
// undoing the earlier ones is left to the owner of the transaction.
void ExecAll(TIBSQL& AQuery, const QStringList& AStatements) {
  TIBSQL* q = &AQuery;
  for (const QString& s : AStatements) {
    q->SetText(s);
    try {
      q->ExecQuery();
      q->Close();
    } catch (...) {
      q->Close();
      throw;
    }
  }
}

void CreateDescribedRoles(TIBSQL& AQuery) {
  QStringList ddl;
  for (const QStringList& r : Rows(AQuery, QStringLiteral("select r.USRROLE_NAME from USRROLE r\n"
                                                       "where not exists (select 1 from RDB$ROLES e where "
                                                       "e.RDB$ROLE_NAME = r.USRROLE_NAME)\n"
                                                       "order by r.USRROLE_ID"))) {
    // A role name cannot be bound as a parameter and goes into the statement as text, so it is
    // checked first.
    CheckSqlIdentifier(r.value(0), QStringLiteral("CreateDescribedRoles"));
    ddl << QStringLiteral("create role ") + r.value(0);
  }
  ExecAll(AQuery, ddl);
}

void GrantDescribedRights(TIBSQL& AQuery) {
  // These two are in the reading list whatever the query below returns.
  QStringList read{QStringLiteral("USR"), QStringLiteral("DBINFO")};
  QStringList own, ownSeq;
  const QStringList choices = OwnChoiceTables();
  for (const QStringList& r :
       Rows(AQuery, QStringLiteral("select o.OBJ_TABLE, %1 from OBJ o where o.OBJ_META = 1 order by o.OBJ_ID")
                     .arg(QLatin1String(KeyFieldOf)))) {
    if (r.value(0) == QLatin1String("HIST")) continue;  // read through its view
    if (choices.contains(r.value(0))) {
      own << r.value(0);
      // An object without a 'PK' field has no key name, and so no sequence to grant.
      if (!r.value(1).isEmpty()) ownSeq << r.value(1);
    } else {
      read << r.value(0);
    }
  }
  QStringList sql = PublicGrantSQL(read, own, ownSeq);
  // The columns are read by position below: table, role, four flags, key field. The subquery put
  // in for %1 refers to OBJ by the alias o, so the alias must stay. The administrator's role is
  // left out.
  for (const QStringList& r : Rows(AQuery, QStringLiteral("select o.OBJ_TABLE, r.USRROLE_NAME, x.OBJRIGHT_SEL, "
                                                       "x.OBJRIGHT_INS, x.OBJRIGHT_UPD, x.OBJRIGHT_DEL, %1\n"
                                                       "from OBJRIGHT x join OBJ o on o.OBJ_ID = x.OBJ_ID\n"
                                                       "join USRROLE r on r.USRROLE_ID = x.USRROLE_ID\n"
                                                       "where r.USRROLE_NAME <> '%2'\n"
                                                       "order by x.OBJRIGHT_ID")
                                            .arg(QLatin1String(KeyFieldOf), AdminRoleName()))) {
    // A flag grants its right only when its text is exactly "1".
    const TObjRight right{r.value(2) == QLatin1String("1"), r.value(3) == QLatin1String("1"),
                          r.value(4) == QLatin1String("1"), r.value(5) == QLatin1String("1")};
    // AQuery can be passed on inside the loop because Rows has already read all its rows and
    // closed it.
    sql << RoleGrantSQL(AQuery, r.value(1), r.value(0), r.value(6), right);
  }
  ExecAll(AQuery, sql);
  GrantTriggers(AQuery);
  GrantHistReading(AQuery);
}

// Leaves everyone reading HIST through the view HIST_READ instead of the table. Grants are added
// only where the system table lists none, so a repeated run issues no statement once the state is
// right.
void GrantHistReading(TIBSQL& AQuery) {
  auto has = [&](const QString& ARelation, const QString& AUser, int AUserType) {
    return !Rows(AQuery, QStringLiteral("select 1 from RDB$USER_PRIVILEGES where RDB$RELATION_NAME = '%1' and "
                                        "RDB$USER = '%2' and RDB$USER_TYPE = %3 and RDB$PRIVILEGE = 'S' and "
                                        "RDB$OBJECT_TYPE = 0")
                                 .arg(ARelation, AUser)
                                 .arg(AUserType))
                .empty();
  };
  QStringList sql;
  // Whoever granted the reading of the table itself to everyone, it is
  // taken back: a person reads the history of what their role may read.
  for (const QStringList& g : Rows(AQuery, QStringLiteral("select distinct trim(RDB$GRANTOR) from RDB$USER_PRIVILEGES "
                                                       "where RDB$RELATION_NAME = 'HIST' and RDB$USER = 'PUBLIC' and "
                                                       "RDB$PRIVILEGE = 'S' and RDB$OBJECT_TYPE = 0"))) {
    // A revoke takes back only what the named grantor gave, hence one statement for each of them.
    CheckSqlIdentifier(g.value(0), QStringLiteral("GrantHistReading"));
    sql << QStringLiteral("revoke select on HIST from public granted by ") + g.value(0);
  }
  if (!has(QStringLiteral("HIST"), QStringLiteral("HIST_READ"), 1))
    sql << QStringLiteral("grant select on HIST to view HIST_READ");
  if (!has(QStringLiteral("HIST_READ"), QStringLiteral("PUBLIC"), 8))
    sql << QStringLiteral("grant select on HIST_READ to public");
  ExecAll(AQuery, sql);
}

// The argument is complete before ExecAll starts, so building the list and running it do not
// compete for the query.
void GrantTriggers(TIBSQL& AQuery) { ExecAll(AQuery, TriggerGrantSQL(AQuery)); }

TObjRight EngineRightsOf(TIBSQL& AQuery, const QString& ARole, const QString& ATable) {
  TObjRight r;
  try {
    // Counts grants on the whole table only; a grant on single columns has a field name and is
    // passed over. With no matching row the result stays as TObjRight starts out.
    AQuery.SetText(QStringLiteral(
        "select RDB$PRIVILEGE from RDB$USER_PRIVILEGES\n"
        "where RDB$USER = :R and RDB$USER_TYPE = 13 and RDB$RELATION_NAME = :T and RDB$OBJECT_TYPE = 0\n"
        "and RDB$FIELD_NAME is null"));
    AQuery.ParamByName(QStringLiteral("R")) = ARole;
    AQuery.ParamByName(QStringLiteral("T")) = ATable;
    AQuery.ExecQuery();
    while (!AQuery.Eof()) {
      // The system table holds one privilege a row, so the rights are gathered over the loop; the
      // text is trimmed of its padding first.
      r.Take(AQuery.Field(0).AsString().trimmed());
      AQuery.Next();
    }
    AQuery.Close();
  } catch (...) {
    AQuery.Close();
    throw;
  }
  return r;
}
