/*
 * Builds the main window, owns the database object and moves the program between its logged-out
 * and logged-in states. The first show queues miLoginClick, which logs out, looks for a
 * configuration and runs the log-in dialog; on success InitMainForm makes the list of child
 * windows and fills the menus. LogOut takes these layers down again, windows first and connection
 * last. The code here reaches the database through the global DB, which points at the object held
 * in FDB, and InitedMainForm tells which state the window is in.
 */
#include "mainform.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <unistd.h>

#include "aboutbox.h"
#include "backupmenu.h"
#include "buildconfig.h"
#include "clientini.h"
#include "desksettings.h"
#include "dialogs.h"
#include "firststart.h"
#include "guardslot.h"
#include "loginform.h"
#include "mdi.h"
#include "tdb.h"
#include "termsignal.h"
#include "tobj.h"
#include "upgradeform.h"
#include "winusers.h"
#include "people.h"
#include <QSettings>

TMainForm::TMainForm(QWidget* AParent) : QMainWindow(AParent) {
  setWindowTitle(AppTitle());
  DeskSettings::RestoreMainWindow(this);
  MdiArea = new QMdiArea(this);
  MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(MdiArea);
  sb = new QLabel(this);
  statusBar()->addWidget(sb, 1);

  miFile = menuBar()->addMenu(QStringLiteral("Файл"));
  miLogin = miFile->addAction(QStringLiteral("Авторизация"));
  miExit = miFile->addAction(QStringLiteral("Выход"));
  miData = menuBar()->addMenu(QStringLiteral("Данные"));
  miSetup = menuBar()->addMenu(QStringLiteral("Настройки"));
  miConf = miSetup->addAction(QStringLiteral("Конфигуратор"));
  miUsers = miSetup->addAction(QStringLiteral("Пользователи и права"));
  miPassword = miSetup->addAction(QStringLiteral("Сменить пароль"));
  miDevMode = miSetup->addAction(QStringLiteral("Режим разработчика"));
  miDevMode->setCheckable(true);
  miDevMode->setVisible(false);
  miShowDebMsg = miSetup->addAction(QStringLiteral("Выводить отладочные сообщения"));
  miShowDebMsg->setCheckable(true);
  miShowDebMsg->setVisible(false);
  // Five entries are there by now, so mid(5) picks out just those AddBackupActions adds, however
  // many they are, and they join the administrators' entries.
  const int beforeBackup = int(miSetup->actions().size());
  AddBackupActions(miSetup, this, [this] { miLoginClick(); });
  miAdminOnly = {miConf, miUsers};
  miAdminOnly += miSetup->actions().mid(beforeBackup);
  miWindows = menuBar()->addMenu(QStringLiteral("Окна"));
  // Filled each time it opens, so the menu follows the child windows without being told of their
  // changes.
  connect(miWindows, &QMenu::aboutToShow, this, GuardSlot([this] { FillWindowsMenu(); }));
  miHelp = menuBar()->addMenu(QStringLiteral("Справка"));
  miHomePage = miHelp->addAction(QStringLiteral("Домашняя страница"));
  miAbout = miHelp->addAction(QStringLiteral("О программе"));

  connect(miLogin, &QAction::triggered, this, GuardSlot([this] { miLoginClick(); }));
  connect(miExit, &QAction::triggered, this, GuardSlot([this] { close(); }));
  connect(miConf, &QAction::triggered, this, GuardSlot([this] { miConfClick(); }));
  connect(miUsers, &QAction::triggered, this, GuardSlot([this] { miUsersClick(); }));
  connect(miPassword, &QAction::triggered, this, GuardSlot([this] { miPasswordClick(); }));
  connect(miDevMode, &QAction::triggered, this, GuardSlot([this] { miDevModeClick(); }));
  connect(miShowDebMsg, &QAction::triggered, this, GuardSlot([this] { miShowDebMsgClick(); }));
  connect(miHomePage, &QAction::triggered, this, GuardSlot([this] { miHomePageClick(); }));
  connect(miAbout, &QAction::triggered, this, GuardSlot([this] { ShowAbout(this); }));

  // FormCreate
  InstallUiHooks();
  FDB = std::make_unique<TDB>();
  // FDB owns the object and DB is a plain pointer to it, which LogOut and the menu handlers use.
  DB = FDB.get();
  // Starts logged out: of the top menus only "Файл" and "Справка" stay visible.
  DeinitMainForm();
}

