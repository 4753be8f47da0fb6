#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "rights.h"

class TIBSQL;

// The people who work with the database and the roles that hold their
// rights, as "Пользователи и права" shows and changes them. On a server
// database each person is an engine account with one role; in a file the
// engine authenticates nobody and the password is the program's own
// credential. Every change goes in one transaction of DB together with the
// engine's statements (accounts, roles, grants), so the description and the
// engine never disagree.

struct TPerson {
  int Id = 0;
  QString Login;
  QString Name;
  int RoleId = 0;  // 0: none
  bool Active = true;
};

struct TRole {
  int Id = 0;
  QString Name;  // the engine's
  QString Capt;
  bool Admin() const { return Name == AdminRoleName(); }
};

struct TRoleObjRight {
  int ObjId = 0;
  QString Table;
  QString Capt;
  TObjRight Right;
};

class TPeople {
 public:
  // Accounts are the engine's when the database is on a server.
  explicit TPeople(bool AServer);

  std::vector<TRole> Roles();
  std::vector<TPerson> People();
  // Every object but the description's own, with the role's rights.
  std::vector<TRoleObjRight> RightsOf(int ARoleId);

  void AddPerson(const QString& ALogin, const QString& AName, const QString& APassword, int ARoleId);
  void SetPassword(const TPerson& APerson, const QString& APassword);
  void SetActive(const TPerson& APerson, bool AActive);
  void SetRole(const TPerson& APerson, int ARoleId);

  int AddRole(const QString& ACapt);
  void RenameRole(int ARoleId, const QString& ACapt);
  void DeleteRole(int ARoleId);
  void StoreRight(int ARoleId, int AObjId, const TObjRight& ARight);

  // Within the caller's changing transaction (on AQuery, DB's changing
  // statement): ARole's described right on the object AObjId (its table
  // ATable, its key sequence AKeySequence) and the engine's grants made to
  // agree with it. AStep counts the statements for BeforeStatement.
  static void StoreObjRight(TIBSQL& AQuery, const TRole& ARole, int AObjId, const QString& ATable,
                            const QString& AKeySequence, const TObjRight& ARight, int& AStep);

  // The same for an object stored in the caller's transaction.
  static void StoreNewObjRight(TIBSQL& AQuery, const TRole& ARole, int AObjId, const TObjRight& ARight, int& AStep);

  // Gives every role on AToObjId the rights it has on AFromObjId (a new
  // group tree those of its object), in the caller's transaction.
  static void CopyObjRights(TIBSQL& AQuery, int AFromObjId, int AToObjId, int& AStep);

  // The person's own password (from "Сменить пароль").
  static void SetOwnPassword(bool AServer, const QString& APassword);

  // Tests: called before each statement of a change with its number; a
  // failure thrown there is a failure between the statements.
  static inline std::function<void(int)> BeforeStatement;

 private:
  bool FServer;
  TRole RoleById(int ARoleId);
};
