/*
 * Drives the main window and its log-in dialog as a person would, over a database made from a
 * template, and checks menus, child windows, remembered places and the end of the program. init()
 * gives each test a new window and empty settings, while the database serves the whole run. The
 * log-in dialog is modal, so a test first queues its action with OnLogin() and then shows the
 * window or triggers the menu item. The action copies what it sees into locals, which the test
 * compares afterwards. Tests that need a logged-in program call LogIn() and then wait for
 * InitedMainForm.
 */
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMessageBox>
#include <QRegularExpression>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "aboutbox.h"
#include "buildconfig.h"
#include "clientini.h"
#include "ibdatabase.h"
#include "modaltest.h"
#include "errors.h"
#include "firststart.h"
#include "loginform.h"
#include "mainform.h"
#include "mdi.h"
#include "mdiconfig.h"
#include "tdb.h"
#include "testdb.h"
#include "termsignal.h"
#include "tobj.h"
#include <csignal>

namespace {

// Builds the settings object in the caller's place, as QSettings cannot be copied. Each call makes
// a short-lived object; objects on the same file within one process see each other's changes at
// once.
QSettings DeskSettingsStore() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tervalon"),
                   QStringLiteral("tervalon"));
}

// Compares the whole text, with any "&" mnemonic and number prefix, so "&1 Сделки" is not found as
// "Сделки". Gives nullptr when no item matches.
QAction* MenuItem(QMenu* AMenu, const QString& AText) {
  for (QAction* a : AMenu->actions())
    if (a->text() == AText) return a;
  return nullptr;
}

}  // namespace

// The main window and the log-in on real widgets over a demo database.
class TestMainForm : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before the tests, while init() and cleanup() run around each of them.
  void initTestCase();
  void init();
  void cleanup();
  void startShowsLoginOverBareMenus();
  void firstStartComesBeforeLogin();
  void wrongPasswordKeepsDialogOpen();
  void loginFillsDataMenu();
  void newLoginClosesChildren();
  void sameObjectTwiceIsOneWindow();
  void dataWindowOpensWithKeysOnItsGrid();
  void titlesStarsAndPlaceOfLogin();
  void windowsMenuArrangesAndGoesToChildren();
  void placesAreKeptOnThisDesk();
  void placeFromLargerScreenComesInside();
  void aboutNamesVersionAndDatabase();
  void terminationSignalEndsLikeExit();

 private:
  // Runs AAct on the log-in dialog once it is shown.
  void OnLogin(std::function<void(TLoginForm*)> AAct);
  // Returns once the password has been entered and OK clicked, which is not yet a finished log-in:
  // callers wait for InitedMainForm themselves.
  void LogIn(const QString& APassword);
  QStringList VisibleMenus() const;

  // Made once in initTestCase() and shared by the tests, so what one test writes to the database
  // is there for the next.
  std::unique_ptr<TTestDb> FDb;
  std::unique_ptr<TMainForm> FForm;
  // Texts that reached the ShowError hook since init(), in the order they came.
  QStringList FErrors;
};

void TestMainForm::initTestCase() {
  // Window places go to a folder of the tests, never the person's own.
  QStandardPaths::setTestModeEnabled(true);
  FDb = TTestDb::FromTemplate();
}

void TestMainForm::init() {
  FErrors.clear();
  // Has to come before the form is made: the constructor already restores the main window's place,
  // and one left by an earlier test would change the size it starts with.
  DeskSettingsStore().clear();
  FForm = std::make_unique<TMainForm>();
  // Set after the form is made and before it is shown, since showing it starts the log-in that
  // needs this file.
  DB->IniFileName = FDb->IniPath();
  UiHooks().ShowError = [this](const QString& AText, QObject*) { FErrors << AText; };
}

// Qt Test calls this after a failed test too, so a dialog left open or developer mode left on does
// not reach the next test.
void TestMainForm::cleanup() {
  // A dialog still open at the end is closed with the window.
  if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dlg->reject();
  FForm.reset();
  DevMode = false;
}

