/*
 * Builds a demo database on the Firebird server once, then drives one main form against it, first
 * as a manager and then as an administrator. The form, the connection string and the run's stamp
 * are shared by the tests, which Qt Test runs in the order of their slots. Each test starts with
 * LogIn, which types into the real dialog. The administrator's test stands last, since its grant
 * stays in the shared database, and it ends by asking the engine itself what was granted. The
 * destructor removes the server accounts and the database.
 */
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTableWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "grants.h"
#include "ibsql.h"
#include "loginform.h"
#include "mainform.h"
#include "mdi.h"
#include "rightsfixture.h"
#include "tdb.h"
#include "testdb.h"
#include "../ui/modaltest.h"
#include "wintblmodel.h"
#include "wintreegrp.h"
#include "winusers.h"

// The program's windows as the people of a server database meet them: the
// manager's menus and buttons follow his role; the administrator's check
// mark in "Пользователи и права" becomes the engine's grant.
class TestServerRightsUi : public QObject {
  Q_OBJECT
 public:
  ~TestServerRightsUi() override;

 private slots:
  void initTestCase();
  void managerSeesWhatHisRoleMayDo();
  void managerReadsWhatHeMayNotChange();
  void administratorTicksARight();

 private:
  void LogIn(const QString& AWho);
  QStringList SysdbaParams() const {
    return {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + FPassword, QStringLiteral("lc_ctype=UTF8")};
  }
  // FStamp prefixes the log-in names of this run; an empty FConnStr tells the destructor that
  // there is no database to drop.
  QString FPassword, FStamp, FConnStr;
  QTemporaryDir FDir;
  std::unique_ptr<TMainForm> FForm;
};

void TestServerRightsUi::initTestCase() {
  FPassword = TTestDb::ServerPassword();
  QVERIFY2(!FPassword.isEmpty(), "no SYSDBA password: set TERVALON_TEST_SERVER_PASSWORD");
  // The server runs under its own account and creates office.fdb here, so the folder must be open
  // to others.
  QVERIFY(QFile::setPermissions(FDir.path(), QFileDevice::Permissions(0x7777)));
  // Accounts belong to the whole server, so their names must differ between runs: process 4321 and
  // the number 1234 give "u43211234", and the manager logs in as "u43211234_ivanov".
  FStamp = QStringLiteral("u%1%2").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->bounded(1000, 9999));
  QVERIFY(CopyDescriptionForRun(QStringLiteral(TERVALON_DESCRIPTION_DIR), FDir.filePath(QStringLiteral("desc")), FStamp));
  FConnStr = QStringLiteral("localhost:") + FDir.filePath(QStringLiteral("office.fdb"));
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The creator gets the password through its environment, which keeps it off the command line.
  env.insert(QStringLiteral("ISC_PASSWORD"), FPassword);
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral(TERVALON_INITDB),
          {FConnStr, QStringLiteral("--demo"), QStringLiteral("--description"), FDir.filePath(QStringLiteral("desc"))});
  QVERIFY(p.waitForFinished(600000));
  QVERIFY2(p.exitCode() == 0, p.readAll().constData());
  QFile ini(FDir.filePath(QStringLiteral("client.ini")));
  QVERIFY(ini.open(QIODevice::WriteOnly));
  ini.write(QStringLiteral("[DataBase]\nDataBaseName=%1\n").arg(FConnStr).toUtf8());
  ini.close();
  FForm = std::make_unique<TMainForm>();
  DB->IniFileName = ini.fileName();
}

TestServerRightsUi::~TestServerRightsUi() {
  // A failed test can leave its dialog open; it is dismissed before the form under it is
  // destroyed.
  if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dlg->reject();
  // Firebird does not drop a database that others are attached to, so the form goes first.
  FForm.reset();
  if (FConnStr.isEmpty()) return;
  try {
    TIBDatabase db;
    db.DatabaseName = FConnStr;
    db.Params = SysdbaParams();
    db.Open();
    TIBTransaction tr(&db);
    TIBSQL q(&db, &tr);
    // Accounts live in the server's security database and would outlast DropDatabase. One
    // transaction each lets the rest go on when an account was never made.
    for (const char* who : {"telmar", "ivanov", "petrova"}) {
      tr.StartTransaction();
      try {
        q.SetText(QStringLiteral("drop user %1_%2 using plugin Srp").arg(FStamp, QLatin1String(who)));
        q.ExecQuery();
        q.Close();
        tr.Commit();
      } catch (...) {
        tr.Rollback();
      }
    }
    db.DropDatabase();
  } catch (...) {
  }
}

