/*
 * Drives the backup and restore dialogs with real clicks and keys over one shared connection.
 * initTestCase opens it and points the global DB at it, and the dialogs, built without a database
 * argument, work through that global. A click starts a job and returns while it runs, so the tests
 * poll Running() before they look at results. Slot order matters: the first test expects a copy
 * that has no recorded backup yet, and the last one changes client.ini.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "backupform.h"
#include "backuptest.h"
#include "dbinfo.h"
#include "dialogs.h"
#include "restoreform.h"
#include "tdb.h"
#include "testdb.h"

using namespace backuptest;

// The backup and restore dialogs on real widgets, over a logged-in copy of
// the demo database: the copy with its lines, verification and the kept
// time; "Отмена" while it runs; a restore that switches client.ini.
class TestBackupForm : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void backupShowsLinesVerifiesAndKeepsItsTime();
  void cancelWhileRunningLeavesNoFile();
  void restoreSwitchesClientIni();

 private:
  // Declared before FMain, so it is destroyed after the connection made from it.
  std::unique_ptr<TTestDb> FDb;
  // Owns the connection; DB is only a plain pointer to it.
  std::unique_ptr<TDB> FMain;
  QTemporaryDir FDir;
};

void TestBackupForm::initTestCase() {
  InstallUiHooks();
  FDb = TTestDb::FromTemplate();
  FMain = FDb->MakeDB();
  DB = FMain.get();
  DB->Connect();
}

// The global is cleared before its object is destroyed, so DB is not left dangling.
void TestBackupForm::cleanupTestCase() {
  DB->Disconnect();
  DB = nullptr;
  FMain.reset();
}

void TestBackupForm::backupShowsLinesVerifiesAndKeepsItsTime() {
  TBackupForm form(nullptr);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  // Holds only while this database has no recorded backup, hence before the backup below.
  QCOMPARE(form.lbLast->text(), QStringLiteral("ещё не делалась"));
  QVERIFY(form.leFile->text().endsWith(QStringLiteral(".fbk")));
  QVERIFY(form.cbVerify->isChecked());
  const QString file = FDir.filePath(QStringLiteral("copy.fbk"));
  // Selected first, so the typed path replaces the proposed name instead of joining it.
  form.leFile->selectAll();
  QTest::keyClicks(form.leFile, file);
  form.seDays->setValue(3);
  QTest::mouseClick(form.btStart, Qt::LeftButton);
  QVERIFY(form.Running());
  QCOMPARE(form.btCancel->text(), QStringLiteral("Отмена"));
  QTRY_VERIFY_WITH_TIMEOUT(!form.Running(), 120000);
  QVERIFY(form.Succeeded);
  QVERIFY(form.Result.Verified);
  QVERIFY(form.mmLog->toPlainText().contains(QStringLiteral("writing data for table DEAL")));
  QVERIFY(form.lbStage->text().contains(QStringLiteral("Резервная копия сохранена")));
  QVERIFY(form.lbStage->text().contains(QStringLiteral("Копия проверена")));
  QCOMPARE(form.pb->value(), form.pb->maximum());
  QVERIFY(form.lbLast->text() != QStringLiteral("ещё не делалась"));
  QCOMPARE(form.btCancel->text(), QStringLiteral("Закрыть"));
  QVERIFY(QFile::exists(file));
  // Read back from the database, not from the form: the 3 set in the spin box must have been
  // stored.
  const TDbInfo info = TDbInfo::Read(DB->IBDB(), DB->IBTRS());
  QCOMPARE(info.BackupDays, 3);
  QVERIFY(info.LastBackup.isValid());
  // Esc closes the dialog once the job has ended.
  QTest::keyClick(&form, Qt::Key_Escape);
  QVERIFY(!form.isVisible());
}

void TestBackupForm::cancelWhileRunningLeavesNoFile() {
  QTemporaryDir dir;
  TBackupForm form(nullptr);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  form.leFile->setText(dir.filePath(QStringLiteral("copy.fbk")));
  // No wait between this click and Esc: the job must still be running when the key arrives, since
  // Esc on an ended job closes the dialog.
  QTest::mouseClick(form.btStart, Qt::LeftButton);
  // Esc while it runs asks the engine to stop; the dialog stays.
  QTest::keyClick(&form, Qt::Key_Escape);
  QVERIFY(form.isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!form.Running(), 60000);
  QVERIFY(!form.Succeeded);
  QVERIFY(form.lbStage->text().contains(QStringLiteral("отменено")));
  // Compares the whole folder, so a partial file under some other name fails the test too.
  QCOMPARE(Files(dir.path()), QStringList());
}

void TestBackupForm::restoreSwitchesClientIni() {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("copy.fbk"));
  TBackupJob job;
  job.Db = TDbTarget{FDb->Path(), Params()};
  job.File = file;
  job.Verify = false;
  // Called directly, without a form; it returns with the file written, ready for the restore.
  BackupDatabase(job);
  TRestoreForm form(nullptr);
  QString asked;
  // Answers yes in place of a person and keeps the question, which must name the new file.
  form.AskSwitch = [&](const QString& AText) {
    asked = AText;
    return true;
  };
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  // The open database itself is refused as a target.
  form.leFile->setText(file);
  form.leTarget->setText(FDb->Path());
  QStringList errors;
  UiHooks().ShowError = [&](const QString& AText, QObject*) { errors << AText; };
  QTest::mouseClick(form.btStart, Qt::LeftButton);
  // Checked without waiting: the refusal comes within the click, before a job starts.
  QCOMPARE(errors.size(), 1);
  QVERIFY(errors[0].contains(QStringLiteral("Восстановление делается только в новый файл")));
  const QString target = dir.filePath(QStringLiteral("restored.fdb"));
  form.leTarget->setText(target);
  QTest::mouseClick(form.btStart, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!form.Running(), 120000);
  QVERIFY(form.Succeeded);
  QVERIFY(asked.contains(target));
  QVERIFY(form.Switched);
  QFile ini(DB->IniFileName);
  QVERIFY(ini.open(QIODevice::ReadOnly));
  QVERIFY(QString::fromUtf8(ini.readAll()).contains(QStringLiteral("DataBaseName=") + target));
  // The switch left client.ini pointing at the restored file, so it is written again for the test
  // database.
  FDb->WriteIni();
}

QTEST_MAIN(TestBackupForm)
#include "tst_backupform.moc"
