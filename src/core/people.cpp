/*
 * Reads and changes the persons, roles and object rights in USR, USRROLE and OBJRIGHT, together
 * with the engine's accounts, roles and grants that belong to them. Queries made before a change
 * go through Read or a fresh statement; the change itself runs inside InChange on DB's single
 * changing statement, which is closed after each use so that the next text can be set on it. A
 * step counter passes by reference through a change and numbers its statements for
 * BeforeStatement. The static methods that take a TIBSQL& start no transaction and depend on the
 * caller's.
 */
#include "people.h"

#include <QSet>

#include "accounts.h"
#include "credentials.h"
#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "sqlident.h"
#include "tdb.h"

namespace {

// Runs AWork in DB's changing transaction: commit, or roll back and raise.
template <class F>
void InChange(F&& AWork) {
  // Outside the try, so when the start fails there is nothing to roll back and the error goes
  // straight to the caller.
  DB->StartTransaction();
  try {
    AWork();
    // Inside the try, so a refused commit is rolled back in the same way as a failure in AWork.
    DB->CommitTransaction();
  } catch (...) {
    // An error from the rollback is dropped on purpose: the throw below must pass on the first
    // error, the one that tells why the change failed.
    try {
      DB->RollbackTransaction();
    } catch (...) {
    }
    throw;
  }
}

// One statement of a change on DB's changing statement.
void Run(TIBSQL& AQuery, const QString& AText, int& AStep) {
  // The hook gets the number before it is raised, so the first statement is 0. Run cannot bind
  // parameters; the methods that need them repeat these two lines by hand to keep the count going.
  if (TPeople::BeforeStatement) TPeople::BeforeStatement(AStep);
  ++AStep;
  AQuery.SetText(AText);
  try {
    AQuery.ExecQuery();
    AQuery.Close();
  } catch (...) {
    // The statement object is shared by later changes, so it must not stay open after a failure.
    AQuery.Close();
    throw;
  }
}

// Runs a query on a statement of its own and calls ARow once for each row. ARow only takes fields,
// as the loop itself moves on with Next. When there is no row ARow is not called and the caller's
// variables keep their initial values, which StoreRight uses to notice a missing object.
template <class F>
void Read(const QString& AText, F&& ARow, const std::function<void(TIBSQL&)>& AParams = {}) {
  auto s = DB->CreateIBSQLS();
  s->SetText(AText);
  // Parameters are found by their names in the text, so binding comes after SetText and before
  // ExecQuery.
  if (AParams) AParams(*s);
  try {
    s->ExecQuery();
    while (!s->Eof()) {
      ARow(*s);
      s->Next();
    }
    s->Close();
  } catch (...) {
    s->Close();
    throw;
  }
}

int NewId(const QString& AGen) { return DB->GetGenId(AGen); }

}  // namespace

TPeople::TPeople(bool AServer) : FServer(AServer) {}

std::vector<TRole> TPeople::Roles() {
  std::vector<TRole> out;
  // The order matters to People, which takes the first match in this list. The name is trimmed
  // because it is compared with the engine's role names and put into statements.
  Read(QStringLiteral("select USRROLE_ID, USRROLE_NAME, USRROLE_CAPT from USRROLE order by USRROLE_ID"), [&](TIBSQL& q) {
    out.push_back({q.Field(0).AsInteger(), q.Field(1).AsString().trimmed(), q.Field(2).AsString()});
  });
  return out;
}

