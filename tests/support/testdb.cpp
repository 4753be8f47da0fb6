/*
 * Makes throwaway Firebird databases in a temporary folder, either from SQL statements or as a
 * copy of the ready template, and writes a client.ini that names the file. Exec and AddUser work
 * on connections of their own, apart from the TDB that MakeDB hands to a test. The folder vanishes
 * with the object, which must therefore outlive a TDB made from it.
 */
#include "testdb.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "credentials.h"
#include "ibsql.h"
#include "tdb.h"

TTestDb::TTestDb(const QStringList& AStatements, const QString& AFileName) {
  FPath = FDir.filePath(AFileName);
  TIBDatabase db;
  db.DatabaseName = FPath;
  db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
  db.CreateDatabase();
  // Exec opens the file anew, so the creating connection is closed first.
  db.Close();
  Exec(AStatements);
  WriteIni();
}

TTestDb::TTestDb(TCopyTag, const QString& ASource, const QString& AFileName) {
  FPath = FDir.filePath(AFileName);
  if (!QFile::exists(ASource)) qFatal("the template database %s is missing: run the test initdb_template first", qPrintable(ASource));
  if (!QFile::copy(ASource, FPath)) qFatal("cannot copy the template database");
  // QFile::copy carries the template's permissions over; the copy must be writable even if the
  // template is not.
  QFile::setPermissions(FPath, QFile::ReadOwner | QFile::WriteOwner);
  WriteIni();
}

std::unique_ptr<TTestDb> TTestDb::FromTemplate(const QString& AFileName) {
  // make_unique cannot reach the private constructor.
  return std::unique_ptr<TTestDb>(new TTestDb(TCopyTag{}, TemplatePath(), AFileName));
}

QString TTestDb::TemplatePath() { return QStringLiteral(TERVALON_TEMPLATE_DB); }

TTestDb::~TTestDb() = default;

QString TTestDb::IniPath() const { return FDir.filePath(QStringLiteral("client.ini")); }

void TTestDb::WriteIni(const QStringList& ALines) const {
  QFile f(IniPath());
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write client.ini");
  QStringList lines{QStringLiteral("[DataBase]")};
  // Given lines replace the default one, so a caller that passes some has to name the database
  // among them if the test needs it.
  lines << (ALines.isEmpty() ? QStringList{QStringLiteral("DataBaseName=") + FPath} : ALines);
  f.write(lines.join('\n').toUtf8() + '\n');
}

std::unique_ptr<TDB> TTestDb::MakeDB() const {
  auto db = std::make_unique<TDB>();
  db->IniFileName = IniPath();
  return db;
}

void TTestDb::Exec(const QStringList& AStatements) const {
  if (AStatements.isEmpty()) return;
  TIBDatabase db;
  db.DatabaseName = FPath;
  db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
  db.Open();
  TIBTransaction tr(&db);
  tr.Params << QStringLiteral("write") << QStringLiteral("concurrency") << QStringLiteral("wait");
  TIBSQL q(&db, &tr);
  for (const QString& s : AStatements) {
    // Firebird lets later statements use a new table only after the commit, so a "create table"
    // and the insert that follows it need separate transactions.
    tr.StartTransaction();
    q.SetText(s);
    q.ExecQuery();
    q.Close();
    tr.Commit();
  }
}

QStringList TTestDb::UserTables() {
  // Log-in names as the database creator declares them: compared without
  // case, unique.
  QStringList s{QStringLiteral("create table USR (USR_ID integer not null primary key, "
                               "USR_LOGIN varchar(50) character set UTF8 not null collate UNICODE_CI, "
                               "USR_NAME varchar(100) character set UTF8 collate UNICODE_CI, "
                               "constraint UQ_USR_LOGIN unique (USR_LOGIN))")};
  s << CredentialTableDDL();
  return s;
}

void TTestDb::AddUser(int AId, const QString& ALogin, const QString& AName, const QString& APassword) const {
  TIBDatabase db;
  db.DatabaseName = FPath;
  db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
  db.Open();
  TIBTransaction tr(&db);
  tr.Params << QStringLiteral("write") << QStringLiteral("concurrency");
  TIBSQL q(&db, &tr);
  tr.StartTransaction();
  q.SetText(QStringLiteral("insert into USR (USR_ID, USR_LOGIN, USR_NAME) values (:ID, :LOGIN, :NAME)"));
  q.ParamByName(QStringLiteral("ID")) = AId;
  q.ParamByName(QStringLiteral("LOGIN")) = ALogin;
  q.ParamByName(QStringLiteral("NAME")) = AName;
  q.ExecQuery();
  // A null password adds the user without a credential; an empty one that is not null still writes
  // it. Both writes share one transaction, so they are committed together.
  if (!APassword.isNull()) WriteCredential(q, AId, APassword);
  tr.Commit();
}

QString TTestDb::ServerPassword() {
  // A variable that is set wins even when empty; the file is then not read.
  if (qEnvironmentVariableIsSet("TERVALON_TEST_SERVER_PASSWORD"))
    return qEnvironmentVariable("TERVALON_TEST_SERVER_PASSWORD");
  QFile f(QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  // Multiline mode lets the entry stand on any line, and the quotes are optional:
  // ISC_PASSWORD="abc" and ISC_PASSWORD=abc both give abc.
  const QRegularExpression re(QStringLiteral("^ISC_PASSWORD=\"?([^\"\\n]*)\"?"), QRegularExpression::MultilineOption);
  const auto m = re.match(QString::fromUtf8(f.readAll()));
  return m.hasMatch() ? m.captured(1) : QString();
}
