/*
 * Builds a demo database on the Firebird server by running the TERVALON_INITDB program, then
 * checks what each person's account may do, both through isql-fb and through TDB and TPeople.
 * initTestCase picks a stamp that goes into the account names of this run, and FMade collects
 * those accounts for the destructor to drop along with the database. The tests share that one
 * database, so trial statements are rolled back and a changed password is put back. Work at a desk
 * goes through the global DB pointer, which is set before use and cleared when the test is done.
 */
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "dberrors.h"
#include "accounts.h"
#include "grants.h"
#include "people.h"
#include "rightsfixture.h"
#include "ibsql.h"
#include "rights.h"
#include "tdb.h"
#include "testdb.h"

// The engine as the wall: a demo database made on the server with an engine
// account per person and a role per account. The people are checked with
// isql-fb, as anyone at a desk could try; the accounts carry names unique to
// the run and are dropped afterwards, also when a test fails.
class TestServerRights : public QObject {
  Q_OBJECT
 public:
  ~TestServerRights() override;

 private slots:
  // Qt Test runs the slots in the order declared here, with initTestCase before the others, so
  // what one test commits is there for the next.
  void initTestCase();
  void personAtTheEngine_data();
  void personAtTheEngine();
  void sumTriggersWorkForPersonWithoutParentRights();
  void grantsAgreeWithDescribedRights();
  void programLogsInAsPerson();
  void refusedStatementReadsInRussian();
  void existingAccountIsNeverOverwritten();
  void administratorKeepsPeopleAndRoles();
  void failureBetweenStatementsChangesNothing_data();
  void failureBetweenStatementsChangesNothing();
  void ownPasswordChanges();

 private:
  // Firebird keeps unquoted names in upper case, so the name is raised to match: stamp t4211234
  // and ivanov give T4211234_IVANOV.
  QString Account(const QString& AWho) const { return (FStamp + QLatin1Char('_') + AWho).toUpper(); }
  QString Role(const QString& AWho) const;
  // isql-fb as the person with their role: whether every statement passed,
  // and what it printed.
  std::pair<bool, QString> Isql(const QString& AWho, const QString& ASql) const;
  std::pair<int, QString> Create(const QString& APath) const;
  QStringList SysdbaParams() const;
  void WriteIni(bool AWithAccount) const;
  std::unique_ptr<TIBDatabase> Connect(const QStringList& AParams) const;
  // A desk logged in as the person (DB is it until the end of the scope).
  std::unique_ptr<TDB> LogIn(const QString& AWho, const QString& APassword);
  std::pair<bool, QString> IsqlAs(const QString& AAccount, const QString& APassword, const QString& ARole,
                                  const QString& ASql) const;
  bool HasAccount(const QString& AAccount) const;
  // The described rights of a role on a table and the engine's grants.
  std::pair<TObjRight, TObjRight> RightsOf(const QString& ARole, const QString& ATable) const;

  QString FPassword;
  QString FStamp;
  QString FConnStr;
  QTemporaryDir FDir;
  QStringList FMade;  // accounts this run made
};


// Expects the short name without the stamp. A name other than telmar and ivanov falls through to
// the accountant's role, so a new demo person needs a branch here.
QString TestServerRights::Role(const QString& AWho) const {
  if (AWho == QLatin1String("telmar")) return AdminRoleName();
  return AWho == QLatin1String("ivanov") ? QStringLiteral("TRV_MANAGER") : QStringLiteral("TRV_ACCOUNTANT");
}

QStringList TestServerRights::SysdbaParams() const {
  return {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + FPassword, QStringLiteral("lc_ctype=UTF8")};
}

// Opens a connection of its own, apart from any desk's, so it sees only what others have
// committed. The caller owns it and must keep it alive longer than the transactions and statements
// built on its raw pointer.
std::unique_ptr<TIBDatabase> TestServerRights::Connect(const QStringList& AParams) const {
  auto db = std::make_unique<TIBDatabase>();
  db->DatabaseName = FConnStr;
  db->Params = AParams;
  db->Open();
  return db;
}

// Runs the database maker on APath with the run's copy of the description and returns its exit
// code with both output streams joined. It serves twice: for the main database, and for a second
// one that has to be refused.
std::pair<int, QString> TestServerRights::Create(const QString& APath) const {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ISC_PASSWORD"), FPassword);
  // The output is decoded as UTF-8 below and searched for Russian text, so the child process is
  // given a UTF-8 locale.
  env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(TERVALON_INITDB),
          {APath, QStringLiteral("--demo"), QStringLiteral("--description"), FDir.filePath(QStringLiteral("desc"))});
  // After ten minutes the result is -1. That also counts as nonzero where a refusal is expected,
  // and there the check of the printed text tells a timeout from the real refusal.
  if (!p.waitForFinished(600000)) return {-1, QStringLiteral("no end")};
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// Counts on each demo person's password being their short name, as in ivanov with ivanov. A test
// that changes such a password has to put it back.
std::pair<bool, QString> TestServerRights::Isql(const QString& AWho, const QString& ASql) const {
  return IsqlAs(Account(AWho), AWho, Role(AWho), ASql);
}

