#include "tdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>

#include "buildconfig.h"
#include "clientini.h"
#include "credentials.h"
#include "errors.h"
#include "histddl.h"
#include "inifile.h"
#include "sqlident.h"
#include "tobj.h"

TDB* DB = nullptr;

void ReadDBParams(TIBDatabase* AIBDatabase, const QString& AFileName, const QString& ADefDBName,
                  const QString& ALcCtype) {
  const QString section = QStringLiteral("DataBase");
  TIniFile ini(AFileName);
  AIBDatabase->DatabaseName = ini.ReadString(section, QStringLiteral("DataBaseName"), ADefDBName);
  AIBDatabase->Params.clear();
  if (!ini.ValueExists(section, QStringLiteral("crypt_user_name")))
    AIBDatabase->Params << QStringLiteral("user_name=") +
                               ini.ReadString(section, QStringLiteral("user_name"), QStringLiteral("SYSDBA"));
  if (!ini.ValueExists(section, QStringLiteral("crypt_password")))
    AIBDatabase->Params << QStringLiteral("password=") +
                               ini.ReadString(section, QStringLiteral("password"),
                                              QStringLiteral(TERVALON_DEFAULT_DB_PASSWORD));
  AIBDatabase->Params << QStringLiteral("lc_ctype=") + ALcCtype;
}

namespace {

// Where client.ini was looked for when AIniFile does not exist: the
// program's own places, unless the file was named elsewhere.
QStringList SearchedPlaces(const QString& AIniFile) {
  const QStringList places = ClientIniPlaces();
  return places.value(0) == AIniFile ? places : QStringList{AIniFile};
}

}  // namespace

TDB::TDB() {
  ObjList = std::make_unique<TObjList>();
  ibdb = CreateIBDB();
  ibtrs = CreateIBTRS();
  ibtrc = CreateIBTRC();
  IBSQLS = CreateIBSQLS();
  IBSQLC = CreateIBSQLC();
  InstallExceptionHandler();
  FillCodeTables();
  IniFileName = FindClientIni(ClientIniPlaces());
}

TDB::~TDB() {
  ObjList.reset();
  // Statements go before the transactions and the connection they use.
  IBSQLC.reset();
  IBSQLS.reset();
  try {
    if (BeforeClose) BeforeClose();
    if (ibdb->Connected()) ibdb->Close();
  } catch (...) {
  }
  ibtrc.reset();
  ibtrs.reset();
  ibdb.reset();
}

std::unique_ptr<TIBDatabase> TDB::CreateIBDB() {
  auto db = std::make_unique<TIBDatabase>();
  db->LoginPrompt = false;
  return db;
}

std::unique_ptr<TIBTransaction> TDB::CreateIBTRS() {
  auto t = std::make_unique<TIBTransaction>(ibdb.get());
  t->DefaultAction = TIBTransaction::TAction::Rollback;
  t->Params.clear();
  t->Params << QStringLiteral("read") << QStringLiteral("read_committed") << QStringLiteral("rec_version");
  return t;
}

std::unique_ptr<TIBTransaction> TDB::CreateIBTRC() {
  auto t = std::make_unique<TIBTransaction>(ibdb.get());
  t->DefaultAction = TIBTransaction::TAction::Rollback;
  t->Params.clear();
  t->Params << QStringLiteral("nowait") << QStringLiteral("read_committed") << QStringLiteral("rec_version");
  return t;
}

std::unique_ptr<TIBSQL> TDB::CreateIBSQLS() { return std::make_unique<TIBSQL>(ibdb.get(), ibtrs.get()); }

std::unique_ptr<TIBSQL> TDB::CreateIBSQLC() { return std::make_unique<TIBSQL>(ibdb.get(), ibtrc.get()); }

