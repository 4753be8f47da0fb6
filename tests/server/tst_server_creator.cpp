#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "creator.h"
#include "creatorrun.h"
#include "ibsql.h"
#include "tdb.h"
#include "testdb.h"

// The database creator making a database on the Firebird server: a run
// stopped half-way leaves a database with the unfinished mark, which the next
// run drops; a database without the mark is never touched.
class TestServerCreator : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void unfinishedIsDroppedWholeIsKept();

 private:
  // The creator on the server: exit code and all it printed.
  std::pair<int, QString> Create(const QStringList& AMore = {});
  QString Mark();
  QProcessEnvironment Env() const;
  QString FPassword;
  QString FConnStr;
  QTemporaryDir FDir;
};

void TestServerCreator::initTestCase() {
  FPassword = TTestDb::ServerPassword();
  QVERIFY2(!FPassword.isEmpty(), "no SYSDBA password: set TERVALON_TEST_SERVER_PASSWORD");
  // The server runs as its own user: the folder must be open to it.
  QVERIFY(QFile::setPermissions(FDir.path(), QFileDevice::Permissions(0x7777)));
  FConnStr = QStringLiteral("localhost:") + FDir.filePath(QStringLiteral("made.fdb"));
}

void TestServerCreator::cleanupTestCase() {
  try {
    TIBDatabase db;
    db.DatabaseName = FConnStr;
    db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("password=") + FPassword;
    db.Open();
    db.DropDatabase();
  } catch (...) {
  }
}

// The server password goes through the environment, never the command line.
QProcessEnvironment TestServerCreator::Env() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ISC_PASSWORD"), FPassword);
  env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  return env;
}

std::pair<int, QString> TestServerCreator::Create(const QStringList& AMore) {
  QProcess p;
  p.setProcessEnvironment(Env());
  p.start(QStringLiteral(TERVALON_INITDB),
          QStringList{FConnStr, QStringLiteral("--description"), QStringLiteral(TERVALON_DESCRIPTION_DIR)} + AMore);
  if (!p.waitForFinished(300000)) return {-1, QStringLiteral("no end")};
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// The database's comment: the unfinished mark, or empty.
QString TestServerCreator::Mark() {
  TIBDatabase db;
  db.DatabaseName = FConnStr;
  db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("password=") + FPassword
            << QStringLiteral("lc_ctype=UTF8");
  db.Open();
  TIBTransaction tr(&db);
  tr.Params << QStringLiteral("read") << QStringLiteral("read_committed");
  TIBSQL q(&db, &tr);
  tr.StartTransaction();
  q.SetText(QStringLiteral("select coalesce(RDB$DESCRIPTION, '') from RDB$DATABASE"));
  q.ExecQuery();
  const QString mark = q.Field(0).AsString();
  q.Close();
  tr.Commit();
  db.Close();
  return mark;
}

void TestServerCreator::unfinishedIsDroppedWholeIsKept() {
  // Stopped while it builds the tables: the database stays, marked.
  QString output;
  QVERIFY2(KillCreatorAtStep(QStringLiteral(TERVALON_INITDB),
                             {FConnStr, QStringLiteral("--description"), QStringLiteral(TERVALON_DESCRIPTION_DIR)},
                             QStringLiteral("Таблицы"), &output, Env()),
           qPrintable(output));
  QCOMPARE(Mark(), TDB::IncompleteMark());

  // The next run drops it, saying so, and makes the database.
  const auto [code, text] = Create();
  QVERIFY2(code == 0, qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("Удаляется остаток прерванного создания \"%1\"").arg(FConnStr)), qPrintable(text));
  QCOMPARE(Mark(), QString());

  // A whole database is refused and stays as it was.
  const auto [code2, text2] = Create();
  QVERIFY(code2 != 0);
  QVERIFY2(text2.contains(QStringLiteral("База данных \"%1\" уже существует").arg(FConnStr)), qPrintable(text2));
  QVERIFY(!text2.contains(QStringLiteral("Удаляется")));
  QCOMPARE(Mark(), QString());
  SelfCheck(FConnStr, {"user_name=SYSDBA", "password=" + FPassword, "lc_ctype=UTF8"}, QStringLiteral("telmar"),
            QStringLiteral("telmar"));
}

QTEST_GUILESS_MAIN(TestServerCreator)
#include "tst_server_creator.moc"