// Through the log-in dialog, typed as a person does.
void TestServerRightsUi::LogIn(const QString& AWho) {
  bool done = false;
  // Queued before the form is shown, because a modal dialog runs its own event loop and holds up
  // the call that opened it; the typing has to happen inside that loop.
  QTimer::singleShot(0, this, [&] {
    std::function<void()> look = [&] {
      auto* dlg = qobject_cast<TLoginForm*>(QApplication::activeModalWidget());
      if (!dlg) {
        QTimer::singleShot(10, this, look);
        return;
      }
      dlg->leLogin->selectAll();
      QTest::keyClicks(dlg->leLogin, FStamp + QLatin1Char('_') + AWho);
      QTest::keyClick(dlg->leLogin, Qt::Key_Tab);
      QTest::keyClicks(dlg->lePass, AWho);
      QTest::keyClick(dlg->lePass, Qt::Key_Return);
      done = true;
    };
    look();
  });
  // The first log-in shows the form; later ones find it visible and change the user through the
  // menu.
  if (!FForm->isVisible())
    FForm->show();
  else
    FForm->miLogin->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(done && FForm->InitedMainForm, 20000);
}

void TestServerRightsUi::managerSeesWhatHisRoleMayDo() {
  LogIn(QStringLiteral("ivanov"));
  QVERIFY(!FForm->miConf->isVisible());
  QVERIFY(!FForm->miUsers->isVisible());
  QVERIFY(FForm->miPassword->isVisible());
  QStringList data;
  for (QAction* a : FForm->miData->actions()) data << a->text();
  QVERIFY(data.contains(QStringLiteral("Сделки")));
  QVERIFY(!data.contains(QStringLiteral("Части платежа")));  // his role may not read them
  for (QAction* a : FForm->miData->actions())
    if (a->text() == QStringLiteral("Сделки")) a->trigger();
  QTRY_VERIFY2(!FForm->MdiArea->subWindowList().isEmpty(), qPrintable(data.join(QLatin1Char(','))));
  QWidget* win = FForm->MdiArea->subWindowList().first();
  QStringList shown;
  // findChildren also returns hidden buttons, and a button the role forbids may merely be hidden.
  for (QToolButton* b : win->findChildren<QToolButton*>())
    if (b->isVisible()) shown << b->text();
  QVERIFY2(shown.contains(QStringLiteral("Добавить")), qPrintable(shown.join(QLatin1Char(','))));
  QVERIFY2(!shown.contains(QStringLiteral("Удалить")), qPrintable(shown.join(QLatin1Char(','))));
}