// Feeds ASql to a separate isql-fb process as the given account and returns whether it passed,
// with all that was printed. An empty ARole leaves the role option out, which suits checks of the
// log-in alone.
std::pair<bool, QString> TestServerRights::IsqlAs(const QString& AAccount, const QString& APassword,
                                                  const QString& ARole, const QString& ASql) const {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The password through the environment, never the command line.
  env.insert(QStringLiteral("ISC_USER"), AAccount);
  env.insert(QStringLiteral("ISC_PASSWORD"), APassword);
  p.setProcessEnvironment(env);
  // Errors and results come on different streams. Merged, they both end up in the text that is
  // searched for the failure.
  p.setProcessChannelMode(QProcess::MergedChannels);
  QStringList args{QStringLiteral("-q")};
  if (!ARole.isEmpty()) args << QStringLiteral("-role") << ARole;
  p.start(QStringLiteral("isql-fb"), args << FConnStr);
  p.waitForStarted();
  // With autoddl off, isql-fb does not commit DDL by itself, so the closing rollback undoes a
  // created table as well as changed rows, and a statement that is allowed leaves the shared
  // database as it was.
  p.write((QStringLiteral("set autoddl off;\n") + ASql + QStringLiteral("\nrollback;\n")).toUtf8());
  // End of input makes isql-fb finish after the rollback instead of waiting for more statements.
  p.closeWriteChannel();
  p.waitForFinished(60000);
  const QString out = QString::fromUtf8(p.readAll());
  // Success is read from the printed text, not the exit code: one failed statement among several
  // is enough to make the result false.
  return {!out.contains(QLatin1String("Statement failed")), out};
}

void TestServerRights::initTestCase() {
  FPassword = TTestDb::ServerPassword();
  QVERIFY2(!FPassword.isEmpty(), "no SYSDBA password: set TERVALON_TEST_SERVER_PASSWORD");
  QVERIFY(QFile::setPermissions(FDir.path(), QFileDevice::Permissions(0x7777)));
  // The leading letter matters, since an unquoted Firebird name cannot begin with a digit. The
  // process id with a number from 1000 to 9998 keeps runs on the same server apart.
  FStamp = QStringLiteral("t%1%2")
               .arg(QCoreApplication::applicationPid())
               .arg(QRandomGenerator::global()->bounded(1000, 9999));
  // The demo people come from this copy, marked with the stamp. Both calls of Create read the same
  // copy, which is why the second one meets accounts that already exist.
  QVERIFY(CopyDescriptionForRun(QStringLiteral(TERVALON_DESCRIPTION_DIR), FDir.filePath(QStringLiteral("desc")), FStamp));
  FConnStr = QStringLiteral("localhost:") + FDir.filePath(QStringLiteral("office.fdb"));
  const auto [code, out] = Create(FConnStr);
  // Listed before the result is checked: a failed QVERIFY2 returns at once, and the destructor
  // must still know the accounts that a half-finished run may have left.
  for (const char* who : {"telmar", "ivanov", "petrova"}) FMade << Account(QLatin1String(who));
  QVERIFY2(code == 0, qPrintable(out));
  QVERIFY2(out.contains(QStringLiteral("Учётные записи сервера (3)")), qPrintable(out));
}

TestServerRights::~TestServerRights() {
  // Empty means that initTestCase stopped before it turned to the server, so there is nothing to
  // drop.
  if (FConnStr.isEmpty()) return;
  // An exception that left a destructor would end the program, so a failed connection or drop is
  // swallowed here.
  try {
    auto db = Connect(SysdbaParams());
    TIBTransaction tr(db.get());
    TIBSQL q(db.get(), &tr);
    // Accounts belong to the server and would outlive the database file. Each is dropped in its
    // own transaction, so one that was never made does not keep the others from being dropped.
    for (const QString& a : FMade) {
      tr.StartTransaction();
      try {
        q.SetText(QStringLiteral("drop user %1 using plugin Srp").arg(a));
        q.ExecQuery();
        q.Close();
        tr.Commit();
      } catch (...) {
        tr.Rollback();  // not made (or made by someone else's run: never touched)
      }
    }
    db->DropDatabase();
  } catch (...) {
  }
}