// Must be called before the step that opens the dialog. The action is held by value, because this
// method returns before the timer fires.
void TestMainForm::OnLogin(std::function<void(TLoginForm*)> AAct) {
  QTimer::singleShot(0, this, [this, AAct] {
    // The active modal widget may be nothing yet, or another dialog such as the first-start form.
    // The cast then gives nullptr and a new zero timer tries again, until the log-in dialog is the
    // active one.
    auto* dlg = qobject_cast<TLoginForm*>(QApplication::activeModalWidget());
    if (!dlg) {
      OnLogin(AAct);
      return;
    }
    AAct(dlg);
  });
}

void TestMainForm::LogIn(const QString& APassword) {
  bool done = false;
  OnLogin([&](TLoginForm* dlg) {
    dlg->lePass->setText(APassword);
    dlg->btOk->click();
    done = true;
  });
  // Showing a hidden window starts the log-in by itself; a window already on screen needs the menu
  // item. Either way the action has been queued above.
  if (!FForm->isVisible()) {
    FForm->show();
  } else {
    FForm->miLogin->trigger();
  }
  // A failed wait leaves only this method, not the test that called it, which is another reason
  // for callers to check InitedMainForm.
  QTRY_VERIFY(done);
}

QStringList TestMainForm::VisibleMenus() const {
  QStringList r;
  // Hidden menus stay in the menu bar as actions, so the visible flag decides, not mere presence.
  for (QAction* a : FForm->menuBar()->actions())
    if (a->isVisible()) r << a->text();
  return r;
}

void TestMainForm::startShowsLoginOverBareMenus() {
  QString title, login;
  QStringList menus;
  QList<QWidget*> chain, expected;
  // The values are only collected here: a failed QCOMPARE inside a lambda would return from the
  // lambda and let the test run on.
  OnLogin([&](TLoginForm* dlg) {
    title = dlg->windowTitle();
    login = dlg->leLogin->text();
    menus = VisibleMenus();
    expected = {dlg->lePass, dlg->btOk, dlg->btCancel};
    // The focus chain also holds widgets that Tab does not reach, such as labels. They are passed
    // over until three that take Tab focus are found, which must be password, OK and Cancel in
    // that order.
    for (QWidget* w = dlg->leLogin->nextInFocusChain(); chain.size() < 3; w = w->nextInFocusChain())
      if (w->focusPolicy() & Qt::TabFocus) chain << w;
    dlg->btCancel->click();
  });
  FForm->show();
  QTRY_VERIFY(!title.isEmpty());
  QCOMPARE(title, QStringLiteral("Авторизация"));
  QCOMPARE(login, QStringLiteral("telmar"));
  QCOMPARE(chain, expected);
  QCOMPARE(menus, (QStringList{QStringLiteral("Файл"), QStringLiteral("Справка")}));
  // The menus are as bare after Cancel as they were behind the dialog.
  QCOMPARE(VisibleMenus(), (QStringList{QStringLiteral("Файл"), QStringLiteral("Справка")}));
  QVERIFY(!FForm->InitedMainForm);
  QCOMPARE(FForm->StatusText(), QString());
}

void TestMainForm::firstStartComesBeforeLogin() {
  // No client.ini anywhere: the one configured is gone, and the user's
  // (in the tests' own folder) is not written yet.
  QTemporaryDir dir;
  DB->IniFileName = dir.filePath(QStringLiteral("client.ini"));
  QFile::remove(UserClientIni());
  if (ClientIniExists(FindClientIni(ClientIniPlaces()))) QSKIP("a client.ini lies beside the tests or in /etc/tervalon");
  bool chosen = false;
  // A std::function, so that it can schedule itself again every 10 ms until the first-start form
  // is active. It captures the locals by reference and so must finish before the test returns;
  // LogIn() below waits long enough for that.
  std::function<void()> choose = [&] {
    auto* dlg = qobject_cast<TFirstStartForm*>(QApplication::activeModalWidget());
    if (!dlg) {
      QTimer::singleShot(10, this, choose);
      return;
    }
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Первый запуск"));
    QCOMPARE(dlg->IniFile(), UserClientIni());
    dlg->rbExisting->click();
    dlg->leDbName->setText(FDb->Path());
    dlg->btOk->click();
    chosen = true;
  };
  QTimer::singleShot(0, this, choose);
  // The log-in action is queued while the first-start form is still to come. OnLogin() keeps
  // polling past that form, so both dialogs are served in turn.
  LogIn(QStringLiteral("telmar"));
  QVERIFY(chosen);
  QTRY_VERIFY(FForm->InitedMainForm);
  QCOMPARE(DB->IniFileName, UserClientIni());
  // Proves that the form wrote the file, and takes it away so that later tests do not find it.
  QVERIFY(QFile::remove(UserClientIni()));
}