TMainForm::~TMainForm() {
  // LogOut works through DB, so it comes before the pointer is cleared; the pointer is cleared
  // before the object is freed, so that it never points at a dead one.
  LogOut();
  DB = nullptr;
  FDB.reset();
}

void TMainForm::showEvent(QShowEvent* AEvent) {
  QMainWindow::showEvent(AEvent);
  // A window gets a show event each time it is shown again, but only the first one opens the
  // log-in.
  if (FShownOnce) return;
  FShownOnce = true;
  // The log-in dialog opens over the window once it is on the screen.
  QTimer::singleShot(0, this, GuardSlot([this] { miLoginClick(); }));
}

void TMainForm::moveEvent(QMoveEvent* AEvent) {
  QMainWindow::moveEvent(AEvent);
  // The window system tells the frame it draws only after the window is
  // shown: then a place kept from a larger screen is brought wholly inside,
  // the title bar included.
  if (FFramedFitDone || frameGeometry() == geometry()) return;
  // Set before the fit, which may move the window and so bring on this handler again.
  FFramedFitDone = true;
  DeskSettings::FitToScreen(this);
}

void TMainForm::closeEvent(QCloseEvent* AEvent) {
  DeskSettings::SaveMainWindow(this);
  // A failing log-out is reported, and the window still closes.
  Guard([this] { LogOut(); });
  AEvent->accept();
}

void TMainForm::LogOut() {
  // The layers go from the top down: child windows and menus, then the loaded model, then the
  // connection. Each has its own flag, so a log-in that got only part of the way is undone as far
  // as it went, and a second call does nothing.
  if (InitedMainForm) DeinitMainForm();
  if (DB->Inited) DB->Deinit();
  if (DB->Connected) DB->Disconnect();
}

bool TMainForm::FirstStart() {
  // A file already named and present is kept; the usual places are searched only without one, and
  // the user is asked only when the search fails too.
  if (!ClientIniExists(DB->IniFileName)) DB->IniFileName = FindClientIni(ClientIniPlaces());
  if (ClientIniExists(DB->IniFileName)) return true;
  TFirstStartForm dlg(this, UserClientIni(), UserDataDir());
  // The dialog is shown before exec so that it can be placed; with the modality set first, the
  // main window is blocked from that moment on.
  dlg.setWindowModality(Qt::ApplicationModal);
  dlg.show();
  PlaceFormOver(this, &dlg);
  if (dlg.exec() != QDialog::Accepted) return false;
  DB->IniFileName = dlg.IniFile();
  return true;
}

void TMainForm::miLoginClick() {
  // The present session ends before the dialog opens, so cancelling the dialog leaves the window
  // logged out.
  LogOut();
  // With no configuration anywhere the person first chooses a database;
  // declining it leaves the defaults of a missing client.ini.
  FirstStart();
  TLoginForm dlg(this);
  // Placed once shown, when its frame and the main window's place are known.
  dlg.setWindowModality(Qt::ApplicationModal);
  dlg.show();
  PlaceFormOver(this, &dlg);
  if (dlg.exec() == mrOk) InitMainForm();
}

void TMainForm::InitMainForm() {
  // The client library took the termination signals when it attached.
  TakeTermSignals();
  // Made before the menus are filled, as their entries open windows through it.
  MDIList = new TMDIList(MdiArea);
  miData->menuAction()->setVisible(true);
  FillDataMenu();
  ApplyRights();
  // Counts the visible entries, so it has to follow ApplyRights, which hides some of them.
  ShowSetupIfFilled();
  miWindows->menuAction()->setVisible(true);
  sb->setText(QStringLiteral("Пользователь: ") + DB->CurrentUserName);
  InitedMainForm = true;
  // Messages and reminders wait for the event loop, so they come after the log-in dialog has gone
  // and this method has finished.
  QTimer::singleShot(0, this, GuardSlot([this] {
                       // The user may have logged out before the queued call runs, and then there
                       // are no rights to ask about.
                       if (!InitedMainForm) return;
                       TellSharedAccount();
                       if (DB->Rights.Admin()) RemindOfBackup(this);
                     }));
}