// Each row names a person, the SQL to run as them and whether the engine must allow it. Many
// tables appear on both sides, allowed to one person and refused to another, so a grant that is
// too wide shows as well as one that is missing.
void TestServerRights::personAtTheEngine_data() {
  QTest::addColumn<QString>("who");
  QTest::addColumn<QString>("sql");
  QTest::addColumn<bool>("allowed");
  const QString creds = QStringLiteral("select count(*) from USRCRED;");
  QTest::newRow("manager reads no credentials") << "ivanov" << creds << false;
  QTest::newRow("accountant reads no credentials") << "petrova" << creds << false;
  QTest::newRow("administrator reads credentials") << "telmar" << creds << true;
  // Both statements must pass, as a single failure in the output makes the whole row count as
  // refused.
  QTest::newRow("manager reads the description") << "ivanov" << "select count(*) from OBJ; select count(*) from FLD;" << true;
  // Setting a column to itself still needs the update right, so the right is tested without a
  // change of data.
  QTest::newRow("manager changes no description")
      << "ivanov" << "update OBJ set OBJ_CAPT = OBJ_CAPT;" << false;
  QTest::newRow("manager writes no rights")
      << "ivanov" << "insert into OBJRIGHT (OBJRIGHT_ID, USRROLE_ID, OBJ_ID) values (-1, 2, 1);" << false;
  QTest::newRow("manager grants himself nothing")
      << "ivanov" << "grant select on PRODPAYM to role TRV_MANAGER;" << false;
  QTest::newRow("administrator changes the description")
      << "telmar" << "update OBJ set OBJ_CAPT = OBJ_CAPT;" << true;
  QTest::newRow("manager creates no table") << "ivanov" << "create table HRX (A integer);" << false;
  QTest::newRow("manager alters no table") << "ivanov" << "alter table DEAL add HRX integer;" << false;
  // The table does not stay: the rollback at the end of the isql-fb input takes it away.
  QTest::newRow("administrator creates a table") << "telmar" << "create table HRX (A integer);" << true;
  QTest::newRow("manager reads no payment parts") << "ivanov" << "select count(*) from PRODPAYM;" << false;
  QTest::newRow("accountant reads no shipment parts") << "petrova" << "select count(*) from PRODSHIP;" << false;
  QTest::newRow("manager reads deals") << "ivanov" << "select count(*) from DEAL;" << true;
  // The engine checks the right for the statement whether or not a row matches, so the key -1
  // tests deletion without touching a deal.
  QTest::newRow("manager deletes no deal") << "ivanov" << "delete from DEAL where DEAL_ID = -1;" << false;
  QTest::newRow("accountant deletes a payment") << "petrova" << "delete from DEALPAYM where DEALPAYM_ID = -1;" << true;
  QTest::newRow("accountant changes no deal") << "petrova" << "update DEAL set DEAL_NOTE = 'x' where DEAL_ID = -1;"
                                              << false;
  // Firebird checks the use of a generator apart from the insert into the table, so this row
  // passes only when the manager has both.
  QTest::newRow("manager keeps his own layout")
      << "ivanov" << "insert into USRLAYOUT (USRLAYOUT_ID, USR_ID, TBL_ID) values (gen_id(USRLAYOUT_ID, 1), 2, 1);"
      << true;
}

void TestServerRights::personAtTheEngine() {
  QFETCH(QString, who);
  QFETCH(QString, sql);
  QFETCH(bool, allowed);
  const auto [passed, out] = Isql(who, sql);
  QVERIFY2(passed == allowed, qPrintable(out));
  // A misspelt statement would fail too and look like a refusal, so the printed reason must speak
  // of a permission or a privilege.
  if (!allowed)
    QVERIFY2(out.contains(QLatin1String("permission")) || out.contains(QLatin1String("privilege")),
             qPrintable(out));
}

// The accountant may add payments but not change deals or their products:
// the sum triggers change them with their own grants.
void TestServerRights::sumTriggersWorkForPersonWithoutParentRights() {
  // sql_role_name puts the role in force for this connection, so that what is tested is the
  // accountant's grants and not SYSDBA's.
  auto db = Connect({QStringLiteral("user_name=") + Account(QStringLiteral("petrova")), QStringLiteral("password=petrova"),
                     QStringLiteral("sql_role_name=TRV_ACCOUNTANT"), QStringLiteral("lc_ctype=UTF8")});
  TIBTransaction tr(db.get());
  tr.Params << QStringLiteral("write") << QStringLiteral("concurrency");
  TIBSQL q(db.get(), &tr);
  tr.StartTransaction();
  // Takes a product with at least 1 still owed, so that the part of 1 added below fits. One priced
  // 10 with 9.50 paid is passed over, as only 0.50 is left.
  q.SetText(QStringLiteral(
      "select first 1 p.DEALPROD_ID, p.DEAL_ID, coalesce(p.DEALPROD_PAID, 0), coalesce(d.DEAL_PAID, 0)\n"
      "from DEALPROD p join DEAL d on d.DEAL_ID = p.DEAL_ID\n"
      "where p.DEALPROD_PAY - coalesce(p.DEALPROD_PAID, 0) >= 1 order by p.DEALPROD_ID"));
  q.ExecQuery();
  QVERIFY(!q.Eof());
  const int prod = q.Field(0).AsInteger(), deal = q.Field(1).AsInteger();
  // Kept as text to be compared exactly later. The coalesce in the query turns a sum never set
  // into 0.
  const QString paid = q.Field(2).AsString(), dealPaid = q.Field(3).AsString();
  q.Close();
  q.SetText(QStringLiteral("insert into DEALPAYM (DEALPAYM_ID, DEAL_ID, DEALPAYM_DATE, DEALPAYM_SUM)\n"
                           "values (gen_id(DEALPAYM_ID, 1), :D, current_date, 1) returning DEALPAYM_ID"));
  q.ParamByName(QStringLiteral("D")) = deal;
  q.ExecQuery();
  const int paym = q.Field(0).AsInteger();
  q.Close();
  q.SetText(QStringLiteral("insert into PRODPAYM (PRODPAYM_ID, DEALPAYM_ID, DEALPROD_ID, PRODPAYM_SUM)\n"
                           "values (gen_id(PRODPAYM_ID, 1), :M, :P, 1)"));
  q.ParamByName(QStringLiteral("M")) = paym;
  q.ParamByName(QStringLiteral("P")) = prod;
  q.ExecQuery();
  q.Close();
  // Read in the same transaction, so the triggers' work is visible before any commit. Taking 1 off
  // again must give the old figures: 4.00 paid becomes 5.00 with the new part, and 5.00 - 1 is
  // 4.00.
  q.SetText(QStringLiteral("select p.DEALPROD_PAID - 1, d.DEAL_PAID - 1 from DEALPROD p join DEAL d on d.DEAL_ID = "
                           "p.DEAL_ID where p.DEALPROD_ID = :P"));
  q.ParamByName(QStringLiteral("P")) = prod;
  q.ExecQuery();
  QCOMPARE(q.Field(0).AsString(), paid);
  QCOMPARE(q.Field(1).AsString(), dealPaid);
  q.Close();
  // The payment was only a trial, and the rollback takes back both inserts together with the sums
  // that the triggers changed.
  tr.Rollback();
}