std::vector<TPerson> TPeople::People() {
  std::vector<TPerson> out;
  // Role 0 and active are only defaults; the loop below fills in what the engine knows, once this
  // cursor is closed.
  Read(QStringLiteral("select USR_ID, USR_LOGIN, USR_NAME from USR order by USR_NAME"), [&](TIBSQL& q) {
    out.push_back({q.Field(0).AsInteger(), q.Field(1).AsString(), q.Field(2).AsString(), 0, true});
  });
  const std::vector<TRole> roles = Roles();
  for (TPerson& p : out) {
    // A login that is not a plain identifier is not looked up in the engine; that person stays in
    // the list with no role and active.
    if (!IsSqlIdentifier(p.Login)) continue;
    auto s = DB->CreateIBSQLS();
    const QStringList held = AccountRoles(*s, p.Login);
    for (const TRole& r : roles)
      if (held.contains(r.Name)) {
        // The lowest role id wins when the engine holds several: someone granted roles 3 and 7 is
        // shown with RoleId 3.
        p.RoleId = r.Id;
        break;
      }
    if (FServer) p.Active = AccountActive(*s, p.Login);
  }
  return out;
}

std::vector<TRoleObjRight> TPeople::RightsOf(int ARoleId) {
  std::vector<TRoleObjRight> out;
  // The role is tested in the join, not in the where clause, so an object with no OBJRIGHT row for
  // it still comes out, with its four rights turned from null to 0 and so to false.
  Read(QStringLiteral("select o.OBJ_ID, o.OBJ_TABLE, o.OBJ_CAPT2, coalesce(x.OBJRIGHT_SEL, 0), coalesce(x.OBJRIGHT_INS, 0),\n"
                      "coalesce(x.OBJRIGHT_UPD, 0), coalesce(x.OBJRIGHT_DEL, 0)\n"
                      "from OBJ o left join OBJRIGHT x on x.OBJ_ID = o.OBJ_ID and x.USRROLE_ID = :R\n"
                      "where o.OBJ_META = 0 order by o.OBJ_ID"),
       [&](TIBSQL& q) {
         out.push_back({q.Field(0).AsInteger(), q.Field(1).AsString().trimmed(), q.Field(2).AsString(),
                        TObjRight{q.Field(3).AsInteger() == 1, q.Field(4).AsInteger() == 1,
                                  q.Field(5).AsInteger() == 1, q.Field(6).AsInteger() == 1}});
       },
       [&](TIBSQL& q) { q.ParamByName(QStringLiteral("R")) = ARoleId; });
  return out;
}

// Raises instead of returning an empty role, so callers use the result unchecked. An id of 0,
// meaning no role, must be handled before the call, as AddPerson does.
TRole TPeople::RoleById(int ARoleId) {
  for (const TRole& r : Roles())
    if (r.Id == ARoleId) return r;
  RaiseErr(QStringLiteral("Роль не найдена: возможно, её удалили на другом рабочем месте."));
}

void TPeople::AddPerson(const QString& ALogin, const QString& AName, const QString& APassword, int ARoleId) {
  CheckAccountName(ALogin);
  CheckAccountPassword(APassword);
  if (AName.trimmed().isEmpty()) RaiseErr(QStringLiteral("Укажите имя пользователя."));
  // Both logins pass through AccountName, so two spellings that lead to the same engine account
  // count as one.
  for (const TPerson& p : People())
    if (AccountName(p.Login) == AccountName(ALogin))
      RaiseErrFmt(QStringLiteral("Пользователь с логином \"%s\" уже есть."), {ALogin});
  // With ARoleId 0 the role stays empty: Admin() is false and the empty name skips the grant at
  // the end.
  const TRole role = ARoleId ? RoleById(ARoleId) : TRole{};
  if (FServer) {
    auto s = DB->CreateIBSQLS();
    if (AccountExists(*s, ALogin))
      RaiseErrFmt(QStringLiteral("Учётная запись \"%s\" уже есть на сервере баз данных (возможно, для другой базы "
                                 "данных): выберите другой логин."),
                  {AccountName(ALogin)});
  }
  // A generator is not under transaction control, so if the change below is rolled back the id is
  // simply lost and leaves a gap.
  const int id = NewId(QStringLiteral("USR_ID"));
  InChange([&] {
    TIBSQL* q = DB->IBSQLCStatement();
    int step = 0;
    if (TPeople::BeforeStatement) TPeople::BeforeStatement(step);
    ++step;
    q->SetText(QStringLiteral("insert into USR (USR_ID, USR_LOGIN, USR_NAME) values (:ID, :L, :N)"));
    q->ParamByName(QStringLiteral("ID")) = id;
    q->ParamByName(QStringLiteral("L")) = ALogin;
    q->ParamByName(QStringLiteral("N")) = AName.trimmed();
    q->ExecQuery();
    q->Close();
    if (FServer) {
      Run(*q, CreateAccountSQL(ALogin, APassword, role.Admin()), step);
    } else {
      WriteCredential(*q, id, APassword);
      q->Close();
    }
    // On a server the row is step 0, the account step 1 and this grant step 2. In a file the
    // credential is not counted, so the grant is step 1.
    if (!role.Name.isEmpty()) Run(*q, GrantRoleSQL(role.Name, ALogin), step);
  });
}

