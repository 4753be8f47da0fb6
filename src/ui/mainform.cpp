#include "mainform.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include "buildconfig.h"
#include "dialogs.h"
#include "guardslot.h"
#include "loginform.h"
#include "mdi.h"
#include "tdb.h"
#include "tobj.h"

TMainForm::TMainForm(QWidget* AParent) : QMainWindow(AParent) {
  setWindowTitle(QStringLiteral("Платформа Tervalon"));
  resize(426, 286);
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
  miDevMode = miSetup->addAction(QStringLiteral("Режим разработчика"));
  miDevMode->setCheckable(true);
  miDevMode->setVisible(false);
  miShowDebMsg = miSetup->addAction(QStringLiteral("Выводить отладочные сообщения"));
  miShowDebMsg->setCheckable(true);
  miShowDebMsg->setVisible(false);
  miHelp = menuBar()->addMenu(QStringLiteral("Справка"));
  miHomePage = miHelp->addAction(QStringLiteral("Домашняя страница"));

  connect(miLogin, &QAction::triggered, this, GuardSlot([this] { miLoginClick(); }));
  connect(miExit, &QAction::triggered, this, GuardSlot([this] { close(); }));
  connect(miDevMode, &QAction::triggered, this, GuardSlot([this] { miDevModeClick(); }));
  connect(miShowDebMsg, &QAction::triggered, this, GuardSlot([this] { miShowDebMsgClick(); }));
  connect(miHomePage, &QAction::triggered, this, GuardSlot([this] { miHomePageClick(); }));

  // FormCreate
  InstallUiHooks();
  FDB = std::make_unique<TDB>();
  DB = FDB.get();
  DeinitMainForm();
}

TMainForm::~TMainForm() {
  LogOut();
  DB = nullptr;
  FDB.reset();
}

void TMainForm::showEvent(QShowEvent* AEvent) {
  QMainWindow::showEvent(AEvent);
  if (FShownOnce) return;
  FShownOnce = true;
  // The log-in dialog opens over the window once it is on the screen.
  QTimer::singleShot(0, this, GuardSlot([this] { miLoginClick(); }));
}

void TMainForm::closeEvent(QCloseEvent* AEvent) {
  Guard([this] { LogOut(); });
  AEvent->accept();
}

void TMainForm::LogOut() {
  if (InitedMainForm) DeinitMainForm();
  if (DB->Inited) DB->Deinit();
  if (DB->Connected) DB->Disconnect();
}

void TMainForm::miLoginClick() {
  LogOut();
  TLoginForm dlg(this);
  PlaceFormOver(this, &dlg);
  if (dlg.exec() == mrOk) InitMainForm();
}

void TMainForm::InitMainForm() {
  MDIList = new TMDIList(MdiArea);
  miData->menuAction()->setVisible(true);
  FillDataMenu();
  miSetup->menuAction()->setVisible(true);
  sb->setText(QStringLiteral("Пользователь: ") + DB->CurrentUserName);
  InitedMainForm = true;
}

void TMainForm::DeinitMainForm() {
  delete MDIList;
  MDIList = nullptr;
  miData->menuAction()->setVisible(false);
  miData->clear();
  miSetup->menuAction()->setVisible(false);
  sb->clear();
  InitedMainForm = false;
}

void TMainForm::FillDataMenu() {
  miData->clear();
  for (TObj* obj : *DB->ObjList) {
    if (obj->Meta() && !DevMode) continue;
    QString capt = obj->Capt2();
    if (obj->Ref()) capt += QStringLiteral(" (Спр.)");
    QAction* item = miData->addAction(capt);
    connect(item, &QAction::triggered, this, GuardSlot([obj] { MDIList->Show(mtObj, obj); }));
  }
}

void TMainForm::miDevModeClick() {
  DevMode = miDevMode->isChecked();
  FillDataMenu();
}

void TMainForm::miShowDebMsgClick() { ShowDebMsg = miShowDebMsg->isChecked(); }

void TMainForm::miHomePageClick() {
  if (!QDesktopServices::openUrl(QUrl(QStringLiteral(TERVALON_HOME_PAGE))))
    RaiseErrFmt(QStringLiteral("Не удалось открыть адрес \"%s\" в браузере."), {QStringLiteral(TERVALON_HOME_PAGE)});
}

QString TMainForm::StatusText() const { return sb->text(); }
