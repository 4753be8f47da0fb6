/*
 * Creates server accounts for described users in two passes, and can remove them again over a
 * connection of its own. The first pass checks all the logins, so a bad or taken one stops the
 * work before any account exists; the second resolves the role, creates the account and grants the
 * role. The list of created names links the two halves: it grows user by user, and the same kind
 * of list tells the removal what to drop.
 */
#include "accountsteps.h"

#include "accounts.h"
#include "description.h"
#include "errors.h"
#include "grants.h"
#include "ibsql.h"
#include "rights.h"
#include "tdb.h"

namespace {

// Goes from the role key through ADesc.Keys to the row's ID and from there to the name stored in
// USRROLE, so the role rows must already be visible to ADB's changing transaction. Empty when the
// user has no role or no row has that ID.
QString RoleOf(TDB& ADB, const TDescription& ADesc, const TDescUser& AUser) {
  if (AUser.RoleKey.isEmpty()) return QString();
  auto table = ADesc.Keys.find(QStringLiteral("USRROLE"));
  if (table == ADesc.Keys.end() || !table->second.count(AUser.RoleKey))
    RaiseErrFmt(QStringLiteral("У пользователя \"%s\" указана неизвестная роль \"%s\"."), {AUser.Login, AUser.RoleKey});
  TIBSQL* q = ADB.IBSQLCStatement();
  QString role;
  try {
    q->SetText(QStringLiteral("select USRROLE_NAME from USRROLE where USRROLE_ID = :ID"));
    q->ParamByName(QStringLiteral("ID")) = table->second.at(AUser.RoleKey);
    q->ExecQuery();
    if (!q->Eof()) role = q->Field(0).AsString().trimmed();
    q->Close();
  } catch (...) {
    // The statement belongs to ADB and is used again by the caller, so it's closed on the failing
    // path too.
    q->Close();
    throw;
  }
  return role;
}

}  // namespace

void CreateAccounts(TDB& ADB, const TDescription& ADesc, const std::vector<TDescUser>& APeople,
                    QStringList& ACreated) {
  TIBSQL* q = ADB.IBSQLCStatement();
  for (const TDescUser& u : APeople) {
    CheckAccountName(u.Login);
    if (AccountExists(*q, u.Login))
      RaiseErrFmt(QStringLiteral("Учётная запись \"%s\" уже есть на сервере баз данных. Существующая учётная запись "
                                 "не перезаписывается: удалите её или задайте пользователю другой логин."),
                  {AccountName(u.Login)});
  }
  for (const TDescUser& u : APeople) {
    const QString role = RoleOf(ADB, ADesc, u);
    // Compares the name read from the database, not the description's key.
    const bool admin = role == AdminRoleName();
    QStringList sql{CreateAccountSQL(u.Login, u.Password, admin)};
    if (!role.isEmpty()) sql << GrantRoleSQL(role, u.Login);
    ExecAll(*ADB.IBSQLCStatement(), sql);
    // Added only after the user's statements ran: if the third user fails, the list holds the
    // first two.
    ACreated << AccountName(u.Login);
  }
}

void DropAccounts(const QString& APath, const QStringList& AParams, const QStringList& ANames) {
  if (ANames.isEmpty()) return;
  // Accounts live in the server's security database: any connection reaches
  // them, the dropped database's own no longer can.
  try {
    TIBDatabase db;
    db.DatabaseName = APath;
    db.Params = AParams;
    db.Open();
    TIBTransaction tr(&db);
    TIBSQL q(&db, &tr);
    tr.StartTransaction();
    for (const QString& n : ANames) {
      q.SetText(DropAccountSQL(n));
      q.ExecQuery();
      q.Close();
    }
    // One transaction covers all the names, and any exception on the way here is swallowed, so a
    // failed cleanup doesn't reach the caller.
    tr.Commit();
    db.Close();
  } catch (...) {
  }
}