void TPeople::SetPassword(const TPerson& APerson, const QString& APassword) {
  CheckAccountPassword(APassword);
  InChange([&] {
    TIBSQL* q = DB->IBSQLCStatement();
    int step = 0;
    if (FServer) {
      // A person of a database that had no accounts yet gets one here.
      auto s = DB->CreateIBSQLS();
      // Asked on a separate statement, leaving the changing one free for the text chosen by the
      // answer.
      const bool exists = AccountExists(*s, APerson.Login);
      Run(*q, exists ? AccountPasswordSQL(APerson.Login, APassword) : CreateAccountSQL(APerson.Login, APassword, false),
          step);
    } else {
      WriteCredential(*q, APerson.Id, APassword);
      q->Close();
    }
  });
}

void TPeople::SetActive(const TPerson& APerson, bool AActive) {
  if (!FServer) RaiseErr(QStringLiteral("Учётные записи включаются и выключаются только в базе данных на сервере."));
  QString me;
  Read(QStringLiteral("select CURRENT_USER from RDB$DATABASE"), [&](TIBSQL& q) { me = q.Field(0).AsString().trimmed(); });
  // Only switching off is refused. The login is brought to the engine's form first, since
  // CURRENT_USER returns the account name and not the spelling kept in USR.
  if (!AActive && AccountName(APerson.Login) == me)
    RaiseErr(QStringLiteral("Нельзя выключить свою собственную учётную запись."));
  InChange([&] {
    int step = 0;
    Run(*DB->IBSQLCStatement(), AccountActiveSQL(APerson.Login, AActive), step);
  });
}

void TPeople::SetRole(const TPerson& APerson, int ARoleId) {
  const std::vector<TRole> roles = Roles();
  // Both stay at Id 0 when nothing matches. For next that is right if ARoleId is 0, which takes
  // the role away; any other id without a match is refused below.
  TRole now, next;
  for (const TRole& r : roles) {
    if (r.Id == APerson.RoleId) now = r;
    if (r.Id == ARoleId) next = r;
  }
  if (ARoleId && next.Id == 0) RaiseErr(QStringLiteral("Роль не найдена: возможно, её удалили на другом рабочем месте."));
  if (now.Admin() && !next.Admin()) {
    int admins = 0;
    // Counted afresh from the engine: a count of 1 means that this person is the last holder and
    // the change is refused, while with 2 it goes on.
    for (const TPerson& p : People())
      if (p.RoleId == now.Id) ++admins;
    if (admins <= 1)
      RaiseErrFmt(QStringLiteral("\"%s\" — последний администратор: роль администраторов у него отнять нельзя. Сначала "
                                 "дайте её другому пользователю."),
                  {APerson.Name});
  }
  auto s = DB->CreateIBSQLS();
  // What is revoked comes from the engine now, not from APerson.RoleId, so extra roles go too. For
  // someone holding 3 and 7 who is given 7, the steps are revoke 3, revoke 7, grant 7. Roles that
  // are not in USRROLE are left as they are.
  const QStringList held = AccountRoles(*s, APerson.Login);
  InChange([&] {
    TIBSQL* q = DB->IBSQLCStatement();
    int step = 0;
    for (const TRole& r : roles)
      if (held.contains(r.Name)) Run(*q, RevokeRoleSQL(r.Name, APerson.Login), step);
    if (!next.Name.isEmpty()) Run(*q, GrantRoleSQL(next.Name, APerson.Login), step);
    // The account's administrator mark is separate from the role grant and is touched only when
    // the change crosses between administrator and not.
    if (FServer && now.Admin() != next.Admin()) Run(*q, AccountAdminSQL(APerson.Login, next.Admin()), step);
  });
}

