/*
 * Drives the backup and restore jobs against real database files and checks both their results and
 * the files they leave behind. The first slot makes one good backup from the template database,
 * which the refusal, cancel and kill tests then use as input, so it must stay unmodified. Each
 * test works in its own temporary directory, and its listing shows whether leftovers remain.
 * Refusals are judged by the text of the raised exception, cancelling by a flag set from the job's
 * line callback, and killing by running the separate tool as a process. The last test covers the
 * switch of the client's ini file to another database.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "backuptest.h"
#include "dbbackup.h"
#include "dbinfo.h"
#include "errors.h"
#include "testdb.h"

using namespace backuptest;

// Backups and restores of the embedded engine through the service manager:
// a copy restores with the same rows, bad files and targets are refused in
// Russian, and a job cancelled or killed leaves no file under a finished
// name.
class TestBackup : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void backupVerifiesAndRestoresTheSameRows();
  void restoreRefuses_data();
  void restoreRefuses();
  void backupOfAnotherProgramIsRefused();
  void cancelLeavesNoFile_data();
  void cancelLeavesNoFile();
  void killNeverLeavesAFinishedName_data();
  void killNeverLeavesAFinishedName();
  void switchClientIni_data();
  void switchClientIni();

 private:
  std::unique_ptr<TTestDb> FDb;
  QString FBackup;  // a good backup of the template, made once
  QTemporaryDir FDir;
};

// Qt Test runs this slot before the others and skips them if it fails, so they can count on FDb
// and FBackup.
void TestBackup::initTestCase() {
  FDb = TTestDb::FromTemplate();
  FBackup = FDir.filePath(QStringLiteral("good.fbk"));
  TBackupJob job;
  job.Db = TDbTarget{FDb->Path(), Params()};
  job.File = FBackup;
  job.Verify = false;
  BackupDatabase(job);
  QVERIFY(QFile::exists(FBackup));
}

void TestBackup::backupVerifiesAndRestoresTheSameRows() {
  QTemporaryDir dir;
  QStringList lines, stages;
  TBackupJob job;
  job.Db = TDbTarget{FDb->Path(), Params()};
  job.File = dir.filePath(QStringLiteral("copy.fbk"));
  job.Lines = [&](const QString& s) { lines << s; };
  job.Stage = [&](const QString& s) { stages << s; };
  // The second taken off leaves room for a stored time with less precision. If the test starts at
  // 12:00:05.7, the bound is 12:00:04.7, and a stored 12:00:05.0 still passes.
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
  const TBackupResult r = BackupDatabase(job);
  // Verify is not set on this job, so this also pins down that verification is on by default.
  QVERIFY(r.VerifyRun);
  QVERIFY2(r.Verified, qPrintable(r.Report.join('\n')));
  QVERIFY(r.Report.first().startsWith(QStringLiteral("Копия проверена")));
  // The engine's own lines came one by one, and the steps were named.
  QVERIFY(lines.size() > 20);
  QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.contains("writing data for table DEALPROD"); }));
  // An exact count: a step added to or removed from the job has to be followed here.
  QCOMPARE(stages.size(), 3);
  // Nothing but the copy is left beside it.
  QCOMPARE(Files(dir.path()), QStringList{QStringLiteral("copy.fbk")});
  // The time of the backup is kept in the database.
  {
    // The block closes this connection before the restore starts. The transaction is declared
    // after the database it points to, so it is destroyed first.
    TIBDatabase d;
    d.DatabaseName = FDb->Path();
    d.Params = Params();
    d.Open();
    TIBTransaction t(&d);
    t.StartTransaction();
    const TDbInfo info = TDbInfo::Read(&d, &t);
    t.Commit();
    QVERIFY(info.LastBackup >= before);
    QVERIFY(info.LastBackup <= QDateTime::currentDateTimeUtc());
  }
  // Restored into a new file: every described table has the same rows.
  TRestoreJob rj;
  rj.File = job.File;
  rj.Target = TDbTarget{dir.filePath(QStringLiteral("restored.fdb")), Params()};
  rj.ProgramVersion = DescriptionVersion(QStringLiteral(TERVALON_DESCRIPTION_DIR));
  RestoreDatabase(rj);
  const TTableCounts live = CountDescribedRows(job.Db), restored = CountDescribedRows(rj.Target);
  // Guards the comparison below, which two empty results would pass as well.
  QVERIFY(live.size() > 30);
  QVERIFY(live == restored);
  // Equal row counts do not prove equal contents, so one table is compared value by value.
  QCOMPARE(TableRows(rj.Target.Name, QStringLiteral("DEALPROD")), TableRows(FDb->Path(), QStringLiteral("DEALPROD")));
  // Files sorts by name, so the expected list has to be in that order. It also shows that no
  // working file of the restore remains.
  QCOMPARE(Files(dir.path()), (QStringList{QStringLiteral("copy.fbk"), QStringLiteral("restored.fdb")}));
}

// Each row is one run of restoreRefuses: what the input file holds, whether the target is already
// there, and a part of the message expected.
void TestBackup::restoreRefuses_data() {
  QTest::addColumn<QString>("content");  // "good", "garbage", "half", "empty", "missing"
  QTest::addColumn<bool>("targetExists");
  QTest::addColumn<QString>("message");
  const QString notBackup = QStringLiteral("не является резервной копией базы данных или повреждён");
  QTest::newRow("garbage") << "garbage" << false << notBackup;
  QTest::newRow("cut in half") << "half" << false << notBackup;
  QTest::newRow("empty file") << "empty" << false << notBackup;
  QTest::newRow("no such file") << "missing" << false << QStringLiteral("не найден");
  QTest::newRow("target exists") << "good" << true << QStringLiteral("уже существует. Восстановление делается только в новый файл");
}

void TestBackup::restoreRefuses() {
  QFETCH(QString, content);
  QFETCH(bool, targetExists);
  QFETCH(QString, message);
  QTemporaryDir dir;
  QString file = dir.filePath(QStringLiteral("in.fbk"));
  QFile good(FBackup);
  QVERIFY(good.open(QIODevice::ReadOnly));
  const QByteArray bytes = good.readAll();
  // The shared backup is used in place, so that the existing target is the only reason left for a
  // refusal.
  if (content == QLatin1String("good")) file = FBackup;
  // For "missing" nothing is created, and the path points to no file. For "empty" the file is
  // opened for writing but gets no bytes, which leaves it with length zero.
  if (content != QLatin1String("missing") && content != QLatin1String("good")) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    if (content == QLatin1String("garbage")) {
      QByteArray junk(200000, '\0');
      // A fixed formula gives the same bytes in each run: 13 for i = 0, then (7919 + 13) % 251 =
      // 151 for i = 1.
      for (int i = 0; i < junk.size(); ++i) junk[i] = char((i * 7919 + 13) % 251);
      f.write(junk);
    }
    if (content == QLatin1String("half")) f.write(bytes.left(bytes.size() / 2));
  }
  const QString target = dir.filePath(QStringLiteral("new.fdb"));
  if (targetExists) {
    QFile t(target);
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.write("keep me");
  }
  TRestoreJob job;
  job.File = file;
  job.Target = TDbTarget{target, Params()};
  QString text;
  try {
    RestoreDatabase(job);
  } catch (...) {
    // If the restore raises nothing, text stays empty and the check for the message fails, so an
    // accepted bad file is noticed too.
    text = ExceptionText(std::current_exception());
  }
  QVERIFY2(text.contains(message), qPrintable(text));
  // Nothing new is left behind, and an existing file is untouched.
  QCOMPARE(QFile::exists(target), targetExists);
  // The restore's working file has a name of its own, derived from the target, so it has to be
  // looked for separately.
  QVERIFY(!QFile::exists(RestoreWorkName(target)));
  if (targetExists) {
    QFile t(target);
    QVERIFY(t.open(QIODevice::ReadOnly));
    QCOMPARE(t.readAll(), QByteArray("keep me"));
  }
}

void TestBackup::backupOfAnotherProgramIsRefused() {
  TTestDb other({QStringLiteral("create table GOODS (ID integer not null primary key, NAME varchar(20))"),
                 QStringLiteral("insert into GOODS values (1, 'a')")});
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("other.fbk"));
  // Calls the service directly instead of BackupDatabase. The result is a proper backup of the
  // engine, which leaves its foreign tables as the ground for refusal.
  ServiceBackup(TServiceLogin{}, other.Path(), file, nullptr, nullptr);
  TRestoreJob job;
  job.File = file;
  job.Target = TDbTarget{dir.filePath(QStringLiteral("new.fdb")), Params()};
  QString text;
  try {
    RestoreDatabase(job);
  } catch (...) {
    text = ExceptionText(std::current_exception());
  }
  QVERIFY2(text.contains(QStringLiteral("резервная копия базы данных другой программы")), qPrintable(text));
  QCOMPARE(Files(dir.path()), QStringList{QStringLiteral("other.fbk")});

  // A copy of a database newer than the program is refused the same way.
  TRestoreJob newer;
  newer.File = FBackup;
  newer.Target = TDbTarget{dir.filePath(QStringLiteral("newer.fdb")), Params()};
  // Lower than the version of the description in the template, so the good backup counts as coming
  // from a newer program.
  newer.ProgramVersion = 1;
  // Without this the message of the first refusal would still be there if the second restore
  // raised nothing.
  text.clear();
  try {
    RestoreDatabase(newer);
  } catch (...) {
    text = ExceptionText(std::current_exception());
  }
  QVERIFY2(text.contains(QStringLiteral("более новой версии")), qPrintable(text));
  QVERIFY(!QFile::exists(newer.Target.Name));
}

void TestBackup::cancelLeavesNoFile_data() {
  QTest::addColumn<QString>("at");
  QTest::newRow("during the backup") << "writing data for table";
  // Verification restores the copy, so the engine's restoring lines also turn up in a backup job.
  QTest::newRow("during the verification") << "restoring data for table";
  QTest::newRow("during a restore") << "restore";
}

void TestBackup::cancelLeavesNoFile() {
  QFETCH(QString, at);
  QTemporaryDir dir;
  std::atomic<bool> cancel{false};
  bool aborted = false;
  auto lines = [&](const QString& s) {
    // For the first two rows, at is a text to wait for. "restore" names the kind of job instead,
    // and there the first line reported sets the flag.
    if (s.contains(at) || at == QLatin1String("restore")) cancel = true;
  };
  try {
    if (at == QLatin1String("restore")) {
      TRestoreJob job;
      job.File = FBackup;
      job.Target = TDbTarget{dir.filePath(QStringLiteral("new.fdb")), Params()};
      job.Lines = lines;
      job.Cancel = &cancel;
      RestoreDatabase(job);
    } else {
      TBackupJob job;
      job.Db = TDbTarget{FDb->Path(), Params()};
      job.File = dir.filePath(QStringLiteral("copy.fbk"));
      job.Lines = lines;
      job.Cancel = &cancel;
      BackupDatabase(job);
    }
  } catch (const EAbort&) {
    // Only EAbort counts as a cancel. Another exception leaves the test and fails it, and a job
    // that finishes regardless leaves aborted false.
    aborted = true;
  }
  QVERIFY(aborted);
  QCOMPARE(Files(dir.path()), QStringList());
  // The engine has let the database go: it backs up again at once.
  TBackupJob again;
  again.Db = TDbTarget{FDb->Path(), Params()};
  again.File = dir.filePath(QStringLiteral("again.fbk"));
  again.Verify = false;
  BackupDatabase(again);
  QVERIFY(QFile::exists(again.File));
}

// The texts must match what the tool prints, both the engine's lines and the program's own Russian
// ones. If one is reworded, KillAt never finds it and the row fails.
void TestBackup::killNeverLeavesAFinishedName_data() {
  QTest::addColumn<QString>("mode");
  QTest::addColumn<QString>("at");
  QTest::newRow("backup: the engine's first lines") << "backup" << "gbak:readied database";
  QTest::newRow("backup: writing a table") << "backup" << "writing data for table DEALPROD";
  QTest::newRow("backup: verification restore") << "backup" << "Проверка копии: восстановление";
  QTest::newRow("backup: counting") << "backup" << "Проверка копии: сравнение";
  QTest::newRow("restore: start") << "restore" << "Восстановление из копии";
  QTest::newRow("restore: a table") << "restore" << "gbak:restoring data for table DEALPROD";
  QTest::newRow("restore: the check") << "restore" << "Проверка восстановленной";
}

void TestBackup::killNeverLeavesAFinishedName() {
  QFETCH(QString, mode);
  QFETCH(QString, at);
  QTemporaryDir dir;
  // The killed process works on a copy, so FDb stays untouched and serves as the reference for the
  // comparison below.
  QFile::copy(FDb->Path(), dir.filePath(QStringLiteral("live.fdb")));
  const QString live = dir.filePath(QStringLiteral("live.fdb"));
  const QString file = dir.filePath(QStringLiteral("copy.fbk"));
  const QString target = dir.filePath(QStringLiteral("new.fdb"));
  QString out;
  const QStringList args = mode == QLatin1String("backup") ? QStringList{QStringLiteral("--backup"), live, file}
                                                            : QStringList{QStringLiteral("--restore"), FBackup, target};
  // False means that the tool ended before printing the text, in which case the collected output
  // is shown as the reason.
  QVERIFY2(KillAt(QStringLiteral(TERVALON_INITDB), args, at, &out), qPrintable(out));
  // No file under the finished name; what is left is named as unfinished.
  QVERIFY(!QFile::exists(file));
  QVERIFY(!QFile::exists(target));
  // The process had no chance to clean up after SIGKILL, so leftovers are allowed, but only with
  // an ending that marks them as unfinished.
  for (const QString& f : Files(dir.path()))
    QVERIFY2(f == QLatin1String("live.fdb") || f.endsWith(QLatin1String(".part")) || f.endsWith(QLatin1String(".verify.fdb")) ||
                 f.endsWith(QLatin1String(".restoring")),
             qPrintable(f));
  // The live database is as it was, and the same job succeeds after it.
  QCOMPARE(TableRows(live, QStringLiteral("DEAL")), TableRows(FDb->Path(), QStringLiteral("DEAL")));
  QProcess again;
  // The same arguments in the same directory: what the killed run left must not hinder a new one,
  // and the loop at the end checks that no .part or .restoring file outlives it.
  again.start(QStringLiteral(TERVALON_INITDB), args);
  QVERIFY(again.waitForFinished(120000));
  QVERIFY2(again.exitCode() == 0, again.readAllStandardError().constData());
  QVERIFY(QFile::exists(mode == QLatin1String("backup") ? file : target));
  for (const QString& f : Files(dir.path())) QVERIFY2(!f.endsWith(QLatin1String(".part")) && !f.endsWith(QLatin1String(".restoring")), qPrintable(f));
}

void TestBackup::switchClientIni_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("after");
  QTest::newRow("key replaced, others kept")
      << "[DataBase]\nDataBaseName=old.fdb\nuser_name=SYSDBA\n" << "[DataBase]\nDataBaseName=/n/new.fdb\nuser_name=SYSDBA\n";
  // The key in [Other] has the same name and must stay as it is, so the search has to stop at the
  // end of the section.
  QTest::newRow("key added to its section before the next")
      << "[DataBase]\nuser_name=U\n[Other]\nDataBaseName=x\n" << "[DataBase]\nuser_name=U\nDataBaseName=/n/new.fdb\n[Other]\nDataBaseName=x\n";
  QTest::newRow("section added") << "[Other]\na=b\n" << "[Other]\na=b\n[DataBase]\nDataBaseName=/n/new.fdb\n";
  QTest::newRow("no file") << QString() << "[DataBase]\nDataBaseName=/n/new.fdb\n";
  // Section and key are found regardless of case. The section line keeps its spelling, while the
  // key line is written anew, without the spaces around the equals sign.
  QTest::newRow("any case") << "[database]\ndatabasename = old\n" << "[database]\nDataBaseName=/n/new.fdb\n";
}

void TestBackup::switchClientIni() {
  QFETCH(QString, before);
  QFETCH(QString, after);
  QTemporaryDir dir;
  const QString ini = dir.filePath(QStringLiteral("sub/client.ini"));
  // A null QString stands for "no file". Even the directory sub is then missing, so
  // SwitchClientIni has to create it as well.
  if (!before.isNull()) {
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(before.toUtf8());
  }
  SwitchClientIni(ini, QStringLiteral("/n/new.fdb"));
  QFile f(ini);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromUtf8(f.readAll()), after);
}

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included here,
// after the declaration. The guiless main needs no display.
QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