void TestMainForm::wrongPasswordKeepsDialogOpen() {
  // The starting values are the opposite of what is expected, and objects starts at -1, so a
  // callback that never filled them cannot pass.
  bool checked = false, stayedOpen = false, connected = true, inited = true, passSelected = false;
  int position = 0, maximum = 0, objects = -1;
  QString typed;
  QStringList errors;
  OnLogin([&](TLoginForm* dlg) {
    dlg->lePass->setText(QStringLiteral("не тот"));
    dlg->btOk->click();
    stayedOpen = dlg->isVisible();
    // Copied straight after the click, so it holds what the first attempt reported and nothing
    // from the second.
    errors = FErrors;
    position = dlg->pb->value();
    maximum = dlg->pb->maximum();
    connected = DB->Connected;
    inited = DB->Inited;
    objects = DB->ObjList->Count();
    // Another try with the right one: the wrong one is selected, so that
    // what is typed replaces it.
    passSelected = dlg->lePass->selectedText() == QStringLiteral("не тот");
    QTest::keyClicks(dlg->lePass, QStringLiteral("telmar"));
    typed = dlg->lePass->text();
    dlg->btOk->click();
    checked = true;
  });
  FForm->show();
  QTRY_VERIFY(checked);
  QVERIFY(stayedOpen);
  QCOMPARE(errors, QStringList{QStringLiteral("Неверный логин или пароль.")});
  // The whole load ran before the password was checked.
  QVERIFY(maximum > 1);
  // Integer arithmetic with one step of slack: a maximum of 100 gives 100 / 3 * 2 - 1 = 65, so the
  // bar must have reached at least 65.
  QVERIFY2(position >= maximum / 3 * 2 - 1, qPrintable(QStringLiteral("%1 of %2").arg(position).arg(maximum)));
  QVERIFY(!connected);
  QVERIFY(!inited);
  QCOMPARE(objects, 0);
  QVERIFY(passSelected);
  QCOMPARE(typed, QStringLiteral("telmar"));
  QTRY_VERIFY(FForm->InitedMainForm);
  QCOMPARE(FForm->StatusText(), QStringLiteral("Пользователь: ") + DB->CurrentUserName);
}

void TestMainForm::loginFillsDataMenu() {
  LogIn(QStringLiteral("telmar"));
  QTRY_VERIFY(FForm->InitedMainForm);
  // "Настройки" holds "Конфигуратор", which opens one configurator window.
  QCOMPARE(VisibleMenus(), (QStringList{QStringLiteral("Файл"), QStringLiteral("Данные"), QStringLiteral("Настройки"),
                                         QStringLiteral("Окна"), QStringLiteral("Справка")}));
  // Comes before the item is triggered, as the configurator window has to be registered to be
  // opened. The second trigger must find the first window again, hence a count of 1.
  RegisterConfigWindow();
  FForm->miConf->trigger();
  FForm->miConf->trigger();
  QCOMPARE(MDIList->Count(), 1);
  QCOMPARE(MDIList->Items(0)->Form()->windowTitle(), QStringLiteral("Конфигуратор"));
  QStringList expected;
  // Builds the expected texts from the object list in its own order, leaving out metadata objects
  // and marking references with " (Спр.)". The comparison therefore checks the order of the items
  // too.
  for (TObj* o : *DB->ObjList)
    if (!o->Meta()) expected << o->Capt2() + (o->Ref() ? QStringLiteral(" (Спр.)") : QString());
  QStringList items;
  for (QAction* a : FForm->miData->actions()) items << a->text();
  QCOMPARE(items, expected);
  // Fixed names besides the computed list: both sides above come from ObjList, so a wrong Meta()
  // or Ref() would change them alike.
  QVERIFY(items.contains(QStringLiteral("Продукты (Спр.)")));
  QVERIFY(!items.contains(QStringLiteral("Объекты")));
  QVERIFY(DB->CurrentUserName.size() > 0);
  QCOMPARE(FForm->StatusText(), QStringLiteral("Пользователь: ") + DB->CurrentUserName);

  // Developer mode lists the metadata objects too.
  DevMode = true;
  // The menu was filled at log-in, so a change of DevMode shows only after it is filled again.
  FForm->FillDataMenu();
  QCOMPARE(FForm->miData->actions().size(), DB->ObjList->Count());
}

