#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "backuptest.h"
#include "dbbackup.h"
#include "errors.h"
#include "testdb.h"

using namespace backuptest;

// A backup with its verification and a restore through the Firebird server
// on loopback: the engine there writes the files, in a folder it may use.
class TestServerBackup : public QObject {
  Q_OBJECT
 private slots:
  void backupVerifyRestoreThroughTheServer();
};

void TestServerBackup::backupVerifyRestoreThroughTheServer() {
  const QString password = TTestDb::ServerPassword();
  QVERIFY2(!password.isEmpty(), "no SYSDBA password: set TERVALON_TEST_SERVER_PASSWORD");
  QTemporaryDir dir;
  // The server runs as its own user: the folder and the file are its to use.
  QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
  const QString live = dir.filePath(QStringLiteral("live.fdb"));
  QVERIFY(QFile::copy(TTestDb::TemplatePath(), live));
  QFile::setPermissions(live, QFileDevice::Permissions(0x6666));
  const QStringList params{QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + password,
                           QStringLiteral("lc_ctype=UTF8")};
  TBackupJob job;
  job.Db = TDbTarget{QStringLiteral("127.0.0.1:") + live, params};
  job.File = dir.filePath(QStringLiteral("copy.fbk"));
  QStringList lines;
  job.Lines = [&](const QString& s) { lines << s; };
  const TBackupResult r = BackupDatabase(job);
  QVERIFY2(r.Verified, qPrintable(r.Report.join('\n')));
  QVERIFY(lines.size() > 20);
  QVERIFY(QFile::exists(job.File));
  QVERIFY(!QFile::exists(BackupWorkName(job.File)));
  QVERIFY(!QFile::exists(VerifyWorkName(job.File)));

  TRestoreJob rj;
  rj.File = job.File;
  rj.Target = TDbTarget{QStringLiteral("127.0.0.1:") + dir.filePath(QStringLiteral("restored.fdb")), params};
  RestoreDatabase(rj);
  QVERIFY(CountDescribedRows(job.Db) == CountDescribedRows(rj.Target));
  // A second restore to the same name is refused, in Russian.
  QString text;
  try {
    RestoreDatabase(rj);
  } catch (...) {
    text = ExceptionText(std::current_exception());
  }
  QVERIFY2(text.contains(QStringLiteral("уже существует")), qPrintable(text));
  // The server's databases go with the test's folder.
  for (const QString& name : {QStringLiteral("restored.fdb"), QStringLiteral("live.fdb")}) {
    TIBDatabase d;
    d.DatabaseName = QStringLiteral("127.0.0.1:") + dir.filePath(name);
    d.Params = params;
    d.Open();
    d.DropDatabase();
  }
}

QTEST_GUILESS_MAIN(TestServerBackup)
#include "tst_server_backup.moc"