void TMainForm::DeinitMainForm() {
  // Deleting a null pointer does nothing, so a call without a session is harmless.
  delete MDIList;
  MDIList = nullptr;
  miData->menuAction()->setVisible(false);
  // The entries hold plain pointers to objects of the model, so they go before LogOut lets the
  // model go.
  miData->clear();
  miSetup->menuAction()->setVisible(false);
  miWindows->menuAction()->setVisible(false);
  sb->clear();
  InitedMainForm = false;
}

void TMainForm::FillDataMenu() {
  // Called again after each change of mode or objects, so the old entries are dropped first.
  miData->clear();
  for (TObj* obj : *DB->ObjList) {
    // Objects marked as meta are listed in developer mode only.
    if (obj->Meta() && !DevMode) continue;
    if (!DB->Rights.CanRead(obj->Table())) continue;  // the engine would refuse it
    QString capt = obj->Capt2();
    if (obj->Ref()) capt += QStringLiteral(" (Спр.)");
    QAction* item = miData->addAction(capt);
    // The pointer is captured by value, since the loop variable is gone by the time of the click,
    // while MDIList is read at the click itself.
    connect(item, &QAction::triggered, this, GuardSlot([obj] { MDIList->Show(mtObj, obj); }));
  }
}

void TMainForm::ShowSetupIfFilled() {
  bool filled = false;
  // An action's visibility is its own setting, not whether the menu is open, so this works on a
  // closed menu. One visible entry is enough to keep "Настройки" in the menu bar.
  for (QAction* a : miSetup->actions()) filled = filled || a->isVisible();
  miSetup->menuAction()->setVisible(filled);
}

void TMainForm::FillWindowsMenu() {
  miWindows->clear();
  const QList<QMdiSubWindow*> children = MdiArea->subWindowList();
  QAction* cascade = miWindows->addAction(QStringLiteral("Каскадом"));
  QAction* tile = miWindows->addAction(QStringLiteral("Мозаикой"));
  QAction* closeAll = miWindows->addAction(QStringLiteral("Закрыть все"));
  // With no child windows the three commands stay in the menu, greyed out.
  for (QAction* a : {cascade, tile, closeAll}) a->setEnabled(!children.isEmpty());
  connect(cascade, &QAction::triggered, MdiArea, &QMdiArea::cascadeSubWindows);
  connect(tile, &QAction::triggered, MdiArea, [this] { DeskSettings::TileChildren(MdiArea); });
  connect(closeAll, &QAction::triggered, MdiArea, &QMdiArea::closeAllSubWindows);
  if (children.isEmpty()) return;
  miWindows->addSeparator();
  int n = 0;
  for (QMdiSubWindow* child : children) {
    ++n;
    QString text = child->windowTitle();
    // A single ampersand would mark a shortcut letter, so it is doubled: "A & B" becomes "A && B"
    // and is shown as typed.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The first nine windows get a digit as their shortcut: the second, titled "Report", becomes
    // "&2 Report". From the tenth on there is no digit.
    if (n < 10) text = QStringLiteral("&%1 %2").arg(n).arg(text);
    QAction* item = miWindows->addAction(text);
    item->setCheckable(true);
    item->setChecked(child == MdiArea->activeSubWindow());
    // The window may be closed while its entry still exists; QPointer then turns null and the
    // click does nothing.
    connect(item, &QAction::triggered, MdiArea, [this, child = QPointer<QMdiSubWindow>(child)] {
      if (!child) return;
      // A minimized window is opened first, so that the chosen one is shown and not merely marked
      // active.
      if (child->isMinimized()) child->showNormal();
      MdiArea->setActiveSubWindow(child);
    });
  }
}