// Products and their groups, and the rates of currencies, are only read by
// a manager: no button adds, renames or deletes, rows are not dragged to
// another group, and the card opened by "Изменить" shows the record
// without letting it be changed.
void TestServerRightsUi::managerReadsWhatHeMayNotChange() {
  LogIn(QStringLiteral("ivanov"));
  // Returns null when no window is open afterwards, as value(0) of an empty list does, so the
  // result is verified before it is used.
  auto open = [&](const QString& AMenuText) -> QWidget* {
    for (QMdiSubWindow* w : FForm->MdiArea->subWindowList()) w->close();
    QStringList data;
    for (QAction* a : FForm->miData->actions()) {
      data << a->text();
      if (a->text() == AMenuText) a->trigger();
    }
    if (FForm->MdiArea->subWindowList().isEmpty()) qWarning("no %s in %s", qPrintable(AMenuText), qPrintable(data.join(',')));
    return FForm->MdiArea->subWindowList().value(0);
  };
  auto shown = [](QWidget* AWin, const QString& AText) {
    QList<QToolButton*> out;
    for (QToolButton* b : AWin->findChildren<QToolButton*>())
      if (b->isVisible() && b->text() == AText) out << b;
    return out;
  };
  QWidget* prods = open(QStringLiteral("Продукты (Спр.)"));
  QVERIFY(prods);
  QVERIFY(prods->findChild<TWinTreeGrpView*>());
  QVERIFY(!prods->findChild<TWinTblGrid*>()->dragEnabled());
  QVERIFY(shown(prods, QStringLiteral("Добавить")).isEmpty());
  QVERIFY(shown(prods, QStringLiteral("Удалить")).isEmpty());
  QCOMPARE(shown(prods, QStringLiteral("Изменить")).size(), 1);  // the grid's; the group tree has none

  QWidget* rates = open(QStringLiteral("Курсы валют"));
  QVERIFY(rates);
  auto* tbl = rates->findChild<TWinTblGrid*>();
  // Waits for a first row, since the card below needs a record to open.
  QTRY_VERIFY(tbl->model()->rowCount() > 0);
  QVERIFY(shown(rates, QStringLiteral("Добавить")).isEmpty());
  const QList<QToolButton*> edits = shown(rates, QStringLiteral("Изменить"));
  QCOMPARE(edits.size(), 1);
  tbl->setFocus();
  tbl->setCurrentIndex(tbl->model()->index(0, 0));
  int edited = 0, locked = 0;
  // Set up before the click that opens the card. Rejecting the card ends its modal loop without
  // storing.
  OnModal<QDialog>([&](QDialog* ACard) {
    for (QLineEdit* e : ACard->findChildren<QLineEdit*>()) {
      if (!e->isVisible()) continue;
      ++edited;
      if (e->isReadOnly() || !e->isEnabled()) ++locked;
    }
    ACard->reject();
  });
  QTest::mouseClick(edits.first(), Qt::LeftButton);
  // Without this check a card showing no editors would pass as 0 of 0; with five visible ones all
  // five must be locked.
  QTRY_VERIFY(edited > 0);
  QCOMPARE(locked, edited);
}

void TestServerRightsUi::administratorTicksARight() {
  LogIn(QStringLiteral("telmar"));
  QVERIFY(FForm->miConf->isVisible() && FForm->miUsers->isVisible());
  TWinUsers win(FForm.get(), true);
  win.show();
  QVERIFY(QTest::qWaitForWindowExposed(&win));
  win.Tabs->setCurrentIndex(1);
  const QList<QListWidgetItem*> roles = win.lbRoles->findItems(QStringLiteral("Менеджер"), Qt::MatchExactly);
  QCOMPARE(roles.size(), 1);
  win.lbRoles->setCurrentItem(roles.first());
  int row = -1;
  for (int r = 0; r < win.tvRights->rowCount(); ++r)
    if (win.tvRights->item(r, 0)->text() == QStringLiteral("Валюты")) row = r;
  QStringList objs;
  for (int r = 0; r < win.tvRights->rowCount(); ++r) objs << win.tvRights->item(r, 0)->text();
  QVERIFY2(row >= 0, qPrintable(objs.join(QLatin1Char(',')) + QStringLiteral(" role ") + win.lbRoles->currentItem()->text()));
  // The space key toggles, so a mark already set would be cleared instead.
  QCOMPARE(win.tvRights->item(row, 2)->checkState(), Qt::Unchecked);
  // The check mark of "Добавление", by the keyboard.
  win.tvRights->setFocus();
  win.tvRights->setCurrentCell(row, 2);
  QTest::keyClick(win.tvRights, Qt::Key_Space);
  QCOMPARE(win.tvRights->item(row, 2)->checkState(), Qt::Checked);
  // No save step comes in between, so the tick alone must have made the grant. The fresh
  // transaction keeps the answer from coming out of a snapshot older than the tick.
  auto q = DB->CreateIBSQLS();
  DB->IBTRS()->Commit();
  DB->IBTRS()->StartTransaction();
  const TObjRight engine = EngineRightsOf(*q, QStringLiteral("TRV_MANAGER"), QStringLiteral("CURR"));
  // Ticking one column must not bring changing or deleting with it.
  QVERIFY(engine.Read && engine.Add && !engine.Change && !engine.Delete);
  win.close();
}

QTEST_MAIN(TestServerRightsUi)
#include "tst_server_rightsui.moc"
