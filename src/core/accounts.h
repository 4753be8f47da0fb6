#pragma once

#include <QString>
#include <QStringList>

class TIBSQL;

// The engine accounts of the people on a server database (Firebird 3's SRP
// authentication). A name goes into a statement only after it has been
// checked as a plain identifier; a password is put in as a quoted literal,
// since the engine takes no parameter in these statements.

// Raises with a Russian message when AName cannot be an account's name.
void CheckAccountName(const QString& AName);
// Raises with a Russian message when APassword cannot be a password.
void CheckAccountPassword(const QString& APassword);

// The account's name as the engine keeps it (upper case).
QString AccountName(const QString& ALogin);

QString CreateAccountSQL(const QString& ALogin, const QString& APassword, bool AAdmin);
QString DropAccountSQL(const QString& ALogin);
QString AccountPasswordSQL(const QString& ALogin, const QString& APassword);
// The person's own password: ALTER USER CURRENT_USER.
QString OwnPasswordSQL(const QString& APassword);
QString AccountActiveSQL(const QString& ALogin, bool AActive);
// The admin role of the server (managing accounts) with the
// administrators' role, or taken away with it.
QString AccountAdminSQL(const QString& ALogin, bool AAdmin);
QString GrantRoleSQL(const QString& ARole, const QString& ALogin);
QString RevokeRoleSQL(const QString& ARole, const QString& ALogin);

// Whether the server has an account of that name (SEC$USERS; read as an
// administrator, who sees every account).
bool AccountExists(TIBSQL& AQuery, const QString& ALogin);
// Whether the account may log in; true when the server does not show it.
bool AccountActive(TIBSQL& AQuery, const QString& ALogin);
// The roles the account holds in this database, the administrators' first.
QStringList AccountRoles(TIBSQL& AQuery, const QString& ALogin);
