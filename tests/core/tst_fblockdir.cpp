#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include "fblockdir.h"
#include "ibdatabase.h"
#include "testdb.h"

// The embedded engine's lock folder of the user's own: any account opens a
// database file, and two engines never open one file together.
class TestFbLockDir : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void engineUsesOwnFolder();
  void folderRules();
  void foreignFolderIsRefused();
  void secondEngineIsRefusedWithAdvice();
  void unreachableLockFolderSaysWhatToDo();

 private:
  // tervalon-passwd on ADb with the given FIREBIRD_LOCK: exit code and
  // standard error.
  std::pair<int, QString> SetPassword(const QString& ADb, const QString& ALock);
  QTemporaryDir FRuntime;
};

void TestFbLockDir::initTestCase() {
  // Before the engine starts in this process: no lock folder given, a
  // runtime folder of this account.
  qunsetenv("FIREBIRD_LOCK");
  QVERIFY(QFile::setPermissions(FRuntime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime.path()));
}

void TestFbLockDir::engineUsesOwnFolder() {
  TTestDb db({QStringLiteral("create table T (I integer)")});
  const QString lock = FRuntime.filePath(QStringLiteral("firebird"));
  QCOMPARE(qEnvironmentVariable("FIREBIRD_LOCK"), lock);
  QCOMPARE(UseOwnEmbeddedLockDir(), lock);
  QVERIFY(!QDir(lock).entryList(QDir::Files).isEmpty());  // the engine's own files
  struct stat st {};
  QCOMPARE(::stat(QFile::encodeName(lock).constData(), &st), 0);
  QCOMPARE(int(st.st_mode & 0777), 0700);
  QCOMPARE(st.st_uid, ::getuid());
}

void TestFbLockDir::folderRules() {
  QTemporaryDir tmp;
  const uint uid = ::getuid();
  const QString fallback = QStringLiteral("/var/tmp/firebird-lock-%1").arg(uid);
  QCOMPARE(OwnEmbeddedLockDir(tmp.path(), QStringLiteral("/var/tmp"), uid), tmp.filePath(QStringLiteral("firebird")));
  QCOMPARE(OwnEmbeddedLockDir(QString(), QStringLiteral("/var/tmp"), uid), fallback);
  QCOMPARE(OwnEmbeddedLockDir(QStringLiteral("relative/run"), QStringLiteral("/var/tmp"), uid), fallback);
  QCOMPARE(OwnEmbeddedLockDir(tmp.filePath(QStringLiteral("none")), QStringLiteral("/var/tmp"), uid), fallback);
  // A folder that is made private; one made again keeps being private.
  const QString mine = tmp.filePath(QStringLiteral("lock"));
  QVERIFY(QDir().mkdir(mine));
  QVERIFY(QFile::setPermissions(mine, QFileDevice::Permissions(0x7777)));
  QVERIFY(MakePrivateLockDir(mine));
  QCOMPARE(QFile::permissions(mine) & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());
  QVERIFY(MakePrivateLockDir(tmp.filePath(QStringLiteral("new"))));
  // A link is never taken for the folder, nor a file.
  QVERIFY(QFile::link(mine, tmp.filePath(QStringLiteral("link"))));
  QVERIFY(!MakePrivateLockDir(tmp.filePath(QStringLiteral("link"))));
  QFile file(tmp.filePath(QStringLiteral("file")));
  QVERIFY(file.open(QIODevice::WriteOnly));
  QVERIFY(!MakePrivateLockDir(file.fileName()));
}

void TestFbLockDir::foreignFolderIsRefused() {
  if (::getuid() != 0) QSKIP("only the superuser gives a folder to another account");
  QTemporaryDir tmp;
  const QString other = tmp.filePath(QStringLiteral("other"));
  QVERIFY(QDir().mkdir(other));
  QCOMPARE(::chown(QFile::encodeName(other).constData(), 65534, 65534), 0);
  QVERIFY(!MakePrivateLockDir(other));
  // Nor a runtime folder of another account.
  QCOMPARE(OwnEmbeddedLockDir(other, QStringLiteral("/var/tmp"), 0), QStringLiteral("/var/tmp/firebird-lock-0"));
}

std::pair<int, QString> TestFbLockDir::SetPassword(const QString& ADb, const QString& ALock) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("FIREBIRD_LOCK"), ALock);
  env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(TERVALON_PASSWD), {ADb, QStringLiteral("telmar")});
  p.write("новый\n");
  p.closeWriteChannel();
  if (!p.waitForFinished(120000)) return {-1, QStringLiteral("no end")};
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

void TestFbLockDir::secondEngineIsRefusedWithAdvice() {
  auto db = TTestDb::FromTemplate();
  TIBDatabase open;
  open.DatabaseName = db->Path();
  open.Params << QStringLiteral("user_name=SYSDBA");
  open.Open();
  // Another engine, with a lock folder of its own, while this one has the
  // file open.
  QTemporaryDir other;
  const auto [code, text] = SetPassword(db->Path(), other.path());
  QVERIFY2(code != 0, qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("Файл базы данных \"%1\" уже открыт другой программой").arg(db->Path())),
           qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("через сервер Firebird")), qPrintable(text));
  open.Close();
  // Once it is closed, the other engine opens it.
  const auto [code2, text2] = SetPassword(db->Path(), other.path());
  QVERIFY2(code2 == 0, qPrintable(text2));
}

void TestFbLockDir::unreachableLockFolderSaysWhatToDo() {
  auto db = TTestDb::FromTemplate();
  QTemporaryDir tmp;
  QFile file(tmp.filePath(QStringLiteral("file")));
  QVERIFY(file.open(QIODevice::WriteOnly));
  const QString lock = file.fileName() + QStringLiteral("/lock");  // under a file: never a folder
  const auto [code, text] = SetPassword(db->Path(), lock);
  QVERIFY2(code != 0, qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("папке блокировок \"%1\"").arg(lock)), qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("FIREBIRD_LOCK")), qPrintable(text));
  // The engine's own words stay below.
  QVERIFY2(text.contains(QStringLiteral("Сообщение Firebird:")), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestFbLockDir)
#include "tst_fblockdir.moc"