// Every described right is the engine's grant, and the engine grants a role
// nothing the description does not say.
void TestServerRights::grantsAgreeWithDescribedRights() {
  auto db = Connect(SysdbaParams());
  TIBTransaction tr(db.get());
  tr.Params << QStringLiteral("read") << QStringLiteral("concurrency");
  // Two statements, because q keeps its cursor open through the loop while e runs the lookups of
  // the engine's grants.
  TIBSQL q(db.get(), &tr), e(db.get(), &tr);
  tr.StartTransaction();
  // The cross join yields every pair of role and object, and the left join with coalesce turns a
  // pair without an OBJRIGHT row into four zeros. A grant that the description does not mention is
  // therefore caught too, which a plain join would miss.
  q.SetText(QStringLiteral(
      "select r.USRROLE_NAME, o.OBJ_TABLE, coalesce(x.OBJRIGHT_SEL, 0), coalesce(x.OBJRIGHT_INS, 0),\n"
      "coalesce(x.OBJRIGHT_UPD, 0), coalesce(x.OBJRIGHT_DEL, 0)\n"
      "from USRROLE r cross join OBJ o left join OBJRIGHT x on x.USRROLE_ID = r.USRROLE_ID and x.OBJ_ID = o.OBJ_ID\n"
      "where r.USRROLE_NAME <> 'RDB$ADMIN'"));
  q.ExecQuery();
  int checked = 0;
  while (!q.Eof()) {
    const TObjRight described{q.Field(2).AsInteger() == 1, q.Field(3).AsInteger() == 1, q.Field(4).AsInteger() == 1,
                              q.Field(5).AsInteger() == 1};
    const QString what = q.Field(0).AsString() + QLatin1Char(' ') + q.Field(1).AsString();
    QVERIFY2(EngineRightsOf(e, q.Field(0).AsString(), q.Field(1).AsString()) == described, qPrintable(what));
    ++checked;
    q.Next();
  }
  q.Close();
  // With no rows the loop would pass without comparing anything, so a minimum number of pairs is
  // required.
  QVERIFY(checked > 40);
}

// Without an account in the file, a desk connects with the name and password given to
// SetLoginAccount. With one, the desks share SYSDBA and EngineLogin is false. Truncating drops the
// account lines that an earlier call may have written.
void TestServerRights::WriteIni(bool AWithAccount) const {
  QFile f(FDir.filePath(QStringLiteral("client.ini")));
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QString text = QStringLiteral("[DataBase]\nDataBaseName=%1\n").arg(FConnStr);
  if (AWithAccount) text += QStringLiteral("user_name=SYSDBA\npassword=%1\n").arg(FPassword);
  f.write(text.toUtf8());
}