void TestMainForm::newLoginClosesChildren() {
  LogIn(QStringLiteral("telmar"));
  QTRY_VERIFY(FForm->InitedMainForm);
  MDIList->Show(mtNone, nullptr);
  QCOMPARE(FForm->MdiArea->subWindowList().size(), 1);
  // Counted while the dialog is open, to show that the children are closed before it appears and
  // not after it ends. The -1 means the action has not run.
  int childrenAtDialog = -1;
  OnLogin([&](TLoginForm* dlg) {
    childrenAtDialog = FForm->MdiArea->subWindowList().size();
    dlg->btCancel->click();
  });
  FForm->miLogin->trigger();
  QTRY_COMPARE(childrenAtDialog, 0);
  QVERIFY(!FForm->InitedMainForm);
  QCOMPARE(VisibleMenus(), (QStringList{QStringLiteral("Файл"), QStringLiteral("Справка")}));
  QVERIFY(!DB->Connected);
}

void TestMainForm::sameObjectTwiceIsOneWindow() {
  LogIn(QStringLiteral("telmar"));
  QTRY_VERIFY(FForm->InitedMainForm);
  TMDI* first = MDIList->Show(mtNone, nullptr);
  // The same window type with another object is another window; type and object together decide
  // whether an open one is used again.
  TMDI* other = MDIList->Show(mtNone, DB->ObjList->Items(0));
  QCOMPARE(MDIList->Show(mtNone, nullptr), first);
  QCOMPARE(FForm->MdiArea->activeSubWindow(), first->Form());
  QCOMPARE(MDIList->Count(), 2);
  // A closed window leaves the list; choosing again makes a new one.
  other->Form()->close();
  QTRY_COMPARE(MDIList->Count(), 1);
  QVERIFY(MDIList->Show(mtNone, DB->ObjList->Items(0)) != nullptr);
  QCOMPARE(MDIList->Count(), 2);
}

void TestMainForm::dataWindowOpensWithKeysOnItsGrid() {
  LogIn(QStringLiteral("telmar"));
  QTRY_VERIFY(FForm->InitedMainForm);
  QAction* deals = nullptr;
  for (QAction* a : FForm->miData->actions())
    if (a->text() == QStringLiteral("Сделки")) deals = a;
  QVERIFY(deals);
  deals->trigger();
  QCOMPARE(MDIList->Count(), 1);
  QMdiSubWindow* child = MDIList->Items(0)->Form();
  QCOMPARE(child->windowTitle(), QStringLiteral("Сделки"));
  // Focus given to the child window passes to its table, so keys work without a click.
  QVERIFY(qobject_cast<QTableView*>(child->focusProxy()));
  // Chosen again: the same window.
  deals->trigger();
  QCOMPARE(MDIList->Count(), 1);
}

void TestMainForm::titlesStarsAndPlaceOfLogin() {
  QString title, stars;
  QPoint dialogCentre;
  OnLogin([&](TLoginForm* dlg) {
    title = dlg->windowTitle();
    QTest::keyClicks(dlg->lePass, QStringLiteral("secret"));
    // displayText() gives what the field shows, not what it holds: six letters typed, six stars
    // seen.
    stars = dlg->lePass->displayText();
    dialogCentre = dlg->frameGeometry().center();
    dlg->btCancel->click();
  });
  FForm->show();
  QTRY_VERIFY(!title.isEmpty());
  // Captions are the program's own, with nothing appended.
  QCOMPARE(title, QStringLiteral("Авторизация"));
  QCOMPARE(FForm->windowTitle(), QStringLiteral("Платформа Tervalon"));
  QCOMPARE(stars, QStringLiteral("******"));
  const QPoint d = dialogCentre - FForm->frameGeometry().center();
  // manhattanLength() is |x| + |y|, so an offset of (15, -20) counts 35 and passes, while (25, 20)
  // counts 45 and fails.
  QVERIFY2(d.manhattanLength() < 40, qPrintable(QStringLiteral("%1,%2").arg(d.x()).arg(d.y())));
  // The first time, the main window fills most of the screen's work area.
  const QRect area = FForm->screen()->availableGeometry();
  // Multiplied before it is divided: a work area 1366 wide needs 1366 * 3 / 4 = 1024 at least.
  QVERIFY(FForm->width() >= area.width() * 3 / 4);
  QVERIFY(FForm->height() >= area.height() * 3 / 4);
  QVERIFY(area.contains(FForm->geometry()));
}