int TPeople::AddRole(const QString& ACapt) {
  const QString capt = ACapt.trimmed();
  if (capt.isEmpty()) RaiseErr(QStringLiteral("Укажите название роли."));
  if (capt.size() > 50) RaiseErr(QStringLiteral("Название роли длиннее 50 символов."));
  for (const TRole& r : Roles())
    if (r.Capt.compare(capt, Qt::CaseInsensitive) == 0)
      RaiseErrFmt(QStringLiteral("Роль \"%s\" уже есть."), {capt});
  const int id = NewId(QStringLiteral("USRROLE_ID"));
  // Built from the id, for example TRV_ROLE_12, so it is unique, needs no check before it goes
  // into the create statement, and does not depend on the caption.
  const QString name = QStringLiteral("TRV_ROLE_%1").arg(id);
  InChange([&] {
    TIBSQL* q = DB->IBSQLCStatement();
    int step = 0;
    if (TPeople::BeforeStatement) TPeople::BeforeStatement(step);
    ++step;
    q->SetText(QStringLiteral("insert into USRROLE (USRROLE_ID, USRROLE_NAME, USRROLE_CAPT) values (:ID, :N, :C)"));
    q->ParamByName(QStringLiteral("ID")) = id;
    q->ParamByName(QStringLiteral("N")) = name;
    q->ParamByName(QStringLiteral("C")) = capt;
    q->ExecQuery();
    q->Close();
    Run(*q, QStringLiteral("create role ") + name, step);
  });
  return id;
}

void TPeople::RenameRole(int ARoleId, const QString& ACapt) {
  const QString capt = ACapt.trimmed();
  if (capt.isEmpty()) RaiseErr(QStringLiteral("Укажите название роли."));
  if (capt.size() > 50) RaiseErr(QStringLiteral("Название роли длиннее 50 символов."));
  // The role itself is skipped, so a change of letter case alone is accepted. Only the caption
  // changes; the engine's role and its grants hang on USRROLE_NAME.
  for (const TRole& r : Roles())
    if (r.Id != ARoleId && r.Capt.compare(capt, Qt::CaseInsensitive) == 0)
      RaiseErrFmt(QStringLiteral("Роль \"%s\" уже есть."), {capt});
  InChange([&] {
    TIBSQL* q = DB->IBSQLCStatement();
    q->SetText(QStringLiteral("update USRROLE set USRROLE_CAPT = :C where USRROLE_ID = :ID"));
    q->ParamByName(QStringLiteral("C")) = capt;
    q->ParamByName(QStringLiteral("ID")) = ARoleId;
    q->ExecQuery();
    q->Close();
  });
}