// The log-in's name and password go to the engine, and the connection takes
// the person's role; the rights come from the engine's catalogue.
void TestServerRights::programLogsInAsPerson() {
  WriteIni(false);
  // What each person must get: ReadParts is reading PRODPAYM, which the accountant may do and the
  // manager may not, and DeleteDeal is left to the administrator alone.
  struct TCase {
    QString Who, Password;
    bool Admin, ReadParts, DeleteDeal;
  };
  for (const TCase& c : {TCase{QStringLiteral("ivanov"), QStringLiteral("ivanov"), false, false, false},
                         TCase{QStringLiteral("petrova"), QStringLiteral("petrova"), false, true, false},
                         TCase{QStringLiteral("telmar"), QStringLiteral("telmar"), true, true, true}}) {
    TDB desk;
    DB = &desk;
    desk.IniFileName = FDir.filePath(QStringLiteral("client.ini"));
    // Set before Connect, since in this mode it is the engine that checks the name and password
    // while connecting. Login then takes the same pair.
    desk.SetLoginAccount(FStamp + QLatin1Char('_') + c.Who, c.Password);
    desk.Connect();
    QVERIFY(desk.EngineLogin());
    desk.Init();
    desk.Login(FStamp + QLatin1Char('_') + c.Who, c.Password);
    QCOMPARE(desk.Rights.Admin(), c.Admin);
    QCOMPARE(desk.Rights.Role(), Role(c.Who));
    QCOMPARE(desk.Rights.CanRead(QStringLiteral("PRODPAYM")), c.ReadParts);
    QCOMPARE(desk.Rights.CanDelete(QStringLiteral("DEAL")), c.DeleteDeal);
    QVERIFY(desk.Rights.CanRead(QStringLiteral("DEAL")));
    QVERIFY(!desk.CurrentUserName.isEmpty());
    desk.Deinit();
    desk.Disconnect();
    DB = nullptr;
  }
  // A wrong password, an unknown name: the log-in's own answer.
  for (const auto& [name, pas] : {std::pair{FStamp + QStringLiteral("_ivanov"), QStringLiteral("wrong")},
                                  std::pair{FStamp + QStringLiteral("_nobody"), QStringLiteral("ivanov")},
                                  std::pair{QStringLiteral("a b"), QStringLiteral("ivanov")}}) {
    TDB desk;
    DB = &desk;
    desk.IniFileName = FDir.filePath(QStringLiteral("client.ini"));
    desk.SetLoginAccount(name, pas);
    // The refusal may come as either exception type, but the person must read the same sentence
    // each time, so the answer does not tell an unknown name from a wrong password.
    try {
      desk.Connect();
      QFAIL("connected with a wrong name or password");
    } catch (EIBError& e) {
      QCOMPARE(IBErrorMessage(e), QStringLiteral("Неверный логин или пароль."));
    } catch (const ExceptionPos& e) {
      QCOMPARE(e.Message(), QStringLiteral("Неверный логин или пароль."));
    }
    DB = nullptr;
  }
  // client.ini naming an account: the desks share it, the log-in is the
  // program's own, as before.
  WriteIni(true);
  TDB desk;
  DB = &desk;
  desk.IniFileName = FDir.filePath(QStringLiteral("client.ini"));
  desk.Connect();
  QVERIFY(!desk.EngineLogin());
  QVERIFY(desk.SharedAccount());
  desk.Init();
  desk.Login(FStamp + QStringLiteral("_ivanov"), QStringLiteral("ivanov"));
  // On a shared account the person's role does not limit them: ivanov, who is no administrator in
  // the loop above, is one here.
  QVERIFY(desk.Rights.Admin());
  desk.Deinit();
  desk.Disconnect();
  DB = nullptr;
}

void TestServerRights::refusedStatementReadsInRussian() {
  WriteIni(false);
  TDB desk;
  DB = &desk;
  desk.IniFileName = FDir.filePath(QStringLiteral("client.ini"));
  desk.SetLoginAccount(FStamp + QStringLiteral("_ivanov"), QStringLiteral("ivanov"));
  desk.Connect();
  desk.Init();
  desk.Login(FStamp + QStringLiteral("_ivanov"), QStringLiteral("ivanov"));
  desk.StartTransaction();
  TIBSQL* q = desk.IBSQLCStatement();
  q->SetText(QStringLiteral("delete from DEAL where DEAL_ID = -1"));
  // Stays empty if the deletion is let through, so the comparison below fails in that case as
  // well.
  QString msg;
  try {
    q->ExecQuery();
  } catch (EIBError& e) {
    msg = IBErrorMessage(e);
  }
  q->Close();
  desk.RollbackTransaction();
  // The object is named by its Russian caption and not as DEAL, so the engine's raw text would not
  // pass.
  QCOMPARE(msg, QStringLiteral("Нет права удаления на объект \"Сделка\"."));
  desk.Deinit();
  desk.Disconnect();
  DB = nullptr;
}

// A second database made with the same people: their accounts are there, so
// it is refused, and the accounts keep their passwords.
void TestServerRights::existingAccountIsNeverOverwritten() {
  const QString other = QStringLiteral("localhost:") + FDir.filePath(QStringLiteral("second.fdb"));
  const auto [code, out] = Create(other);
  QVERIFY2(code != 0, qPrintable(out));
  QVERIFY2(out.contains(QStringLiteral("уже есть на сервере")), qPrintable(out));
  // Isql logs in with ivanov's first password, so this passes only if the refused run left the
  // account as it was.
  const auto [passed, isql] = Isql(QStringLiteral("ivanov"), QStringLiteral("select count(*) from DEAL;"));
  QVERIFY2(passed, qPrintable(isql));
  // The refusal must leave no database behind either: opening it has to throw, and a successful
  // Open runs into QFAIL.
  try {
    TIBDatabase gone;
    gone.DatabaseName = other;
    gone.Params = SysdbaParams();
    gone.Open();
    QFAIL("the refused database stayed");
  } catch (const EIBError&) {
  }
}

