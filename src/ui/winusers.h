#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "people.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTabWidget;

// "Пользователи и права" (Настройки, administrators only): the people with
// their log-in, name, role and whether their account is on; the roles, and
// for the chosen role its rights on each object, stored at once with the
// engine's grants.
class TWinUsers : public QDialog {
  Q_OBJECT
 public:
  TWinUsers(QWidget* AParent, bool AServer);

  QTabWidget* Tabs;
  QTableWidget* tvPeople;
  QPushButton* btAddPerson;
  QPushButton* btPassword;
  QPushButton* btActive;
  QPushButton* btRole;
  QListWidget* lbRoles;
  QPushButton* btAddRole;
  QPushButton* btRenameRole;
  QPushButton* btDeleteRole;
  QTableWidget* tvRights;
  QLabel* lbRightsNote;

  void LoadPeople();
  void LoadRoles(int ASelectId = 0);
  void LoadRights();
  // The person and the role focused; none when nothing is.
  const TPerson* FocusedPerson() const;
  const TRole* FocusedRole() const;

  void AddPersonClick();
  void PasswordClick();
  void ActiveClick();
  void RoleClick();
  void AddRoleClick();
  void RenameRoleClick();
  void DeleteRoleClick();
  // A check mark of the rights grid changed: stored with its grants.
  void RightChanged(int ARow, int AColumn);

 private:
  void UpdateButtons();
  bool FServer;
  TPeople FPeople;
  std::vector<TPerson> FPersons;
  std::vector<TRole> FRoles;
  std::vector<TRoleObjRight> FRights;
  bool FLoading = false;
};

// Asks for a new password twice; empty when cancelled.
QString AskNewPassword(QWidget* AParent, const QString& ATitle);