void TDB::Connect() {
  const bool exists = ClientIniExists(IniFileName);
  if (exists && !QFile(IniFileName).open(QIODevice::ReadOnly))
    RaiseErrFmt(QStringLiteral("Не удалось прочитать файл настроек \"%s\": нет прав на чтение."), {IniFileName});
  ReadDBParams(ibdb.get(), IniFileName, QStringLiteral("base.fdb"), QStringLiteral("UTF8"));
  {
    const QString section = QStringLiteral("DataBase");
    TIniFile ini(IniFileName);
    bool account = false;
    for (const char* key : {"user_name", "password", "crypt_user_name", "crypt_password"})
      account = account || ini.ValueExists(section, QLatin1String(key));
    const bool server = IsServerPath(ibdb->DatabaseName);
    FEngineLogin = server && !account;
    FSharedAccount = server && account;
  }
  if (FEngineLogin) {
    // The person's own account: no password of the configuration, none built in.
    ibdb->Params = {QStringLiteral("lc_ctype=UTF8")};
    if (!FLoginName.isEmpty()) ibdb->Params << QStringLiteral("user_name=") + FLoginName;
    if (!FLoginPassword.isEmpty()) ibdb->Params << QStringLiteral("password=") + FLoginPassword;
  }
  try {
    if (FEngineLogin)
      OpenAsPerson();
    else
      OpenConnection();
  } catch (EIBError& e) {
    // Which file was read and what it named, below the failure itself.
    const QString where =
        exists ? Format(QStringLiteral("База данных \"%s\" указана в файле настроек \"%s\"."),
                        {ibdb->DatabaseName, IniFileName})
               : MissingClientIniText(SearchedPlaces(IniFileName), ibdb->DatabaseName);
    ExceptionPos line(where);
    line.Inner = e.Inner;
    e.Inner = std::make_exception_ptr(line);
    throw;
  }
}

void TDB::OpenConnection() {
  ibdb->Open();
  try {
    ibtrs->StartTransaction();
  } catch (...) {
    ibdb->Close();
    throw;
  }
  Connected = true;
}

void TDB::SetLoginAccount(const QString& ALog, const QString& APas) {
  FLoginName = ALog;
  FLoginPassword = APas;
  // A password changed while logged in: the connections opened beside this
  // one from its parameters take the new one.
  if (FEngineLogin && ibdb->Connected())
    for (QString& p : ibdb->Params)
      if (p.startsWith(QLatin1String("password="))) p = QStringLiteral("password=") + APas;
}

void TDB::OpenAsPerson() {
  // A name the engine would read another way (quoted, with spaces or control
  // characters) is nobody's account.
  if (!FLoginName.isEmpty() && !IsSqlIdentifier(FLoginName)) RaiseErr(QStringLiteral("Неверный логин или пароль."));
  ibdb->Open();
  // One role per connection: the person's is read from the engine's
  // catalogue and the connection opened again with it; the administrators'
  // role comes first when a person holds several.
  QString role;
  try {
    TIBTransaction tr(ibdb.get());
    tr.Params << QStringLiteral("read") << QStringLiteral("read_committed") << QStringLiteral("rec_version");
    TIBSQL q(ibdb.get(), &tr);
    tr.StartTransaction();
    q.SetText(QStringLiteral(
        "select RDB$RELATION_NAME from RDB$USER_PRIVILEGES\n"
        "where RDB$USER = CURRENT_USER and RDB$USER_TYPE = 8 and RDB$PRIVILEGE = 'M'\n"
        "order by case when RDB$RELATION_NAME = 'RDB$ADMIN' then 0 else 1 end, RDB$RELATION_NAME"));
    q.ExecQuery();
    if (!q.Eof()) role = q.Field(0).AsString().trimmed();
    q.Close();
    tr.Commit();
  } catch (...) {
    ibdb->Close();
    throw;
  }
  ibdb->Close();
  if (!role.isEmpty()) ibdb->Params << QStringLiteral("sql_role_name=") + role;
  OpenConnection();
}

void TDB::Disconnect() {
  Connected = false;
  if (BeforeClose) BeforeClose();
  ibdb->Close();
}

void TDB::Init() {
  try {
    CheckComplete();
    ObjList->Load();
  } catch (...) {
    Deinit();
    throw;
  }
  Inited = true;
}

void TDB::CheckComplete() {
  IBSQLS->SetText(QStringLiteral("select RDB$DESCRIPTION from RDB$DATABASE"));
  QString mark;
  try {
    IBSQLS->ExecQuery();
    if (!IBSQLS->Eof()) mark = IBSQLS->Field(0).AsString();
    IBSQLS->Close();
  } catch (...) {
    IBSQLS->Close();
    throw;
  }
  if (mark == IncompleteMark())
    RaiseErrFmt(QStringLiteral("База данных \"%s\" создана не полностью: её создание было прервано. Создайте базу "
                               "данных заново."),
                {ibdb->DatabaseName});
}