// Takes the full name with the stamp, unlike Isql, which adds it. The caller owns the desk while
// DB holds only a raw pointer to it, so after the desk is reset DB must be cleared or pointed at
// another desk before it is used again.
std::unique_ptr<TDB> TestServerRights::LogIn(const QString& AWho, const QString& APassword) {
  WriteIni(false);
  auto desk = std::make_unique<TDB>();
  DB = desk.get();
  desk->IniFileName = FDir.filePath(QStringLiteral("client.ini"));
  desk->SetLoginAccount(AWho, APassword);
  desk->Connect();
  desk->Init();
  desk->Login(AWho, APassword);
  return desk;
}

// Asks over a new SYSDBA connection, so the answer does not depend on the rights or the open
// transaction of the desk under test.
bool TestServerRights::HasAccount(const QString& AAccount) const {
  auto db = Connect(SysdbaParams());
  TIBTransaction tr(db.get());
  TIBSQL q(db.get(), &tr);
  tr.StartTransaction();
  const bool found = AccountExists(q, AAccount);
  tr.Commit();
  return found;
}

// The first of the pair is what OBJRIGHT says and the second what the engine has granted. Without
// a row in OBJRIGHT the first keeps its default value. A new connection for each call means that
// only committed changes count.
std::pair<TObjRight, TObjRight> TestServerRights::RightsOf(const QString& ARole, const QString& ATable) const {
  auto db = Connect(SysdbaParams());
  TIBTransaction tr(db.get());
  tr.Params << QStringLiteral("read") << QStringLiteral("concurrency");
  TIBSQL q(db.get(), &tr);
  tr.StartTransaction();
  TObjRight described;
  q.SetText(QStringLiteral("select x.OBJRIGHT_SEL, x.OBJRIGHT_INS, x.OBJRIGHT_UPD, x.OBJRIGHT_DEL from OBJRIGHT x\n"
                           "join USRROLE r on r.USRROLE_ID = x.USRROLE_ID join OBJ o on o.OBJ_ID = x.OBJ_ID\n"
                           "where r.USRROLE_NAME = :R and o.OBJ_TABLE = :T"));
  q.ParamByName(QStringLiteral("R")) = ARole;
  q.ParamByName(QStringLiteral("T")) = ATable;
  q.ExecQuery();
  if (!q.Eof())
    described = {q.Field(0).AsInteger() == 1, q.Field(1).AsInteger() == 1, q.Field(2).AsInteger() == 1,
                 q.Field(3).AsInteger() == 1};
  q.Close();
  const TObjRight engine = EngineRightsOf(q, ARole, ATable);
  tr.Commit();
  return {described, engine};
}

namespace {

// Works through DB, so a desk must be connected. The first row is read without a check for the
// end, so ATable has to be a table listed in OBJ.
int ObjId(const QString& ATable) {
  auto q = DB->CreateIBSQLS();
  q->SetText(QStringLiteral("select OBJ_ID from OBJ where OBJ_TABLE = :T"));
  q->ParamByName(QStringLiteral("T")) = ATable;
  q->ExecQuery();
  const int id = q->Field(0).AsInteger();
  q->Close();
  return id;
}

// Runs AWork and returns the message a person would read, or an empty string when nothing was
// thrown. An action that wrongly succeeds therefore fails the callers' checks for a given text.
// Exceptions of other types pass through.
QString ErrorOf(const std::function<void()>& AWork) {
  try {
    AWork();
  } catch (EIBError& e) {
    return IBErrorMessage(e);
  } catch (const ExceptionPos& e) {
    return e.Message();
  }
  return QString();
}

}  // namespace