void TestMainForm::windowsMenuArrangesAndGoesToChildren() {
  LogIn(QStringLiteral("telmar"));
  QTRY_VERIFY(FForm->InitedMainForm);
  // The menu is never opened here, so it is filled by hand before its items are read. Without
  // children there is nothing to tile, and the item is disabled.
  FForm->FillWindowsMenu();
  QVERIFY(!MenuItem(FForm->miWindows, QStringLiteral("Мозаикой"))->isEnabled());
  TMDI* deals = MDIList->Show(mtObj, DB->ObjList->GetObjByTable(QStringLiteral("DEAL")));
  TMDI* clients = MDIList->Show(mtObj, DB->ObjList->GetObjByTable(QStringLiteral("CLIENT")));
  // Each child lies wholly inside the work area.
  const QRect area(QPoint(0, 0), FForm->MdiArea->viewport()->size());
  for (TMDI* m : {deals, clients}) QVERIFY(area.contains(m->Form()->geometry()));

  FForm->FillWindowsMenu();
  QAction* dealsItem = MenuItem(FForm->miWindows, QStringLiteral("&1 Сделки"));
  // Items are numbered in the order the windows were opened, and the mark stands at the active
  // one, here the window shown last.
  QAction* clientsItem = MenuItem(FForm->miWindows, QStringLiteral("&2 ") + clients->Form()->windowTitle());
  QVERIFY(dealsItem && clientsItem);
  QVERIFY(!dealsItem->isChecked() && clientsItem->isChecked());
  dealsItem->trigger();
  QCOMPARE(FForm->MdiArea->activeSubWindow(), deals->Form());

  // Tiled: side by side or one above the other, each wholly inside.
  TMDI* products = MDIList->Show(mtObj, DB->ObjList->GetObjByTable(QStringLiteral("PROD")));
  MenuItem(FForm->miWindows, QStringLiteral("Мозаикой"))->trigger();
  QVERIFY(!deals->Form()->geometry().intersects(clients->Form()->geometry()));
  for (TMDI* m : {deals, clients, products})
    QVERIFY2(area.contains(m->Form()->geometry()),
             qPrintable(QStringLiteral("%1: %2,%3 %4x%5 in %6x%7")
                            .arg(m->Form()->windowTitle())
                            .arg(m->Form()->x())
                            .arg(m->Form()->y())
                            .arg(m->Form()->width())
                            .arg(m->Form()->height())
                            .arg(area.width())
                            .arg(area.height())));
  FForm->FillWindowsMenu();
  MenuItem(FForm->miWindows, QStringLiteral("Закрыть все"))->trigger();
  QTRY_COMPARE(MDIList->Count(), 0);
}

void TestMainForm::placesAreKeptOnThisDesk() {
  LogIn(QStringLiteral("telmar"));
  QTRY_VERIFY(FForm->InitedMainForm);
  TObj* deal = DB->ObjList->GetObjByTable(QStringLiteral("DEAL"));
  TMDI* m = MDIList->Show(mtObj, deal);
  const QRect place(20, 30, 500, 320);
  m->Form()->setGeometry(place);
  m->Form()->close();
  // Waits until the child has left the list, so that its place is kept before the main window
  // goes.
  QTRY_COMPARE(MDIList->Count(), 0);
  FForm->setGeometry(QRect(FForm->geometry().topLeft() + QPoint(10, 10), QSize(700, 500)));
  FForm->close();
  FForm.reset();

  // Another start on this desk: the main window and the data window come
  // back where they were left.
  FForm = std::make_unique<TMainForm>();
  DB->IniFileName = FDb->IniPath();
  // Checked before the log-in, as the main window has its old size as soon as it is made. The data
  // window's place can be checked only once there are objects to open.
  QCOMPARE(FForm->size(), QSize(700, 500));
  LogIn(QStringLiteral("telmar"));
  QTRY_VERIFY(FForm->InitedMainForm);
  // Looked up again, because the new log-in loads its own object list and the earlier pointer
  // belongs to the old one.
  m = MDIList->Show(mtObj, DB->ObjList->GetObjByTable(QStringLiteral("DEAL")));
  QCOMPARE(m->Form()->geometry(), place);
}

