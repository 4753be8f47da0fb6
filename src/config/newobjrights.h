#pragma once

#include <QDialog>
#include <utility>
#include <vector>

#include "people.h"

class QTableWidget;
class TWinCard;

// The rights of the roles on an object being made: chosen in the new
// object's card ("Права ролей…") and stored with its table, in its
// transaction. Administrators have every right and are not listed.
using TNewObjRights = std::vector<std::pair<TRole, TObjRight>>;

// The dialog of check marks: a row a role, a column a right.
class TNewObjRightsDlg : public QDialog {
  Q_OBJECT

 public:
  TNewObjRightsDlg(const TNewObjRights& ARights, QWidget* AParent);
  // The marks as they are now.
  TNewObjRights Rights() const;

  QTableWidget* tvRights = nullptr;

 private:
  TNewObjRights FRights;
};

// The roles other than the administrators', with no right yet.
TNewObjRights RolesForNewObj();

// Adds "Права ролей…" to the foot of the new object's card AWinCard, which
// asks for ARights; nothing when the database has no role but the
// administrators'.
void AddNewObjRightsBtn(TWinCard& AWinCard, TNewObjRights& ARights);