// telmar in "Пользователи и права": a role, its rights, a person with it,
// who then logs in and may do exactly that.
void TestServerRights::administratorKeepsPeopleAndRoles() {
  auto desk = LogIn(FStamp + QStringLiteral("_telmar"), QStringLiteral("telmar"));
  TPeople people(true);
  QVERIFY(ErrorOf([&] { people.AddRole(QStringLiteral("менеджер")); }).contains(QStringLiteral("уже есть")));
  const int role = people.AddRole(QStringLiteral("Кладовщик"));
  // The engine's name of the role is built from its id and not from the Russian caption: id 7
  // gives TRV_ROLE_7.
  const QString roleName = QStringLiteral("TRV_ROLE_%1").arg(role);
  // The four flags stand for reading, adding, changing and deleting, in that order, so this role
  // may read and add products but neither change nor delete them.
  people.StoreRight(role, ObjId(QStringLiteral("PROD")), TObjRight{true, true, false, false});
  people.StoreRight(role, ObjId(QStringLiteral("PRODGRP")), TObjRight{true, false, false, false});
  people.StoreRight(role, ObjId(QStringLiteral("CURR")), TObjRight{true, false, false, false});
  // DEAL was given no right and is in the list on purpose: there the description and the engine
  // must agree on nothing granted.
  for (const char* t : {"PROD", "PRODGRP", "CURR", "DEAL"}) {
    const auto [described, engine] = RightsOf(roleName, QLatin1String(t));
    QVERIFY2(described == engine, t);
  }
  // Equality would also hold if neither side had stored anything, so one right is checked for
  // being there.
  QVERIFY(RightsOf(roleName, QStringLiteral("PROD")).second.Add);

  const QString login = FStamp + QStringLiteral("_sklad");
  // Noted before the account is made, so that it is dropped even if a check further down ends the
  // test.
  FMade << AccountName(login);
  QVERIFY(ErrorOf([&] { people.AddPerson(QStringLiteral("a b"), QStringLiteral("Склад"), QStringLiteral("x"), role); })
              .contains(QStringLiteral("не подходит")));
  QVERIFY(ErrorOf([&] { people.AddPerson(login, QStringLiteral("Склад"), QString(), role); })
              .contains(QStringLiteral("Пароль не может быть пустым")));
  // An apostrophe ends a string literal in SQL. The log-ins below with the same password show that
  // it reaches the engine whole.
  people.AddPerson(login, QStringLiteral("Кладовщик Склад"), QStringLiteral("sklad'1"), role);
  QVERIFY(ErrorOf([&] { people.AddPerson(login, QStringLiteral("Ещё"), QStringLiteral("x"), role); })
              .contains(QStringLiteral("уже есть")));
  // The role's holder keeps it from being deleted.
  QVERIFY(ErrorOf([&] { people.DeleteRole(role); }).contains(QStringLiteral("Кладовщик Склад")));
  // The last administrator keeps the administrators' role.
  TPerson admin;
  for (const TPerson& p : people.People())
    if (p.Login == FStamp + QStringLiteral("_telmar")) admin = p;
  // Makes sure the search found telmar. With an empty person the refusal expected next would prove
  // nothing.
  QVERIFY(admin.Id != 0);
  QVERIFY(ErrorOf([&] { people.SetRole(admin, role); }).contains(QStringLiteral("последний администратор")));
  desk->Deinit();
  desk->Disconnect();
  desk.reset();

  // The new person with the engine.
  QVERIFY(IsqlAs(AccountName(login), QStringLiteral("sklad'1"), roleName, QStringLiteral("insert into PROD (PROD_ID, "
                                                                                          "PRODGRP_ID, PROD_CAPT, CURR_ID, PROD_PRICE) select gen_id(PROD_ID, 1), 1, 'x', 1, 1 from RDB$DATABASE;"))
              .first);
  QVERIFY(!IsqlAs(AccountName(login), QStringLiteral("sklad'1"), roleName, QStringLiteral("select count(*) from DEAL;"))
               .first);
  auto own = LogIn(login, QStringLiteral("sklad'1"));
  QCOMPARE(own->CurrentUserName, QStringLiteral("Кладовщик Склад"));
  QVERIFY(!own->Rights.Admin());
  QVERIFY(own->Rights.CanRead(QStringLiteral("PROD")) && own->Rights.CanAdd(QStringLiteral("PROD")));
  QVERIFY(!own->Rights.CanDelete(QStringLiteral("PROD")) && !own->Rights.CanRead(QStringLiteral("DEAL")));
  own->Deinit();
  own->Disconnect();
  own.reset();

  // Switched off, the account cannot log in; on again, it can; its role
  // changed to another takes effect at the next log-in.
  desk = LogIn(FStamp + QStringLiteral("_telmar"), QStringLiteral("telmar"));
  TPerson sklad;
  for (const TPerson& p : people.People())
    if (p.Login == login) sklad = p;
  QCOMPARE(sklad.RoleId, role);
  people.SetActive(sklad, false);
  // No role is named and RDB$DATABASE is a system table with one row, so the result depends on the
  // log-in alone and not on the rights of a role.
  QVERIFY(!IsqlAs(AccountName(login), QStringLiteral("sklad'1"), QString(), QStringLiteral("select 1 from RDB$DATABASE;")).first);
  people.SetActive(sklad, true);
  people.SetPassword(sklad, QStringLiteral("new2"));
  QVERIFY(IsqlAs(AccountName(login), QStringLiteral("new2"), QString(), QStringLiteral("select 1 from RDB$DATABASE;")).first);
  int manager = 0;
  for (const TRole& r : people.Roles())
    if (r.Name == QLatin1String("TRV_MANAGER")) manager = r.Id;
  // Has to come before DeleteRole, which was refused above while this person still held the role.
  people.SetRole(sklad, manager);
  people.DeleteRole(role);  // nobody holds it now
  QVERIFY(IsqlAs(AccountName(login), QStringLiteral("new2"), QStringLiteral("TRV_MANAGER"),
                 QStringLiteral("select count(*) from DEAL;")).first);
  // A second administrator, who may then take the role from the first.
  int adminRole = 0;
  for (const TRole& r : people.Roles())
    if (r.Admin()) adminRole = r.Id;
  // Keeps the local copy in step with the role just given, as the one it was read with is deleted
  // by now, before it is passed to SetRole again.
  sklad.RoleId = manager;
  people.SetRole(sklad, adminRole);
  // USRCRED is refused to a manager in personAtTheEngine, so reading it shows that the
  // administrators' role has really been granted.
  QVERIFY(IsqlAs(AccountName(login), QStringLiteral("new2"), AdminRoleName(), QStringLiteral("select count(*) from USRCRED;")).first);
  desk->Deinit();
  desk->Disconnect();
  desk.reset();
  DB = nullptr;
}

