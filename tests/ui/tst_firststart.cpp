/*
 * Drives the first-start form with mouse and keys and checks what it leaves on disk: a
 * configuration file naming the chosen database after success, none after a cancel or an error.
 * Each test gets a new temporary folder and a form pointed into it, with errors collected in
 * FErrors instead of shown, so that no modal box stops the run. The tests cover an existing
 * database, a demo made by a separate program, that program failing or being cancelled, and a demo
 * that is already there.
 */
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "errors.h"
#include "firststart.h"
#include "installpaths.h"
#include "tdb.h"

namespace {

// A file that cannot be opened reads as empty, which never equals the text from IniFor, so a
// missing configuration fails the comparison.
QString ReadFile(const QString& AFile) {
  QFile f(AFile);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString IniFor(const QString& ADbName) { return QStringLiteral("[DataBase]\nDataBaseName=%1\n").arg(ADbName); }

}  // namespace

// The first-start choice on real widgets: the configuration file and the
// data folder lie in a temporary folder of each test.
class TestFirstStart : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void cancelWritesNothing();
  void existingDatabase_data();
  void existingDatabase();
  void demoIsCreatedThenLogsIn();
  void demoFailureWritesNothing_data();
  void demoFailureWritesNothing();
  void cancelWhileCreating();
  void demoMadeBeforeIsUsed();

 private:
  // The subfolders of both paths are not made beforehand, so a test can tell whether the form
  // created them.
  QString Ini() const { return FDir->filePath(QStringLiteral("config/tervalon/client.ini")); }
  QString Data() const { return FDir->filePath(QStringLiteral("data/tervalon")); }

  // Declared before the form, so it is destroyed after it; cleanup keeps the same order.
  std::unique_ptr<QTemporaryDir> FDir;
  std::unique_ptr<TFirstStartForm> FForm;
  QStringList FErrors;
};

void TestFirstStart::init() {
  InstallExceptionHandler();
  // One test object serves all the tests, so errors of the previous one would otherwise still be
  // here.
  FErrors.clear();
  UiHooks().ShowError = [this](const QString& AText, QObject*) { FErrors << AText; };
  FDir = std::make_unique<QTemporaryDir>();
  FForm = std::make_unique<TFirstStartForm>(nullptr, Ini(), Data());
  FForm->show();
  QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
}

void TestFirstStart::cleanup() {
  FForm.reset();
  FDir.reset();
}

void TestFirstStart::cancelWritesNothing() {
  QVERIFY(FForm->rbDemo->isChecked());
  QTest::keyClick(FForm.get(), Qt::Key_Escape);
  QCOMPARE(FForm->result(), int(QDialog::Rejected));
  QVERIFY(!QFile::exists(Ini()));
  QVERIFY(!QFile::exists(Data()));
  QVERIFY(!QFile::exists(FDir->filePath(QStringLiteral("config"))));
}

void TestFirstStart::existingDatabase_data() {
  QTest::addColumn<QString>("typed");    // %1: the temporary folder, which holds base.fdb
  QTest::addColumn<QString>("written");  // empty: refused, nothing written
  QTest::addColumn<QString>("error");
  QTest::newRow("a file") << "%1/base.fdb" << "%1/base.fdb" << QString();
  QTest::newRow("blanks around it") << "  %1/base.fdb  " << "%1/base.fdb" << QString();
  // Nothing is reachable under this name in the test: a server path has to be accepted without
  // looking for the file, unlike the local paths below.
  QTest::newRow("a server") << "srv:/var/db/base.fdb" << "srv:/var/db/base.fdb" << QString();
  QTest::newRow("a server and port") << "srv/3051:/var/db/base.fdb" << "srv/3051:/var/db/base.fdb" << QString();
  QTest::newRow("nothing typed") << "" << QString() << "Укажите базу данных: путь к файлу или сервер:/путь.";
  QTest::newRow("a missing file") << "%1/none.fdb" << QString()
                                  << "Файл базы данных \"%1/none.fdb\" не найден.";
  // The folder does exist, so the check must ask for a file and not just for an existing path.
  QTest::newRow("a folder") << "%1" << QString() << "Файл базы данных \"%1\" не найден.";
}

void TestFirstStart::existingDatabase() {
  QFETCH(QString, typed);
  QFETCH(QString, written);
  QFETCH(QString, error);
  {
    // An empty file is enough, as the form is expected to check that it exists and not what it
    // holds. The block closes it before the form looks.
    QFile db(FDir->filePath(QStringLiteral("base.fdb")));
    QVERIFY(db.open(QIODevice::WriteOnly));
  }
  QVERIFY(!FForm->leDbName->isEnabled());
  // Clicked near the left edge, on the button's mark: a radio button ignores clicks beyond its
  // mark and text, and the middle of a wide one may lie there.
  QTest::mouseClick(FForm->rbExisting, Qt::LeftButton, {}, QPoint(8, FForm->rbExisting->height() / 2));
  QVERIFY(FForm->rbExisting->isChecked());
  QVERIFY(FForm->leDbName->isEnabled());
  QTRY_VERIFY(FForm->leDbName->hasFocus());
  // The folder is known only now, so %1 is filled in here: "  %1/base.fdb  " is typed with its
  // blanks and must be written without them.
  QTest::keyClicks(FForm->leDbName, typed.arg(FDir->path()));
  QTest::keyClick(FForm->leDbName, Qt::Key_Return);
  if (written.isEmpty()) {
    QCOMPARE(FErrors, QStringList{error.arg(FDir->path())});
    QVERIFY(FForm->isVisible());
    QVERIFY(!QFile::exists(Ini()));
  } else {
    QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
    QCOMPARE(FForm->result(), int(QDialog::Accepted));
    QCOMPARE(ReadFile(Ini()), IniFor(written.arg(FDir->path())));
  }
  QVERIFY(!QFile::exists(Data()));
}