void TMainForm::Terminate() {
  // With no dialog or popup open the ordinary way works: close() runs closeEvent, which saves the
  // window's place and logs out, and quit ends the event loop.
  if (!QApplication::activeModalWidget() && !QApplication::activePopupWidget()) {
    close();
    QApplication::quit();
    return;
  }
  // A dialog runs its own loop over the windows it works on: nothing is
  // stored, the changing transaction is rolled back with the connection and
  // the process ends without unwinding those loops.
  DeskSettings::SaveMainWindow(this);
  try {
    if (DB->Connected) DB->Disconnect();
  } catch (...) {
    // The process ends either way; the engine drops what is left.
  }
  // _exit skips the flushing of the C streams, so buffered output is written out here.
  std::fflush(nullptr);
  ::_exit(0);
}

void TMainForm::miDevModeClick() {
  // The data menu is rebuilt at once, so meta objects appear or vanish without a new log-in.
  DevMode = miDevMode->isChecked();
  FillDataMenu();
}

void TMainForm::miConfClick() {
  TMDI* conf = MDIList->Show(mtConfig, nullptr);
  // Objects changed in the configurator show up in the data menu straight away.
  conf->OnObjChangeData = [this] { FillDataMenu(); };
}

void TMainForm::ApplyRights() {
  for (QAction* a : miAdminOnly) a->setVisible(DB->Rights.Admin());
}

void TMainForm::TellSharedAccount() {
  // Only an administrator can act on this message, so other users are not shown it.
  if (!DB->SharedAccount() || !DB->Rights.Admin()) return;
  QSettings desk(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tervalon"), QStringLiteral("tervalon"));
  // A database name can hold slashes, which QSettings takes for group separators. The URL-safe
  // Base64 form has none, so each database gets one flat key of its own.
  const QString key = QStringLiteral("SharedAccountTold/") +
                      QString::fromLatin1(DB->IBDB()->DatabaseName.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
  if (desk.value(key).toBool()) return;
  // Noted before the message opens, so it counts as told however the dialog ends.
  desk.setValue(key, true);
  MsgDlg(QStringLiteral("Все рабочие места открывают эту базу данных под одной учётной записью сервера, указанной в "
                        "client.ini (user_name, password): сервер не знает, кто работает, и права пользователей не "
                        "действуют. Чтобы каждый входил под своей учётной записью, уберите user_name и password из "
                        "client.ini на рабочих местах и заведите пользователей в \"Настройки\" → \"Пользователи и "
                        "права\"."),
         mtWarning, {mbOK}, this);
}

void TMainForm::miUsersClick() {
  TWinUsers form(this, IsServerPath(DB->IBDB()->DatabaseName));
  form.show();
  PlaceFormOver(this, &form);
  form.exec();
  // Rights changed take effect at the next log-in, this one's too.
}

void TMainForm::miPasswordClick() {
  const QString pas = AskNewPassword(this, QStringLiteral("Сменить пароль"));
  // An empty answer leaves the password as it was.
  if (pas.isEmpty()) return;
  // If this throws, the account details kept for further connections stay as they were, matching
  // the unchanged password.
  TPeople::SetOwnPassword(IsServerPath(DB->IBDB()->DatabaseName), pas);
  // The connections opened beside this one (totals, export) use it.
  if (DB->EngineLogin()) DB->SetLoginAccount(DB->LoginName(), pas);
  MsgDlg(QStringLiteral("Пароль изменён."), mtInformation, {mbOK}, this);
}

void TMainForm::miShowDebMsgClick() { ShowDebMsg = miShowDebMsg->isChecked(); }

void TMainForm::miHomePageClick() {
  // A false answer means that the desktop could not open the address; the error then reaches the
  // user through GuardSlot.
  if (!QDesktopServices::openUrl(QUrl(QStringLiteral(TERVALON_HOME_PAGE))))
    RaiseErrFmt(QStringLiteral("Не удалось открыть адрес \"%s\" в браузере."), {QStringLiteral(TERVALON_HOME_PAGE)});
}

QString TMainForm::StatusText() const { return sb->text(); }