void TDB::Deinit() {
  ObjList->Clear();
  Inited = false;
}

void TDB::StartTransaction() { ibtrc->StartTransaction(); }

void TDB::CommitTransaction() { ibtrc->Commit(); }

void TDB::RollbackTransaction() { ibtrc->Rollback(); }

int TDB::GetGenId(const QString& AGenName) {
  CheckSqlIdentifier(AGenName, QStringLiteral("TDB.GetGenId"));
  IBSQLS->SetText(Format(QStringLiteral("select gen_id(%s, 1) from RDB$DATABASE"), {AGenName}));
  try {
    IBSQLS->ExecQuery();
    const int id = VarToIntChecked(IBSQLS->Field(0));
    IBSQLS->Close();
    return id;
  } catch (...) {
    IBSQLS->Close();
    throw;
  }
}

void TDB::Login(const QString& ALog, const QString& APas) {
  const QString denied = QStringLiteral("Неверный логин или пароль.");
  if (FEngineLogin) {
    LoginAsPerson();
    return;
  }
  // The person and the password's hash in one statement (over a network
  // every statement is a few round trips).
  IBSQLS->SetText(QStringLiteral("select U.USR_ID, U.USR_LOGIN, U.USR_NAME, C.USRCRED_HASH from USR U\n"
                                 "left join USRCRED C on C.USR_ID = U.USR_ID\n"
                                 "where U.USR_LOGIN = :USR_LOGIN"));
  Variant id, name, login;
  QString hash;
  // Control characters and NUL are never part of a name (the engine would
  // ignore some of them at the end or cut the text at a NUL).
  const bool printable =
      std::none_of(ALog.begin(), ALog.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
  if (printable) {
    try {
      IBSQLS->ParamByName(QStringLiteral("USR_LOGIN")) = ALog;
      IBSQLS->ExecQuery();
      if (!IBSQLS->Eof()) {
        id = IBSQLS->FieldByName(QStringLiteral("USR_ID"));
        name = IBSQLS->FieldByName(QStringLiteral("USR_NAME"));
        login = IBSQLS->FieldByName(QStringLiteral("USR_LOGIN"));
        if (!IBSQLS->Field(3).IsNull()) hash = IBSQLS->Field(3).AsString();
      }
      IBSQLS->Close();
    } catch (const EIBError& e) {
      IBSQLS->Close();
      // A name longer than the column is nobody's name.
      if (!e.IsStringTruncation()) throw;
    } catch (...) {
      IBSQLS->Close();
      throw;
    }
  }
  // An unknown name costs the same hashing as a wrong password, so that the
  // answer's time does not tell which of the two was wrong.
  if (!VerifyPassword(hash, APas)) RaiseErr(denied);
  // The history triggers record the person by this name: put into the
  // session by the statement that reads the rights.
  Rights.Load(*IBSQLS, LoginIntoSessionItem(), [&](TIBSQL& AQuery) {
    AQuery.ParamByName(QString::fromLatin1(LoginSessionParam)) = login.AsString();
  });
  CurrentUserId = VarToIntChecked(id);
  CurrentUserName = name.AsString();
}

void TDB::LoginAsPerson() {
  // The engine has checked the name and the password; the row of USR whose
  // log-in is the account's name is the person.
  IBSQLS->SetText(QStringLiteral("select USR_ID, USR_NAME, USR_LOGIN from USR where upper(USR_LOGIN) = CURRENT_USER"));
  Variant id, name, login;
  try {
    IBSQLS->ExecQuery();
    if (!IBSQLS->Eof()) {
      id = IBSQLS->Field(0);
      name = IBSQLS->Field(1);
      login = IBSQLS->Field(2);
    }
    IBSQLS->Close();
  } catch (...) {
    IBSQLS->Close();
    throw;
  }
  if (id.IsNull())
    RaiseErrFmt(QStringLiteral("Учётная запись \"%s\" есть на сервере, но в базе данных нет пользователя с этим "
                               "логином. Обратитесь к администратору."),
                {FLoginName});
  Rights.Load(*IBSQLS, LoginIntoSessionItem(), [&](TIBSQL& AQuery) {
    AQuery.ParamByName(QString::fromLatin1(LoginSessionParam)) = login.AsString();
  });
  CurrentUserId = VarToIntChecked(id);
  CurrentUserName = name.AsString();
}
