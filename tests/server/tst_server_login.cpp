/*
 * Creates a small Firebird database over a localhost connection, with one user and a stored
 * credential, then logs in to it through TDB objects that read their connection settings from
 * client.ini. The password and connection string set in initTestCase are shared by the later
 * steps: each test rewrites client.ini before it connects, and cleanupTestCase drops the database.
 * Two passwords are in play: the server's, which Connect uses, and the person's own, which Login
 * takes.
 */
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "credentials.h"
#include "ibsql.h"
#include "tdb.h"
#include "testdb.h"

// Log-in through the Firebird server on loopback, as an office with several
// desks runs the program.
class TestServerLogin : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void loginThroughServer();
  void wrongServerPasswordIsNamed();

 private:
  QString FPassword;
  QString FConnStr;
  QTemporaryDir FDir;
  void WriteIni(const QString& APassword) const;
};

void TestServerLogin::initTestCase() {
  FPassword = TTestDb::ServerPassword();
  QVERIFY2(!FPassword.isEmpty(), "no SYSDBA password: set TERVALON_TEST_SERVER_PASSWORD");
  // The server runs as its own user: the folder must be open to it.
  QVERIFY(QFile::setPermissions(FDir.path(), QFileDevice::Permissions(0x7777)));
  // The localhost prefix sends the client through the server, so it is the server process that
  // creates office.fdb in the temporary folder.
  FConnStr = QStringLiteral("localhost:") + FDir.filePath(QStringLiteral("office.fdb"));

  TIBDatabase db;
  db.DatabaseName = FConnStr;
  db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("password=") + FPassword
            << QStringLiteral("lc_ctype=UTF8");
  db.CreateDatabase();
  TIBTransaction tr(&db);
  tr.Params << QStringLiteral("write") << QStringLiteral("concurrency");
  TIBSQL q(&db, &tr);
  QStringList ddl{QStringLiteral("create table USR (USR_ID integer not null primary key, "
                                 "USR_LOGIN varchar(50) not null, USR_NAME varchar(100))")};
  ddl << CredentialTableDDL();
  // One transaction per statement: Firebird lets data statements use a new table only after its
  // creation is committed, and the insert below needs USR.
  for (const QString& s : ddl) {
    tr.StartTransaction();
    q.SetText(s);
    q.ExecQuery();
    tr.Commit();
  }
  tr.StartTransaction();
  q.SetText(QStringLiteral("insert into USR values (1, 'office', 'Офис-менеджер')"));
  q.ExecQuery();
  WriteCredential(q, 1, QStringLiteral("пароль"));
  tr.Commit();
}

void TestServerLogin::cleanupTestCase() {
  TIBDatabase db;
  db.DatabaseName = FConnStr;
  db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("password=") + FPassword;
  // A database can be dropped only through an open connection to it.
  db.Open();
  db.DropDatabase();
}

void TestServerLogin::WriteIni(const QString& APassword) const {
  QFile f(FDir.filePath(QStringLiteral("client.ini")));
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(QStringLiteral("[DataBase]\nDataBaseName=%1\nuser_name=SYSDBA\npassword=%2\n").arg(FConnStr, APassword).toUtf8());
}

void TestServerLogin::loginThroughServer() {
  WriteIni(FPassword);
  TDB desk1, desk2;
  desk1.IniFileName = desk2.IniFileName = FDir.filePath(QStringLiteral("client.ini"));
  desk1.Connect();
  desk2.Connect();  // two desks share the database through the server
  desk1.Login(QStringLiteral("office"), QStringLiteral("пароль"));
  QCOMPARE(desk1.CurrentUserName, QStringLiteral("Офис-менеджер"));
  // Differs from the stored password only in the case of its first letter, so a comparison that
  // ignored case would let it in.
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, desk2.Login(QStringLiteral("office"), QStringLiteral("Пароль")));
  desk1.Disconnect();
  desk2.Disconnect();
}

void TestServerLogin::wrongServerPasswordIsNamed() {
  WriteIni(FPassword + QStringLiteral("x"));
  TDB db;
  db.IniFileName = FDir.filePath(QStringLiteral("client.ini"));
  try {
    db.Connect();
    QFAIL("connected with a wrong server password");
  } catch (const EIBError& e) {
    QCOMPARE(e.Message(), QStringLiteral("Сервер базы данных не принял имя пользователя или пароль подключения "
                                         "(user_name и password в client.ini)."));
    // The Russian message replaces the engine's words for the reader, while EngineText must still
    // carry them.
    QVERIFY2(e.EngineText.contains(QStringLiteral("password")), qPrintable(e.EngineText));
  }
  QVERIFY(!db.Connected);
}

QTEST_GUILESS_MAIN(TestServerLogin)
#include "tst_server_login.moc"