// The number is the step at which the hook raises its error. A change made of several statements
// has a row for each point where it could be cut in two, such as an account made but its role not
// yet granted.
void TestServerRights::failureBetweenStatementsChangesNothing_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<int>("at");
  QTest::newRow("person: before the account") << "person" << 1;
  QTest::newRow("person: before the role") << "person" << 2;
  QTest::newRow("right: before the grants") << "right" << 1;
  QTest::newRow("right: between the grants") << "right" << 2;
  QTest::newRow("role: before the engine's role") << "role" << 1;
}

// Breaks a change at the chosen step, then compares people, roles, rights and accounts with what
// was there before. Both the program's tables and the engine's own state are looked at, since a
// change touches the two together.
void TestServerRights::failureBetweenStatementsChangesNothing() {
  QFETCH(QString, change);
  QFETCH(int, at);
  auto desk = LogIn(FStamp + QStringLiteral("_telmar"), QStringLiteral("telmar"));
  TPeople people(true);
  int manager = 0;
  for (const TRole& r : people.Roles())
    if (r.Name == QLatin1String("TRV_MANAGER")) manager = r.Id;
  const size_t peopleBefore = people.People().size(), rolesBefore = people.Roles().size();
  const auto rightBefore = RightsOf(QStringLiteral("TRV_MANAGER"), QStringLiteral("CURR"));
  const QString login = FStamp + QStringLiteral("_fail");
  // The account is expected not to exist in the end. If it does after all, the destructor drops
  // it, and otherwise that drop fails and is rolled back.
  FMade << AccountName(login);
  // The hook is static and so applies to every TPeople until it is cleared. The step is captured
  // by value and only the matching one raises.
  TPeople::BeforeStatement = [at](int AStep) {
    if (AStep == at) RaiseErr(QStringLiteral("сбой между операторами"));
  };
  const QString error = ErrorOf([&] {
    if (change == QLatin1String("person")) people.AddPerson(login, QStringLiteral("Сбой"), QStringLiteral("x"), manager);
    if (change == QLatin1String("right"))
      people.StoreRight(manager, ObjId(QStringLiteral("CURR")), TObjRight{true, true, true, true});
    if (change == QLatin1String("role")) people.AddRole(QStringLiteral("Сбойная"));
  });
  // Reached even though the change failed, because ErrorOf catches the error. Left in place, the
  // hook would break changes made by later tests.
  TPeople::BeforeStatement = nullptr;
  // Shows that the chosen step was really reached: had the hook not fired, the text would be empty
  // and the unchanged counts would mean nothing.
  QCOMPARE(error, QStringLiteral("сбой между операторами"));
  QCOMPARE(people.People().size(), peopleBefore);
  QCOMPARE(people.Roles().size(), rolesBefore);
  QVERIFY(!HasAccount(AccountName(login)));
  const auto rightAfter = RightsOf(QStringLiteral("TRV_MANAGER"), QStringLiteral("CURR"));
  QVERIFY(rightAfter.first == rightBefore.first && rightAfter.second == rightBefore.second);
  // Beyond both sides being as before, the description and the engine's grants must still agree
  // with each other.
  QVERIFY(rightAfter.first == rightAfter.second);
  desk->Deinit();
  desk->Disconnect();
  desk.reset();
  DB = nullptr;
}

void TestServerRights::ownPasswordChanges() {
  auto desk = LogIn(FStamp + QStringLiteral("_petrova"), QStringLiteral("petrova"));
  TPeople::SetOwnPassword(true, QStringLiteral("Петрова-2"));
  // A separate process logs in with the new password, which shows that the engine's account has
  // changed and not just the desk's view of it.
  QVERIFY(IsqlAs(Account(QStringLiteral("petrova")), QStringLiteral("Петрова-2"), QString(),
                 QStringLiteral("select 1 from RDB$DATABASE;")).first);
  // Put back because Isql takes the short name as the password, and a later test run as petrova
  // would otherwise be refused at the log-in.
  TPeople::SetOwnPassword(true, QStringLiteral("petrova"));
  desk->Deinit();
  desk->Disconnect();
  desk.reset();
  DB = nullptr;
}

QTEST_GUILESS_MAIN(TestServerRights)
#include "tst_server_rights.moc"