void TPeople::DeleteRole(int ARoleId) {
  const TRole role = RoleById(ARoleId);
  if (role.Admin()) RaiseErr(QStringLiteral("Роль администраторов удалить нельзя."));
  QStringList holders;
  for (const TPerson& p : People())
    if (p.RoleId == ARoleId) holders << p.Name;
  if (!holders.isEmpty())
    RaiseErrFmt(QStringLiteral("Роль \"%s\" есть у пользователей: %s. Сначала дайте им другую роль."),
                {role.Capt, holders.join(QStringLiteral(", "))});
  InChange([&] {
    TIBSQL* q = DB->IBSQLCStatement();
    int step = 0;
    if (TPeople::BeforeStatement) TPeople::BeforeStatement(step);
    ++step;
    q->SetText(QStringLiteral("delete from USRROLE where USRROLE_ID = :ID"));
    q->ParamByName(QStringLiteral("ID")) = ARoleId;
    q->ExecQuery();
    q->Close();
    // The name is joined into the text because a drop takes no parameters, so it is checked first.
    // If this raises, the deletion of the row above is rolled back with it.
    CheckSqlIdentifier(role.Name, QStringLiteral("TPeople.DeleteRole"));
    Run(*q, QStringLiteral("drop role ") + role.Name, step);
  });
}

void TPeople::StoreRight(int ARoleId, int AObjId, const TObjRight& ARight) {
  const TRole role = RoleById(ARoleId);
  if (role.Admin()) RaiseErr(QStringLiteral("У администраторов есть все права: их не нужно отмечать."));
  QString table, key;
  // The second column is the name of the object's primary key field, which also serves as the name
  // of its key sequence. If it is empty, RoleGrantSQL leaves the sequence out.
  Read(QStringLiteral("select o.OBJ_TABLE, (select first 1 f.FLD_FIELD from FLD f join FLDTYPE t on t.FLDTYPE_ID = "
                      "f.FLDTYPE_ID where f.OBJ_ID = o.OBJ_ID and t.FLDTYPE_SID = 'PK') from OBJ o where o.OBJ_ID = :O"),
       [&](TIBSQL& q) {
         table = q.Field(0).AsString().trimmed();
         key = q.Field(1).AsString().trimmed();
       },
       [&](TIBSQL& q) { q.ParamByName(QStringLiteral("O")) = AObjId; });
  if (table.isEmpty()) RaiseErr(QStringLiteral("Объект не найден: возможно, его удалили в конфигураторе."));
  InChange([&] {
    int step = 0;
    StoreObjRight(*DB->IBSQLCStatement(), role, AObjId, table, key, ARight, step);
  });
}

// Makes the same lookup as StoreRight, but on AQuery, and closes it before StoreObjRight reuses
// it. The lookup is not counted in AStep.
void TPeople::StoreNewObjRight(TIBSQL& AQuery, const TRole& ARole, int AObjId, const TObjRight& ARight, int& AStep) {
  // The object's rows are this transaction's own yet: read them on it.
  AQuery.SetText(QStringLiteral(
      "select o.OBJ_TABLE, (select first 1 f.FLD_FIELD from FLD f join FLDTYPE t on t.FLDTYPE_ID = f.FLDTYPE_ID "
      "where f.OBJ_ID = o.OBJ_ID and t.FLDTYPE_SID = 'PK') from OBJ o where o.OBJ_ID = :O"));
  AQuery.ParamByName(QStringLiteral("O")) = AObjId;
  AQuery.ExecQuery();
  const QString table = AQuery.Eof() ? QString() : AQuery.Field(0).AsString().trimmed();
  const QString key = AQuery.Eof() ? QString() : AQuery.Field(1).AsString().trimmed();
  AQuery.Close();
  if (table.isEmpty()) RaiseErr(QStringLiteral("Объект не найден: возможно, его удалили в конфигураторе."));
  StoreObjRight(AQuery, ARole, AObjId, table, key, ARight, AStep);
}

