/*
 * Builds the statements that manage server accounts and their roles, and reads accounts and roles
 * back from the system tables. The builders only return text and run nothing; names are checked
 * and passwords quoted on the way into it, and a bad one raises before any text is returned. The
 * readers pass the login as a parameter, so they do not check it, only turn it to upper case. They
 * use the caller's query and close it on success and on failure alike.
 */
#include "accounts.h"

#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "rights.h"
#include "sqlident.h"

namespace {

// Doubles each apostrophe before adding the outer ones, so that the text cannot end the literal
// early: a'b becomes 'a''b'.
QString Literal(const QString& AText) {
  QString s = AText;
  s.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Raises on an unfit login, otherwise gives its upper-case form, so that statements and lookups
// name the account alike.
QString Checked(const QString& ALogin) {
  CheckAccountName(ALogin);
  return AccountName(ALogin);
}

}  // namespace

void CheckAccountName(const QString& AName) {
  if (AName.isEmpty()) RaiseErr(QStringLiteral("Укажите логин."));
  // Firebird allows a dollar sign inside an identifier, so it is ruled out separately here.
  if (!IsSqlIdentifier(AName) || AName.contains(QLatin1Char('$')))
    RaiseErrFmt(QStringLiteral("Логин \"%s\" не подходит для учётной записи сервера: нужны латинские буквы, цифры и "
                               "\"_\", первой — буква, не длиннее 31 символа."),
                {AName});
  // This test and the next compare the upper-case form, so "sysdba" is refused just as "SYSDBA"
  // is.
  if (IsSqlReservedWord(AName.toUpper()))
    RaiseErrFmt(QStringLiteral("Логин \"%s\" — служебное слово сервера базы данных; выберите другой."), {AName});
  if (AName.toUpper() == QLatin1String("SYSDBA") || AName.toUpper() == QLatin1String("PUBLIC"))
    RaiseErrFmt(QStringLiteral("Логин \"%s\" занят сервером базы данных; выберите другой."), {AName});
}

void CheckAccountPassword(const QString& APassword) {
  if (APassword.isEmpty()) RaiseErr(QStringLiteral("Пароль не может быть пустым."));
  for (QChar c : APassword)
    if (c.category() == QChar::Other_Control)
      RaiseErr(QStringLiteral("Пароль не может содержать управляющие символы."));
  // The limit counts UTF-8 bytes, not characters: 127 Cyrillic letters take 254 bytes and pass,
  // 128 take 256 and are refused.
  if (APassword.toUtf8().size() > 255) RaiseErr(QStringLiteral("Пароль длиннее 255 байт."));
}

QString AccountName(const QString& ALogin) { return ALogin.toUpper(); }

QString CreateAccountSQL(const QString& ALogin, const QString& APassword, bool AAdmin) {
  CheckAccountPassword(APassword);
  return Format(QStringLiteral("create user %s password %s using plugin Srp%s"),
                {Checked(ALogin), Literal(APassword), AAdmin ? QStringLiteral(" grant admin role") : QString()});
}

QString DropAccountSQL(const QString& ALogin) {
  return Format(QStringLiteral("drop user %s using plugin Srp"), {Checked(ALogin)});
}

QString AccountPasswordSQL(const QString& ALogin, const QString& APassword) {
  CheckAccountPassword(APassword);
  return Format(QStringLiteral("alter user %s password %s using plugin Srp"), {Checked(ALogin), Literal(APassword)});
}

QString OwnPasswordSQL(const QString& APassword) {
  CheckAccountPassword(APassword);
  return Format(QStringLiteral("alter current user set password %s using plugin Srp"), {Literal(APassword)});
}

QString AccountActiveSQL(const QString& ALogin, bool AActive) {
  return Format(QStringLiteral("alter user %s %s using plugin Srp"),
                {Checked(ALogin), AActive ? QStringLiteral("active") : QStringLiteral("inactive")});
}

QString AccountAdminSQL(const QString& ALogin, bool AAdmin) {
  return Format(QStringLiteral("alter user %s %s admin role using plugin Srp"),
                {Checked(ALogin), AAdmin ? QStringLiteral("grant") : QStringLiteral("revoke")});
}

QString GrantRoleSQL(const QString& ARole, const QString& ALogin) {
  // The role goes into the text as given, without a change of case, so it has to pass the
  // identifier check first.
  CheckSqlIdentifier(ARole, QStringLiteral("GrantRoleSQL"));
  // Administrators may make others administrators.
  return Format(QStringLiteral("grant %s to user %s%s"),
                {ARole, Checked(ALogin), ARole == AdminRoleName() ? QStringLiteral(" with admin option") : QString()});
}

QString RevokeRoleSQL(const QString& ARole, const QString& ALogin) {
  CheckSqlIdentifier(ARole, QStringLiteral("RevokeRoleSQL"));
  return Format(QStringLiteral("revoke %s from user %s"), {ARole, Checked(ALogin)});
}

bool AccountExists(TIBSQL& AQuery, const QString& ALogin) {
  bool found = false;
  try {
    AQuery.SetText(QStringLiteral("select 1 from SEC$USERS where SEC$USER_NAME = :N"));
    AQuery.ParamByName(QStringLiteral("N")) = AccountName(ALogin);
    AQuery.ExecQuery();
    // The answer is taken before Close, while the cursor still tells whether a row came.
    found = !AQuery.Eof();
    AQuery.Close();
  } catch (...) {
    AQuery.Close();
    throw;
  }
  return found;
}

bool AccountActive(TIBSQL& AQuery, const QString& ALogin) {
  // Only a row that was read can change this, so a login with no visible row counts as active.
  bool active = true;
  try {
    AQuery.SetText(QStringLiteral("select SEC$ACTIVE from SEC$USERS where SEC$USER_NAME = :N"));
    AQuery.ParamByName(QStringLiteral("N")) = AccountName(ALogin);
    AQuery.ExecQuery();
    if (!AQuery.Eof()) active = AQuery.Field(0).AsBoolean();
    AQuery.Close();
  } catch (...) {
    AQuery.Close();
    throw;
  }
  return active;
}

QStringList AccountRoles(TIBSQL& AQuery, const QString& ALogin) {
  QStringList roles;
  try {
    // The case expression lifts RDB$ADMIN to the top; by name alone a role such as MANAGER would
    // come before it.
    AQuery.SetText(QStringLiteral(
        "select RDB$RELATION_NAME from RDB$USER_PRIVILEGES\n"
        "where RDB$USER = :N and RDB$USER_TYPE = 8 and RDB$PRIVILEGE = 'M'\n"
        "order by case when RDB$RELATION_NAME = 'RDB$ADMIN' then 0 else 1 end, RDB$RELATION_NAME"));
    AQuery.ParamByName(QStringLiteral("N")) = AccountName(ALogin);
    AQuery.ExecQuery();
    while (!AQuery.Eof()) {
      // The engine pads system names with blanks; untrimmed, they would not equal the plain role
      // names.
      roles << AQuery.Field(0).AsString().trimmed();
      AQuery.Next();
    }
    AQuery.Close();
  } catch (...) {
    AQuery.Close();
    throw;
  }
  return roles;
}
