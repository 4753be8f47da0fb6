/*
 * Exercises TDB and ReadDBParams: reading connection settings from an ini file, login, generator
 * values and transactions. The tests share one temporary database, filled in initTestCase with
 * users and a GOODS table, but each takes its own TDB from MakeDB, so login state does not carry
 * over between them. Committed changes and generator steps do carry over. For that reason the
 * tests compare with a value read just before and not with a fixed one.
 */
#include <QTest>

#include "buildconfig.h"
#include "tdb.h"
#include "testdb.h"

class TestTDB : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void readDBParams_data();
  void readDBParams();
  void loginChecks_data();
  void loginChecks();
  void failedThenSuccessfulLogin();
  void generatorValuesAreConsecutive();
  void generatorNameIsChecked();
  void readingSeesCommittedChange();
  void nowaitConflictFailsAtOnce();
  void rollbackDiscards();

 private:
  std::unique_ptr<TTestDb> FDb;
};

void TestTDB::initTestCase() {
  QStringList ddl = TTestDb::UserTables();
  ddl << QStringLiteral("create sequence GOODS_ID")
      << QStringLiteral("create table GOODS (GOODS_ID integer not null primary key, GOODS_CAPT varchar(50))")
      << QStringLiteral("insert into GOODS values (1, 'Чай')");
  FDb = std::make_unique<TTestDb>(ddl);
  // The ids matter to the tests below, which expect 1 for admin and 2 for kassa. The third user is
  // given an empty password, for the case where even an empty password must not log in.
  FDb->AddUser(1, QStringLiteral("admin"), QStringLiteral("Администратор"), QStringLiteral("секрет 1"));
  FDb->AddUser(2, QStringLiteral("kassa"), QStringLiteral("Кассир"), QStringLiteral("k"));
  FDb->AddUser(3, QStringLiteral("nocred"), QStringLiteral("Без пароля"), QString());
}

void TestTDB::readDBParams_data() {
  QTest::addColumn<QStringList>("ini");  // empty: no file at all
  QTest::addColumn<QString>("name");
  QTest::addColumn<QStringList>("params");
  // The macro has to be a string literal, since it is joined to "password=" at compile time.
  const QString defPas = QStringLiteral("password=" TERVALON_DEFAULT_DB_PASSWORD);
  QTest::newRow("no file") << QStringList() << "base.fdb"
                           << QStringList{"user_name=SYSDBA", defPas, "lc_ctype=UTF8"};
  // Commas, semicolons and a second equals sign belong to the password; the value must arrive in
  // one piece. lc_ctype comes from the last argument of ReadDBParams, not from the ini file.
  QTest::newRow("values as written")
      << QStringList{"[DataBase]", "DataBaseName=C:\\db\\base.fdb", "user_name=IVAN", "password=a,b;c=d"}
      << "C:\\db\\base.fdb" << QStringList{"user_name=IVAN", "password=a,b;c=d", "lc_ctype=UTF8"};
  // The mere presence of crypt_user_name, even with no value, drops user_name from the parameters,
  // including the plain one given beside it. The password is unaffected and falls back to the
  // default.
  QTest::newRow("crypt user") << QStringList{"[DataBase]", "user_name=IVAN", "crypt_user_name="} << "base.fdb"
                              << QStringList{defPas, "lc_ctype=UTF8"};
  // With both crypt keys present neither a user nor a password is passed, although a plain
  // password is there. The odd spelling also checks that section and key names match regardless of
  // case.
  QTest::newRow("both crypt keys") << QStringList{"[database]", "Crypt_User_Name=1", "crypt_password=x", "password=p"}
                                   << "base.fdb" << QStringList{"lc_ctype=UTF8"};
  // The DataBaseName under [Other] must not be picked up, so the name falls back to the base.fdb
  // passed by the caller.
  QTest::newRow("other section ignored") << QStringList{"[Other]", "DataBaseName=x.fdb", "[DataBase]"} << "base.fdb"
                                         << QStringList{"user_name=SYSDBA", defPas, "lc_ctype=UTF8"};
}

void TestTDB::readDBParams() {
  QFETCH(QStringList, ini);
  QFETCH(QString, name);
  QFETCH(QStringList, params);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("client.ini"));
  // For an empty list no file is written, and the path then names a file that does not exist in
  // the fresh directory.
  if (!ini.isEmpty()) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Lines are joined with CR LF, so a reader that kept the CR would fail the comparison. The
    // file object ends with this block, which flushes and closes it before ReadDBParams opens the
    // same path.
    f.write(ini.join(QStringLiteral("\r\n")).toUtf8());
  }
  TIBDatabase db;
  // An entry left from before must be gone afterwards: the list is replaced, not extended. The
  // comparison below covers the order of the entries too.
  db.Params << QStringLiteral("stale=1");
  ReadDBParams(&db, file, QStringLiteral("base.fdb"), QStringLiteral("UTF8"));
  QCOMPARE(db.DatabaseName, name);
  QCOMPARE(db.Params, params);
}