void TPeople::CopyObjRights(TIBSQL& AQuery, int AFromObjId, int AToObjId, int& AStep) {
  // All rows are gathered and the cursor closed first, because storing each right runs other
  // statements on the same AQuery.
  std::vector<std::pair<TRole, TObjRight>> rights;
  AQuery.SetText(QStringLiteral(
      "select r.USRROLE_ID, r.USRROLE_NAME, r.USRROLE_CAPT, o.OBJRIGHT_SEL, o.OBJRIGHT_INS, o.OBJRIGHT_UPD, "
      "o.OBJRIGHT_DEL from OBJRIGHT o join USRROLE r on r.USRROLE_ID = o.USRROLE_ID where o.OBJ_ID = :O"));
  AQuery.ParamByName(QStringLiteral("O")) = AFromObjId;
  AQuery.ExecQuery();
  auto flag = [&](int i) { return !AQuery.Field(i).IsNull() && AQuery.Field(i).AsInteger() != 0; };
  while (!AQuery.Eof()) {
    rights.push_back({TRole{AQuery.Field(0).AsInteger(), AQuery.Field(1).AsString().trimmed(), AQuery.Field(2).AsString()},
                      TObjRight{flag(3), flag(4), flag(5), flag(6)}});
    AQuery.Next();
  }
  AQuery.Close();
  // An administrator role needs no rows or grants. A source row with all four rights off is still
  // copied as a row.
  for (const auto& [role, right] : rights)
    if (!role.Admin()) StoreNewObjRight(AQuery, role, AToObjId, right, AStep);
}

void TPeople::StoreObjRight(TIBSQL& AQuery, const TRole& ARole, int AObjId, const QString& ATable,
                           const QString& AKeySequence, const TObjRight& ARight, int& AStep) {
  TIBSQL* q = &AQuery;
  if (TPeople::BeforeStatement) TPeople::BeforeStatement(AStep);
  ++AStep;
  // A role has one row per object: a match is updated and anything else inserted. The inner select
  // hands a matched row its own OBJRIGHT_ID back, so that only a new row draws from the generator.
  q->SetText(QStringLiteral(
      "update or insert into OBJRIGHT (OBJRIGHT_ID, USRROLE_ID, OBJ_ID, OBJRIGHT_SEL, OBJRIGHT_INS, OBJRIGHT_UPD,\n"
      "OBJRIGHT_DEL)\n"
      "values (coalesce((select OBJRIGHT_ID from OBJRIGHT where USRROLE_ID = :R and OBJ_ID = :O), gen_id(OBJRIGHT_ID, "
      "1)), :R, :O, :S, :I, :U, :D)\n"
      "matching (USRROLE_ID, OBJ_ID)"));
  q->ParamByName(QStringLiteral("R")) = ARole.Id;
  q->ParamByName(QStringLiteral("O")) = AObjId;
  q->ParamByName(QStringLiteral("S")) = ARight.Read ? 1 : 0;
  q->ParamByName(QStringLiteral("I")) = ARight.Add ? 1 : 0;
  q->ParamByName(QStringLiteral("U")) = ARight.Change ? 1 : 0;
  q->ParamByName(QStringLiteral("D")) = ARight.Delete ? 1 : 0;
  q->ExecQuery();
  q->Close();
  // The list is complete before the first Run, so AQuery is free again. If the role holds select,
  // insert and the sequence, each from one grantor, and only Read is wanted, two revokes follow
  // and AStep grows by 3 in all; if the grants already agree, it grows by 1.
  const QStringList grants = RoleGrantSQL(*q, ARole.Name, ATable, AKeySequence, ARight);
  for (const QString& s : grants) Run(*q, s, AStep);
}

void TPeople::SetOwnPassword(bool AServer, const QString& APassword) {
  CheckAccountPassword(APassword);
  InChange([&] {
    TIBSQL* q = DB->IBSQLCStatement();
    int step = 0;
    // The engine's password is changed only when the person logged in to the engine as themselves
    // on a server; otherwise the program's own credential of CurrentUserId is written.
    if (AServer && DB->EngineLogin()) {
      Run(*q, OwnPasswordSQL(APassword), step);
    } else {
      WriteCredential(*q, DB->CurrentUserId, APassword);
      q->Close();
    }
  });
}
