#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "codes.h"
#include "ibdatabase.h"
#include "ibsql.h"
#include "rights.h"
#include "variant.h"

class TObjList;

// Reads section "DataBase" of the configuration file into the connection:
// its name and the parameter lines user_name, password and lc_ctype.
void ReadDBParams(TIBDatabase* AIBDatabase, const QString& AFileName, const QString& ADefDBName,
                  const QString& ALcCtype);

// The one database of the program: connection, the reading and the
// changing transaction, statement factories, generators, the logged-in
// user and the code tables.
class TDB {
 public:
  TDB();
  ~TDB();
  TDB(const TDB&) = delete;
  TDB& operator=(const TDB&) = delete;

  std::unique_ptr<TIBDatabase> CreateIBDB();
  std::unique_ptr<TIBTransaction> CreateIBTRS();
  std::unique_ptr<TIBTransaction> CreateIBTRC();
  // Statements of the reading and of the changing transaction; the caller
  // owns them.
  std::unique_ptr<TIBSQL> CreateIBSQLS();
  std::unique_ptr<TIBSQL> CreateIBSQLC();

  // Reads IniFileName and opens the connection. A failure to open names,
  // below its own message, the configuration file and the database it named.
  void Connect();
  // Opens the connection as IBDB() is set up and starts the reading
  // transaction; Connect does this after reading client.ini.
  void OpenConnection();
  void Disconnect();
  // Called before the connection closes (Disconnect, the end of TDB): the
  // connections a layer above opened beside it to the same database close
  // with it, so that no other process waits for the file.
  static inline std::function<void()> BeforeClose;
  // Loads the metadata model; a load that fails leaves it empty.
  void Init();
  // The comment a database carries while it is being created; the
  // creator removes it as its last change. A database that still carries
  // it was left half-made and is refused at log-in.
  static QString IncompleteMark() { return QStringLiteral("Tervalon: создание базы данных не завершено"); }
  void Deinit();
  // Refuses a database whose creation was interrupted.
  void CheckComplete();
  void Login(const QString& ALog, const QString& APas);
  // The name and password typed at log-in. On a server database whose
  // client.ini names no account (user_name, password), the engine checks
  // them: Connect opens the connection as that person, with their role.
  void SetLoginAccount(const QString& ALog, const QString& APas);
  // The engine knows who works: the connection is the person's own account.
  bool EngineLogin() const { return FEngineLogin; }
  QString LoginName() const { return FLoginName; }
  // A server database opened with the account client.ini names, which every
  // desk shares (an administrator's explicit choice).
  bool SharedAccount() const { return FSharedAccount; }

  void StartTransaction();
  void CommitTransaction();
  void RollbackTransaction();

  int GetGenId(const QString& AGenName);

  // Code tables.
  TFldType CodeToFldType(const Variant& ACode);
  Variant FldTypeToCode(TFldType AFldType);
  QString FldTypeToCapt(TFldType AFldType);
  TFKRule CodeToFKRule(const Variant& ACode);
  Variant FKRuleToCode(TFKRule AFKRule);
  QString FKRuleToSQL(TFKRule AFKRule);
  TFormulaFunc CodeToFormulaFunc(const Variant& ACode);
  Variant FormulaFuncToCode(TFormulaFunc AFormulaFunc);
  QString FormulaFuncToCapt(TFormulaFunc AFormulaFunc);
  TFilterTreeType CodeToFilterTreeType(const Variant& ACode);
  Variant FilterTreeTypeToCode(TFilterTreeType AFilterTreeType);
  QString FilterTreeTypeToCapt(TFilterTreeType AFilterTreeType);
  TCtrlType CodeToCtrlTreeType(const Variant& ACode);
  Variant CtrlTreeTypeToCode(TCtrlType ACtrlType);
  QString CtrlTreeTypeToCapt(TCtrlType ACtrlType);

  // Schema changes, on the changing statement inside the caller's
  // transaction; every name is checked as a plain identifier first.
  void CreateTable(const QString& ATable, const QString& APKField);
  void DropTable(const QString& ATable, const QString& APKFlied);
  void CreateField(const QString& ATable, const QString& AField, bool ANotNull, bool ADef0, TFldType AFldType,
                   int ASize, const QString& AAgrTable, const QString& AAgrField, const QString& APKField,
                   const QString& AAgrChildField);
  void DropField(const QString& ATable, const QString& AField);
  void CreateFK(const QString& AChildObjTable, const QString& AParentObjTable, const QString& AChildField,
                const QString& AParentObjPKField, TFKRule AFKRule);
  void CreateFKTrigger(const QString& AParentTable, const QString& AChildTable, const QString& APKField,
                       const QString& AFKField);
  void DropFKTrigger(const QString& AParentTable, const QString& AChildTable);

  // Values as a user sees and types them, by field type.
  QString VarToStrByFldType(const Variant& AValue, TFldType AFldType);
  Variant StrToVarByFldType(const QString& AValue, TFldType AFldType);

  TIBDatabase* IBDB() const { return ibdb.get(); }
  TIBTransaction* IBTRS() const { return ibtrs.get(); }
  TIBTransaction* IBTRC() const { return ibtrc.get(); }
  TIBSQL* IBSQLCStatement() const { return IBSQLC.get(); }

  // The client.ini found first (see clientini.h); tests point it elsewhere.
  QString IniFileName;

  std::unique_ptr<TObjList> ObjList;
  int CurrentUserId = 0;
  QString CurrentUserName;
  // What the person logged in may do; read at log-in from the engine.
  TRights Rights;
  bool Inited = false;
  bool Connected = false;

 private:
  template <class E>
  E CodeTo(TCodeTable<E>& ATable, const Variant& ACode);
  template <class E>
  Variant ToCode(TCodeTable<E>& ATable, E AMember, E ANone);
  template <class E>
  QString ToCapt(TCodeTable<E>& ATable, E AMember, E ANone, const char* AOperation);
  template <class E>
  void LoadTable(TCodeTable<E>& ATable);
  template <class E>
  const TCodeRec<E>* Find(TCodeTable<E>& ATable, E AMember);
  void FillCodeTables();

  // Opens the connection as the person, then again with their role.
  void OpenAsPerson();
  void LoginAsPerson();
  bool FEngineLogin = false;
  bool FSharedAccount = false;
  QString FLoginName;
  QString FLoginPassword;
  std::unique_ptr<TIBDatabase> ibdb;
  std::unique_ptr<TIBTransaction> ibtrs;
  std::unique_ptr<TIBTransaction> ibtrc;
  std::unique_ptr<TIBSQL> IBSQLS;
  std::unique_ptr<TIBSQL> IBSQLC;

  TCodeTable<TFldType> FldTypeTable;
  TCodeTable<TFKRule> FKRuleTable;
  TCodeTable<TFormulaFunc> FormulaFuncTable;
  TCodeTable<TFilterTreeType> FilterTreeTypeTable;
  TCodeTable<TCtrlType> CtrlTypeTable;
};

// The program's database; created and destroyed by the main window.
extern TDB* DB;