void TestTDB::loginChecks_data() {
  QTest::addColumn<QString>("login");
  QTest::addColumn<QString>("password");
  QTest::addColumn<bool>("ok");
  QTest::newRow("right") << "admin" << "секрет 1" << true;
  QTest::newRow("wrong") << "admin" << "секрет 2" << false;
  QTest::newRow("empty") << "admin" << "" << false;
  QTest::newRow("case of login does not matter") << "ADMIN" << "секрет 1" << true;
  QTest::newRow("login longer than the column") << QString(51, QLatin1Char('a')) << "секрет 1" << false;
  // Cut anywhere from 5 to 55 characters, this login would be "admin" plus blanks, and the column
  // ignores trailing blanks. The overlong name must therefore be refused, not shortened.
  QTest::newRow("right login, longer than the column") << "admin" + QString(50, QLatin1Char(' ')) + "x"
                                                       << "секрет 1" << false;
  QTest::newRow("unknown") << "nobody" << "секрет 1" << false;
  // The column ignores trailing blanks; control characters and NUL are never
  // part of a name, wherever they stand.
  QTest::newRow("trailing newline") << "admin\n" << "секрет 1" << false;
  // The length 6 is passed explicitly because without it fromUtf16 would stop at the NUL and yield
  // just "adm".
  QTest::newRow("NUL inside") << QString::fromUtf16(u"adm\u0000in", 6) << "секрет 1" << false;
  QTest::newRow("NUL at the end") << QString::fromUtf16(u"admin\u0000", 6) << "секрет 1" << false;
  QTest::newRow("tab") << "admin\t" << "секрет 1" << false;
  QTest::newRow("no credential") << "nocred" << "" << false;
  QTest::newRow("injection text") << "admin' or '1'='1" << "x" << false;
}

void TestTDB::loginChecks() {
  QFETCH(QString, login);
  QFETCH(QString, password);
  QFETCH(bool, ok);
  auto db = FDb->MakeDB();
  db->Connect();
  QVERIFY(db->Connected);
  try {
    db->Login(login, password);
    // Login reports refusal by throwing, so reaching this line with ok false means a bad login was
    // let in. Both accepted rows are spellings of admin, hence the fixed id 1 below.
    QVERIFY(ok);
    QCOMPARE(db->CurrentUserId, 1);
    QCOMPARE(db->CurrentUserName, QStringLiteral("Администратор"));
  } catch (const ExceptionPos& e) {
    QVERIFY2(!ok, qPrintable(e.Message()));
    // The text is the same for an unknown login, a wrong password and a user without a credential,
    // and no inner exception is attached, so the caller cannot tell which check failed.
    QCOMPARE(e.Message(), QStringLiteral("Неверный логин или пароль."));
    QVERIFY(!e.Inner);
    QCOMPARE(db->CurrentUserId, 0);
  }
  db->Disconnect();
  QVERIFY(!db->Connected);
  // Disconnect has to close the underlying connection as well as clear the Connected flag.
  QVERIFY(!db->IBDB()->Connected());
}

void TestTDB::failedThenSuccessfulLogin() {
  auto db = FDb->MakeDB();
  db->Connect();
  db->Login(QStringLiteral("admin"), QStringLiteral("секрет 1"));
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, db->Login(QStringLiteral("kassa"), QStringLiteral("x")));
  // A refused login leaves the user who was logged in before in place; the fields change on
  // success.
  QCOMPARE(db->CurrentUserName, QStringLiteral("Администратор"));
  db->Disconnect();
  db->Connect();
  db->Login(QStringLiteral("kassa"), QStringLiteral("k"));
  QCOMPARE(db->CurrentUserId, 2);
  QCOMPARE(db->CurrentUserName, QStringLiteral("Кассир"));
}

void TestTDB::generatorValuesAreConsecutive() {
  auto db = FDb->MakeDB();
  db->Connect();
  const int a = db->GetGenId(QStringLiteral("GOODS_ID"));
  const int b = db->GetGenId(QStringLiteral("GOODS_ID"));
  QCOMPARE(b, a + 1);
  // An unknown but well-formed name gets as far as the engine, hence EIBError, unlike the
  // malformed names in generatorNameIsChecked.
  QVERIFY_THROWS_EXCEPTION(EIBError, db->GetGenId(QStringLiteral("NO_SUCH_GEN")));
  // The shared statement is usable after the failure.
  QCOMPARE(db->GetGenId(QStringLiteral("GOODS_ID")), b + 1);
}