void TestFirstStart::demoIsCreatedThenLogsIn() {
  QVERIFY2(!FForm->InitDbProgram.isEmpty(), "tervalon-initdb is not built");
  QStringList steps;
  // The label is read whenever the bar's value changes. Setting the same value again emits
  // nothing, so steps counts movements of the bar.
  connect(FForm->pb, &QProgressBar::valueChanged, this, [&] { steps << FForm->lbStep->text(); });
  QTest::mouseClick(FForm->btOk, Qt::LeftButton);
  QVERIFY(FForm->Creating());
  QVERIFY(FForm->pb->isVisible());
  QVERIFY(!FForm->btOk->isEnabled());
  // Waits for either outcome, so an error ends the wait at once and not after the full three
  // minutes.
  QTRY_VERIFY_WITH_TIMEOUT(FForm->result() == QDialog::Accepted || !FErrors.isEmpty(), 180000);
  QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
  // The creator's steps were shown as they came.
  QVERIFY2(steps.size() >= 5, qPrintable(steps.join('\n')));
  QVERIFY(steps.join('\n').contains(QStringLiteral("Демо-данные")));
  QCOMPARE(ReadFile(Ini()), IniFor(FForm->DemoPath()));
  QCOMPARE(FForm->DemoPath(), Data() + QStringLiteral("/tervalon-demo.fdb"));
  // The program logs in with what was written.
  TDB db;
  db.IniFileName = FForm->IniFile();
  // The global must point at this connection while it is in use and is cleared below before db
  // goes out of scope.
  DB = &db;
  db.Connect();
  db.Init();
  db.Login(QStringLiteral("telmar"), QStringLiteral("telmar"));
  QVERIFY(!db.CurrentUserName.isEmpty());
  db.Deinit();
  db.Disconnect();
  DB = nullptr;
}

void TestFirstStart::demoFailureWritesNothing_data() {
  QTest::addColumn<QString>("program");
  QTest::addColumn<QString>("error");
  // This program starts and exits with a failure code, while the next row's cannot be started at
  // all; the two causes have different second lines under the same first one.
  QTest::newRow("the creator fails") << "/bin/false"
                                     << "Демонстрационная база данных не создана.\nПрограмма создания базы данных "
                                        "завершилась с ошибкой.";
  QTest::newRow("the creator is missing") << "/nonexistent/tervalon-initdb"
                                          << "Демонстрационная база данных не создана.\nНе удалось запустить "
                                             "программу \"/nonexistent/tervalon-initdb\".";
  QTest::newRow("no creator at all") << ""
                                     << "Не найдена программа создания базы данных tervalon-initdb. "
                                        "Демонстрационная база данных не создана.";
}

void TestFirstStart::demoFailureWritesNothing() {
  QFETCH(QString, program);
  QFETCH(QString, error);
  // Set after the form was built, so the form has to read it when the creation starts.
  FForm->InitDbProgram = program;
  QTest::keyClick(FForm.get(), Qt::Key_Return);
  QTRY_VERIFY(!FErrors.isEmpty());
  QCOMPARE(FErrors, QStringList{error});
  QVERIFY(!FForm->Creating());
  // After a failure the choice is open again, so the user can retry or pick an existing database.
  QVERIFY(FForm->btOk->isEnabled() && FForm->rbDemo->isEnabled());
  QVERIFY(FForm->isVisible());
  QVERIFY(!QFile::exists(Ini()));
  QVERIFY(!QFile::exists(FForm->DemoPath()));
}

void TestFirstStart::cancelWhileCreating() {
  QTest::mouseClick(FForm->btOk, Qt::LeftButton);
  QVERIFY(FForm->Creating());
  // Stopped in the middle of its work, once it reports building the tables.
  QTRY_VERIFY_WITH_TIMEOUT(FForm->lbStep->text().startsWith(QStringLiteral("Таблицы")), 120000);
  // Still running at this point, otherwise the click below would not test a cancel in mid-work.
  QVERIFY(FForm->Creating());
  QTest::mouseClick(FForm->btCancel, Qt::LeftButton);
  // Checked without waiting: by the time the click returns, the creation must have ended and no
  // database file may remain.
  QCOMPARE(FForm->result(), int(QDialog::Rejected));
  QVERIFY(!FForm->Creating());
  QVERIFY(!QFile::exists(Ini()));
  QVERIFY(!QFile::exists(FForm->DemoPath()));
}

void TestFirstStart::demoMadeBeforeIsUsed() {
  // The form from init was built while the data folder was missing; a new one is needed to find
  // the demo file made below.
  FForm.reset();
  QVERIFY(QDir().mkpath(Data()));
  {
    QFile demo(Data() + QStringLiteral("/tervalon-demo.fdb"));
    QVERIFY(demo.open(QIODevice::WriteOnly));
  }
  FForm = std::make_unique<TFirstStartForm>(nullptr, Ini(), Data());
  // If the form tried to create the demo anyway, this missing program would lead to an error
  // instead of acceptance.
  FForm->InitDbProgram = QStringLiteral("/nonexistent/tervalon-initdb");  // never run
  FForm->show();
  QVERIFY(FForm->rbDemo->text().contains(QStringLiteral("созданную ранее")));
  QTest::mouseClick(FForm->btOk, Qt::LeftButton);
  QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join('\n')));
  // Accepted within the click itself, with no wait, since there is nothing to create.
  QCOMPARE(FForm->result(), int(QDialog::Accepted));
  QCOMPARE(ReadFile(Ini()), IniFor(FForm->DemoPath()));
}

QTEST_MAIN(TestFirstStart)
#include "tst_firststart.moc"