void TestMainForm::placeFromLargerScreenComesInside() {
  // Kept on a screen far larger than this one, partly beyond its edges.
  // Both the place this program keeps and the frame geometry kept by
  // earlier versions.
  const QRect far(QPoint(1500, 900), QSize(2400, 1400));
  for (const bool oldForm : {false, true}) {
    // Removing the group drops both "Place" and "Geometry", so each pass meets just the form it
    // writes itself.
    DeskSettingsStore().remove(QStringLiteral("MainWindow"));
    if (oldForm) {
      QMainWindow big;
      big.setGeometry(far);
      DeskSettingsStore().setValue(QStringLiteral("MainWindow/Geometry"), big.saveGeometry());
    } else {
      DeskSettingsStore().setValue(QStringLiteral("MainWindow/Place"), far);
    }
    FForm.reset();
    FForm = std::make_unique<TMainForm>();
    DB->IniFileName = FDb->IniPath();
    const QRect area = FForm->screen()->availableGeometry();
    // Uses the frame, so the title bar and borders must fit in the work area as well.
    QVERIFY2(area.contains(FForm->frameGeometry()),
             qPrintable(QStringLiteral("%1: %2,%3 %4x%5")
                            .arg(oldForm)
                            .arg(FForm->frameGeometry().x())
                            .arg(FForm->frameGeometry().y())
                            .arg(FForm->frameGeometry().width())
                            .arg(FForm->frameGeometry().height())));
  }
}

void TestMainForm::aboutNamesVersionAndDatabase() {
  QVERIFY(MenuItem(FForm->miHelp, QStringLiteral("О программе")));
  QVERIFY(AboutText().contains(QStringLiteral("База данных: не подключена")));
  LogIn(QStringLiteral("telmar"));
  QTRY_VERIFY(FForm->InitedMainForm);
  QString text, title;
  // Queued before the item is triggered: trigger() returns only after the box is closed, and the
  // texts can then be compared without waiting.
  OnModal<QMessageBox>([&](QMessageBox* ABox) {
    title = ABox->windowTitle();
    text = ABox->text();
    ABox->accept();
  });
  MenuItem(FForm->miHelp, QStringLiteral("О программе"))->trigger();
  QCOMPARE(title, QStringLiteral("О программе"));
  QVERIFY2(text.contains(QStringLiteral("Версия программы: ") + QStringLiteral(TERVALON_VERSION)), qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("База данных: ") + DB->IBDB()->DatabaseName), qPrintable(text));
  QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Версия базы данных: Firebird \\d+\\.\\d+.*ODS \\d+\\.\\d+"))),
           qPrintable(text));
  QVERIFY(FErrors.isEmpty());
}

void TestMainForm::terminationSignalEndsLikeExit() {
  WatchTermSignals([this] { FForm->Terminate(); });
  LogIn(QStringLiteral("telmar"));
  QTRY_VERIFY(FForm->InitedMainForm);
  MDIList->Show(mtObj, DB->ObjList->GetObjByTable(QStringLiteral("DEAL")));
  // The client library has attached and installed its own handlers by now;
  // the signal still reaches the program, which logs out and closes.
  std::raise(SIGTERM);
  QTRY_VERIFY(!FForm->isVisible());
  QVERIFY(!FForm->InitedMainForm);
  QVERIFY(!DB->Connected);
  // The data window was open when the signal came. Its place being stored shows that it was closed
  // in the usual way.
  QVERIFY(DeskSettingsStore().contains(QStringLiteral("Windows/Data_DEAL/Place")));
  // Takes the callback away, since it uses FForm, which cleanup() is about to destroy.
  WatchTermSignals(nullptr);
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