void TestTDB::generatorNameIsChecked() {
  auto db = FDb->MakeDB();
  db->Connect();
  const int before = db->GetGenId(QStringLiteral("GOODS_ID"));
  // In turn: SQL text after a real name, a leading digit, an empty name, 33 characters, and
  // letters outside the Latin alphabet.
  for (const QString& bad : {QStringLiteral("GOODS_ID, 1) from RDB$DATABASE; --"), QStringLiteral("1ABC"),
                             QStringLiteral(""), QStringLiteral("A23456789012345678901234567890123"),
                             QStringLiteral("ТОВАР")}) {
    try {
      db->GetGenId(bad);
      QFAIL("name accepted");
    } catch (const EIBError&) {
      // An EIBError would mean the name had already been put into a statement and sent. The check
      // has to come before that.
      QFAIL("the statement ran");
    } catch (const ExceptionPos& e) {
      QVERIFY(e.Message().startsWith(QStringLiteral("TDB.GetGenId: Недопустимое имя")));
    }
  }
  // Exactly one step further than before the loop, so none of the refused names moved the
  // generator.
  QCOMPARE(db->GetGenId(QStringLiteral("GOODS_ID")), before + 1);
}

void TestTDB::readingSeesCommittedChange() {
  auto db = FDb->MakeDB();
  db->Connect();
  auto read = db->CreateIBSQLS();
  read->SetText(QStringLiteral("select GOODS_CAPT from GOODS where GOODS_ID = 1"));
  read->ExecQuery();
  const QString before = read->Field(0).AsString();
  read->Close();

  db->StartTransaction();
  // The change runs in the transaction started above, while the statement from CreateIBSQLS reads
  // outside it. That separation is what the first comparison below checks.
  auto change = db->CreateIBSQLC();
  change->SetText(QStringLiteral("update GOODS set GOODS_CAPT = :C where GOODS_ID = 1"));
  change->ParamByName(QStringLiteral("C")) = before + QStringLiteral("+");
  change->ExecQuery();
  read->ExecQuery();
  QCOMPARE(read->Field(0).AsString(), before);  // not yet committed
  read->Close();
  db->CommitTransaction();
  // Running the same statement again is enough to see the commit; nothing is restarted on the
  // reading side.
  read->ExecQuery();
  QCOMPARE(read->Field(0).AsString(), before + QStringLiteral("+"));
  read->Close();
}

void TestTDB::nowaitConflictFailsAtOnce() {
  auto desk1 = FDb->MakeDB();
  auto desk2 = FDb->MakeDB();
  desk1->Connect();
  desk2->Connect();
  desk2->StartTransaction();
  auto hold = desk2->CreateIBSQLC();
  hold->SetText(QStringLiteral("update GOODS set GOODS_CAPT = 'held' where GOODS_ID = 1"));
  // The uncommitted update keeps row 1 locked for desk2 until the rollback at the end. Were desk1
  // to wait for locks, its own update would hang here, because both sides run in one thread.
  hold->ExecQuery();

  desk1->StartTransaction();
  auto q = desk1->CreateIBSQLC();
  q->SetText(QStringLiteral("update GOODS set GOODS_CAPT = 'mine' where GOODS_ID = 1"));
  try {
    q->ExecQuery();
    QFAIL("the locked row was updated");
  } catch (const EIBError& e) {
    QVERIFY(e.IsRecordConflict());
    // The engine's wording stays available in EngineText, while Message holds the text meant for
    // the user.
    QVERIFY2(e.EngineText.contains(QStringLiteral("update conflicts with concurrent update")), qPrintable(e.EngineText));
    QCOMPARE(e.Message(), QStringLiteral("Запись изменяет другой пользователь. Действие не выполнено, ничего не "
                                         "сохранено; повторите его позже."));
  }
  // Both sides roll back, so neither 'held' nor 'mine' remains in the shared table.
  desk1->RollbackTransaction();
  desk2->RollbackTransaction();
}

void TestTDB::rollbackDiscards() {
  auto db = FDb->MakeDB();
  db->Connect();
  db->StartTransaction();
  auto q = db->CreateIBSQLC();
  q->SetText(QStringLiteral("insert into GOODS values (100, 'временный')"));
  q->ExecQuery();
  db->RollbackTransaction();
  // The count is taken through a separate reading statement after the rollback, not through the
  // one that did the insert.
  auto r = db->CreateIBSQLS();
  r->SetText(QStringLiteral("select count(*) from GOODS where GOODS_ID = 100"));
  r->ExecQuery();
  QCOMPARE(r->Field(0).AsInteger(), 0);
}

QTEST_GUILESS_MAIN(TestTDB)
#include "tst_tdb.moc"
