#pragma once

#include <QMainWindow>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class TDB;

// The program's main window: menus, the child windows of the logged-in
// user and the status bar with the user's name.
class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* AParent = nullptr);
  ~TMainForm() override;

  QMdiArea* MdiArea;
  QMenu* miFile;
  QAction* miLogin;
  QAction* miExit;
  QMenu* miData;
  QMenu* miSetup;
  QAction* miConf;
  QAction* miUsers;     // "Пользователи и права", administrators only
  QAction* miPassword;  // "Сменить пароль"
  QList<QAction*> miAdminOnly;
  QAction* miDevMode;
  QAction* miShowDebMsg;
  QMenu* miWindows;
  QMenu* miHelp;
  QAction* miHomePage;
  QAction* miAbout;
  QLabel* sb;

  bool InitedMainForm = false;

  void miLoginClick();
  // With no client.ini anywhere, offers the first-start choice; returns
  // whether a configuration file is there now.
  bool FirstStart();
  void miConfClick();
  void miUsersClick();
  void miPasswordClick();
  void miDevModeClick();
  void miShowDebMsgClick();
  void miHomePageClick();
  void FillDataMenu();
  // The "Окна" menu as it opens: arranging, closing, the open windows.
  void FillWindowsMenu();
  // Ends the program on a termination signal, like "Выход".
  void Terminate();
  QString StatusText() const;

 protected:
  void showEvent(QShowEvent* AEvent) override;
  void moveEvent(QMoveEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;

 private:
  void InitMainForm();
  void DeinitMainForm();
  void LogOut();
  void ShowSetupIfFilled();
  // Shows what only administrators may open to them alone.
  void ApplyRights();
  // Once per desk and database: the desks share one account of the server.
  void TellSharedAccount();
  std::unique_ptr<TDB> FDB;
  bool FShownOnce = false;
  bool FFramedFitDone = false;
};
