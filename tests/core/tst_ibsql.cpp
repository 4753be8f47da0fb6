/*
 * Runs SQL through the connection, transaction and statement classes on a Firebird file made for
 * the test, and compares what comes back. One connection, one transaction and one statement are
 * opened at the start and shared, so a test that needs known rows empties table T first and closes
 * its cursor when done. Data goes from a text with named parameters through binding and execution
 * to the fields of the current row. The last tests add connections, statements or threads of their
 * own, for counting, cancelling and releasing.
 */
#include <QLocale>
#include <QTest>
#include <thread>

#include "ibsql.h"
#include "testdb.h"

// The database layer against a real database file.
class TestIBSQL : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void parseParams_data();
  void parseParams();
  void roundTrip_data();
  void roundTrip();
  void numericRoundsToColumnScale_data();
  void numericRoundsToColumnScale();
  void sameNameBindsBothPlaces();
  void nothingChangedOnTheWay();
  void cursorAndColumns();
  void rowsAffected();
  void libraryMessageOnFailure();
  void failedStatementKeepsTransactionOpen();
  void changeTextForgetsParams();
  void commitClosesCursors();
  void openConnectionsCounted();
  void cancelStopsARunningStatementOnly();
  void releasedLaterLeavesNothingInUse();

 private:
  std::unique_ptr<TTestDb> FDb;
  std::unique_ptr<TIBDatabase> FConn;
  std::unique_ptr<TIBTransaction> FTr;
  std::unique_ptr<TIBSQL> FQ;
  void Exec(const QString& ASQL);
};

void TestIBSQL::initTestCase() {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  FDb = std::make_unique<TTestDb>(QStringList{
      QStringLiteral("create table T (ID integer not null primary key, S varchar(40), C char(5), "
                     "N2 numeric(18,2), N3 numeric(18,3), N4 numeric(18,4), D date, B smallint, "
                     "BI bigint, R double precision, TX blob sub_type text)")});
  FConn = std::make_unique<TIBDatabase>();
  FConn->DatabaseName = FDb->Path();
  FConn->Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
  FConn->Open();
  FTr = std::make_unique<TIBTransaction>(FConn.get());
  FTr->Params << QStringLiteral("nowait") << QStringLiteral("read_committed") << QStringLiteral("rec_version");
  FTr->StartTransaction();
  FQ = std::make_unique<TIBSQL>(FConn.get(), FTr.get());
}

// Order matters: the statement goes before its transaction, that before the connection, and the
// file last, when nothing here has it open.
void TestIBSQL::cleanupTestCase() {
  FQ.reset();
  FTr.reset();
  FConn.reset();
  FDb.reset();
}

// Runs in the shared statement, so it replaces the text and the parameters that were set there; a
// result is then read from FQ.
void TestIBSQL::Exec(const QString& ASQL) {
  FQ->SetText(ASQL);
  FQ->ExecQuery();
}

// Each row gives the source text, the text for the engine with ? in place of the names, and the
// names in order of first appearance.
void TestIBSQL::parseParams_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("names");
  QTest::newRow("named") << "select * from USR where USR_LOGIN = :USR_LOGIN"
                         << "select * from USR where USR_LOGIN = ?" << QStringList{"USR_LOGIN"};
  QTest::newRow("numbered") << "where T1.A = :0\nand T1.B > :1" << "where T1.A = ?\nand T1.B > ?"
                            << QStringList{"0", "1"};
  QTest::newRow("comment with colon") << "T1.FLD_CAPT /* Поле: имя :X */, :A"
                                      << "T1.FLD_CAPT /* Поле: имя :X */, ?" << QStringList{"A"};
  QTest::newRow("line comment") << "select 1 -- note :X\nfrom T where a = :B"
                                << "select 1 -- note :X\nfrom T where a = ?" << QStringList{"B"};
  // Doubled quotes do not end the literal, so neither :b nor :d counts as a parameter.
  QTest::newRow("literal") << "where S = 'a:b ''c:d''' and S2 = :S2" << "where S = 'a:b ''c:d''' and S2 = ?"
                           << QStringList{"S2"};
  QTest::newRow("quoted name") << "select \"A:B\" from T where x = :X" << "select \"A:B\" from T where x = ?"
                               << QStringList{"X"};
  // Two question marks but one name: both places take the value of L.
  QTest::newRow("same name twice") << "where %s >= :L and %s <= :L" << "where %s >= ? and %s <= ?"
                                   << QStringList{"L"};
  // An unclosed comment runs to the end of the text, so :X in it is no parameter.
  QTest::newRow("unclosed comment") << "select 1 /* :X" << "select 1 /* :X" << QStringList{};
}

void TestIBSQL::parseParams() {
  QFETCH(QString, sql);
  QFETCH(QString, text);
  QFETCH(QStringList, names);
  TParsedSQL p = ParseSQLParams(sql);
  QCOMPARE(p.Text, text);
  QCOMPARE(p.Names, names);
}

void TestIBSQL::roundTrip_data() {
  QTest::addColumn<QString>("column");
  QTest::addColumn<Variant>("value");
  QTest::addColumn<Variant>("expected");
  QTest::addColumn<int>("type");
  using T = Variant::Type;
  QTest::newRow("null") << "S" << Variant() << Variant() << int(T::Null);
  QTest::newRow("cyrillic varchar") << "S" << Variant("Ёлка — ель, ёж") << Variant("Ёлка — ель, ёж") << int(T::String);
  // char(5) is stored padded with blanks; they must be gone when the field is read.
  QTest::newRow("cyrillic char trimmed") << "C" << Variant("Щи") << Variant("Щи") << int(T::String);
  // Values are rounded to the column's scale: 12,3456 becomes 12,35, and in the next row -1.23456
  // becomes -1,235, or -12350 units.
  QTest::newRow("numeric(18,2)") << "N2" << Variant(Currency::FromUnits(123456)) << Variant(Currency::FromUnits(123500))
                                 << int(T::Currency);
  QTest::newRow("numeric(18,3) from real") << "N3" << Variant(-1.23456) << Variant(Currency::FromUnits(-12350))
                                           << int(T::Currency);
  QTest::newRow("numeric(18,4) from int") << "N4" << Variant(7) << Variant(Currency::FromUnits(70000))
                                          << int(T::Currency);
  QTest::newRow("date") << "D" << Variant(QDate(2026, 3, 1)) << Variant(QDate(2026, 3, 1)) << int(T::Date);
  // The column is a plain smallint, so true is stored as 1 and comes back as an integer.
  QTest::newRow("boolean in smallint") << "B" << Variant(true) << Variant(1) << int(T::Int);
  QTest::newRow("bigint") << "BI" << Variant(qint64(1) << 50) << Variant(qint64(1) << 50) << int(T::Int);
  QTest::newRow("double") << "R" << Variant(0.1) << Variant(0.1) << int(T::Real);
  // 40000 letters of two bytes each in UTF-8 make 80000 bytes, more than a varchar or a single
  // blob segment can hold.
  QTest::newRow("text blob") << "TX" << Variant(QString(40000, QChar(0x0416))) << Variant(QString(40000, QChar(0x0416)))
                             << int(T::String);
  QTest::newRow("string to integer column") << "ID" << Variant("77") << Variant(77) << int(T::Int);
}

void TestIBSQL::roundTrip() {
  QFETCH(QString, column);
  QFETCH(Variant, value);
  QFETCH(Variant, expected);
  QFETCH(int, type);
  // The row is inserted with key 1 nearly every time, so the previous one has to go first.
  Exec(QStringLiteral("delete from T"));
  // ID is the key itself: naming it as the tested column too would list it twice in the insert.
  const bool isKey = column == QLatin1String("ID");
  FQ->SetText(isKey ? QStringLiteral("insert into T (ID) values (:V)")
                    : QStringLiteral("insert into T (ID, %1) values (1, :V)").arg(column));
  FQ->ParamByName(QStringLiteral("V")) = value;
  FQ->ExecQuery();
  Exec(QStringLiteral("select %1 from T").arg(column));
  QVERIFY(!FQ->Eof());
  const Variant got = FQ->Field(0);
  // The kind is compared apart from the value: a numeric column must come back as Currency, not as
  // a Real with the same amount.
  QCOMPARE(int(got.VType()), type);
  QVERIFY2(got == expected, qPrintable(got.AsString()));
  FQ->Close();
}

void TestIBSQL::numericRoundsToColumnScale_data() {
  QTest::addColumn<Variant>("value");
  QTest::addColumn<qint64>("units");
  QTest::newRow("half up") << Variant(Currency::FromUnits(10050)) << qint64(10100);
  QTest::newRow("half away from zero") << Variant(Currency::FromUnits(-10050)) << qint64(-10100);
  QTest::newRow("below half") << Variant(Currency::FromUnits(10049)) << qint64(10000);
  // The double nearest to 1.005 is slightly smaller, yet it counts as the decimal 1,005 and so
  // rounds up to 1,01.
  QTest::newRow("real 1.005") << Variant(1.005) << qint64(10100);
  QTest::newRow("text") << Variant("2,345") << qint64(23500);
}

void TestIBSQL::numericRoundsToColumnScale() {
  QFETCH(Variant, value);
  QFETCH(qint64, units);
  Exec(QStringLiteral("delete from T"));
  FQ->SetText(QStringLiteral("insert into T (ID, N2) values (1, :N2)"));
  FQ->ParamByName(QStringLiteral("N2")) = value;
  FQ->ExecQuery();
  Exec(QStringLiteral("select N2 from T"));
  QCOMPARE(FQ->Field(0).AsCurrency().Units, units);
  FQ->Close();
}

void TestIBSQL::sameNameBindsBothPlaces() {
  Exec(QStringLiteral("delete from T"));
  for (int i = 1; i <= 5; ++i) Exec(QStringLiteral("insert into T (ID) values (%1)").arg(i));
  // With L = 2 the range is 2 to 4, so three of the five rows count; binding only the first place
  // would leave the upper bound null and count none.
  FQ->SetText(QStringLiteral("select count(*) from T where ID >= :L and ID <= :L + 2"));
  FQ->ParamByName(QStringLiteral("L")) = 2;
  FQ->ExecQuery();
  QCOMPARE(FQ->Field(0).AsInteger(), 3);
  // Parameter values stay for the next execution.
  FQ->ExecQuery();
  QCOMPARE(FQ->Field(0).AsInteger(), 3);
  FQ->Close();
}

void TestIBSQL::nothingChangedOnTheWay() {
  Exec(QStringLiteral("delete from T"));
  FQ->SetText(QStringLiteral("insert into T (ID, BI, D) values (:ID, :BI, :D)"));
  // Binds all three parameters, so nothing stays from the call before, and returns the message of
  // the refusal, or an empty string when the insert succeeded.
  auto refused = [&](const Variant& AId, const Variant& ABI, const Variant& AD) {
    FQ->ParamByName(QStringLiteral("ID")) = AId;
    FQ->ParamByName(QStringLiteral("BI")) = ABI;
    FQ->ParamByName(QStringLiteral("D")) = AD;
    try {
      FQ->ExecQuery();
    } catch (const ExceptionPos& e) {
      return e.Message();
    }
    return QString();
  };
  // A fraction bound to an integer column is refused, not rounded.
  QCOMPARE(refused(Variant(2.5), Variant(), Variant()),
           QStringLiteral("Дробное число \"2,5\" нельзя записать в целочисленный параметр \"ID\"."));
  QCOMPARE(refused(Variant(1), Variant(Currency::FromUnits(27000)), Variant()),
           QStringLiteral("Дробное число \"2,7\" нельзя записать в целочисленный параметр \"BI\"."));
  // A date the engine cannot keep is refused in words of this program.
  QCOMPARE(refused(Variant(1), Variant(), Variant(QDate(10000, 1, 1))),
           QStringLiteral("Дата \"01.01.10000\" вне допустимого диапазона: от 01.01.0001 до 31.12.9999."));
  // No refused insert may have left a row behind. Exec also replaces the insert text, which is why
  // it is set again below.
  Exec(QStringLiteral("select count(*) from T"));
  QCOMPARE(FQ->Field(0).AsInteger(), 0);
  FQ->Close();
  // Whole numbers and the last day go through as they are.
  FQ->SetText(QStringLiteral("insert into T (ID, BI, D) values (:ID, :BI, :D)"));
  // 3.0 and a Currency of 4 have no fraction, so they pass into integer columns although their
  // types allow one.
  QCOMPARE(refused(Variant(3.0), Variant(Currency::FromInt(4)), Variant(QDate(9999, 12, 31))), QString());
  Exec(QStringLiteral("select ID, BI, D from T"));
  QCOMPARE(FQ->Field(0).AsInteger(), 3);
  QCOMPARE(FQ->Field(1).AsInteger(), 4);
  QCOMPARE(FQ->Field(2).AsDate(), QDate(9999, 12, 31));
  FQ->Close();
}

void TestIBSQL::cursorAndColumns() {
  Exec(QStringLiteral("delete from T"));
  Exec(QStringLiteral("insert into T (ID, S) values (1, 'a')"));
  Exec(QStringLiteral("insert into T (ID, S) values (2, null)"));
  FQ->Clear();
  FQ->Add(QStringLiteral("select ID, S as NAME_ALIAS"));
  FQ->Add(QStringLiteral("from T"));
  FQ->Add(QStringLiteral("order by ID"));
  QCOMPARE(FQ->Text(), QStringLiteral("select ID, S as NAME_ALIAS\nfrom T\norder by ID"));
  FQ->ExecQuery();
  QCOMPARE(FQ->FieldCount(), 2);
  QCOMPARE(FQ->FieldName(1), QStringLiteral("NAME_ALIAS"));
  QCOMPARE(FQ->FieldIndex(QStringLiteral("ID")), 0);
  // FieldIndex answers an unknown name with -1, while FieldByName below raises.
  QCOMPARE(FQ->FieldIndex(QStringLiteral("NOPE")), -1);
  QCOMPARE(FQ->FieldByName(QStringLiteral("NAME_ALIAS")).AsString(), QStringLiteral("a"));
  // ExecQuery already stands on the first row; Next is called only to move on from it.
  FQ->Next();
  QVERIFY(!FQ->Eof());
  QVERIFY(FQ->FieldByName(QStringLiteral("NAME_ALIAS")).IsNull());
  FQ->Next();
  QVERIFY(FQ->Eof());
  // Past the last row there is no current row, so reading a field raises instead of giving an old
  // value.
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, FQ->Field(0));
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, FQ->FieldByName(QStringLiteral("NOPE")));
  FQ->Close();
  Exec(QStringLiteral("select ID from T where ID < 0"));
  QVERIFY(FQ->Eof());
  FQ->Close();
}

void TestIBSQL::rowsAffected() {
  Exec(QStringLiteral("delete from T"));
  for (int i = 1; i <= 3; ++i) Exec(QStringLiteral("insert into T (ID) values (%1)").arg(i));
  Exec(QStringLiteral("update T set S = 'x' where ID > 1"));
  QCOMPARE(FQ->RowsAffected(), 2);
  Exec(QStringLiteral("delete from T where ID = 99"));
  QCOMPARE(FQ->RowsAffected(), 0);
}

void TestIBSQL::libraryMessageOnFailure() {
  try {
    Exec(QStringLiteral("select NO_SUCH_FUNCTION(ID) from T"));
    QFAIL("no failure");
  } catch (const EIBError& e) {
    // The library's own text below a Russian line.
    QCOMPARE(e.Message(), QStringLiteral("Ошибка базы данных: действие не выполнено."));
    QVERIFY2(e.EngineText.contains(QStringLiteral("NO_SUCH_FUNCTION")), qPrintable(e.EngineText));
    // make_exception_ptr copies e as an EIBError, so ExceptionText can still find EngineText and
    // put it below the message.
    QCOMPARE(ExceptionText(std::make_exception_ptr(e)), e.Message() + "\nСообщение Firebird: " + e.EngineText);
    QCOMPARE(e.SQLCode, -804);
  }
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, FQ->ParamByName(QStringLiteral("MISSING")));
}

void TestIBSQL::failedStatementKeepsTransactionOpen() {
  Exec(QStringLiteral("delete from T"));
  Exec(QStringLiteral("insert into T (ID) values (1)"));
  QVERIFY_THROWS_EXCEPTION(EIBError, Exec(QStringLiteral("insert into T (ID) values (1)")));
  // Only the insert with the duplicate key is undone; the transaction goes on with the first row,
  // so the count is 1.
  QVERIFY(FTr->InTransaction());
  Exec(QStringLiteral("select count(*) from T"));
  QCOMPARE(FQ->Field(0).AsInteger(), 1);
  FQ->Close();
}

void TestIBSQL::changeTextForgetsParams() {
  FQ->SetText(QStringLiteral("select count(*) from T where ID = :A"));
  FQ->ParamByName(QStringLiteral("a")) = 1;  // names compare without case
  QCOMPARE(FQ->ParamCount(), 1);
  FQ->SetText(QStringLiteral("select count(*) from T where ID = :B"));
  QVERIFY(!FQ->HasParam(QStringLiteral("A")));
  FQ->ExecQuery();  // :B unbound is null
  // A comparison with null is true for no row, so the count is 0 whatever T holds.
  QCOMPARE(FQ->Field(0).AsInteger(), 0);
  FQ->Close();
}

void TestIBSQL::commitClosesCursors() {
  Exec(QStringLiteral("delete from T"));
  Exec(QStringLiteral("insert into T (ID) values (1)"));
  Exec(QStringLiteral("select ID from T"));
  QVERIFY(FQ->Open());
  FTr->Commit();
  // The commit ends the cursors of its transaction, and the statement must know it without a Close
  // of its own.
  QVERIFY(!FQ->Open());
  // The shared transaction is started again for the select below and for the tests that follow.
  FTr->StartTransaction();
  Exec(QStringLiteral("select ID from T"));
  QCOMPARE(FQ->Field(0).AsInteger(), 1);
  FQ->Close();
}

void TestIBSQL::openConnectionsCounted() {
  // The shared FConn is open already, so only differences from this count are compared.
  const int before = TIBDatabase::OpenCount();
  {
    TIBDatabase second;
    second.DatabaseName = FDb->Path();
    second.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    second.Open();
    QCOMPARE(TIBDatabase::OpenCount(), before + 1);
    second.Close();
    QCOMPARE(TIBDatabase::OpenCount(), before);
    second.Open();
  }  // closed by its destructor
  QCOMPARE(TIBDatabase::OpenCount(), before);
}

void TestIBSQL::cancelStopsARunningStatementOnly() {
  // A statement that would run for hours, cancelled from another thread:
  // it fails with the cancel, and the connection goes on working.
  TIBSQL q(FConn.get(), FTr.get());
  q.SetText(QStringLiteral("select count(*) from RDB$TYPES A, RDB$TYPES B, RDB$TYPES C, RDB$TYPES D"));
  std::atomic<bool> requested = false;
  // CancelOperation returns true once a cancel is accepted; the thread tries every 50 ms because
  // it cannot know when the engine has started the statement.
  std::thread canceller([&] {
    // Until the statement runs there is nothing to cancel.
    while (!requested) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      requested = FConn->CancelOperation();
    }
  });
  bool cancelled = false;
  try {
    q.ExecQuery();
  } catch (const EIBError& e) {
    cancelled = e.IsCancelled();
    QCOMPARE(e.Message(), QStringLiteral("Запрос отменён."));
  }
  canceller.join();
  QVERIFY(cancelled);
  Exec(QStringLiteral("select count(*) from RDB$DATABASE"));
  QCOMPARE(FQ->Field(0).AsInteger(), 1);
  // A cancel that comes when nothing runs is refused, not kept for the
  // next statement.
  QVERIFY(!FConn->CancelOperation());
  FConn->ClearCancel();
  Exec(QStringLiteral("select count(*) from RDB$DATABASE"));
  QCOMPARE(FQ->Field(0).AsInteger(), 1);
}

void TestIBSQL::releasedLaterLeavesNothingInUse() {
  // Statements with open cursors handed to the connection's releasing
  // thread: the statement object is at once ready for a new text, and a
  // change of structure or the end of the connection right afterwards finds
  // nothing of them left.
  TIBDatabase conn;
  conn.DatabaseName = FDb->Path();
  conn.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
  conn.Open();
  // One transaction serves the queries, the other the changes of structure and data, so each can
  // be committed without ending the other.
  TIBTransaction read(&conn), change(&conn);
  read.Params << QStringLiteral("read") << QStringLiteral("read_committed") << QStringLiteral("rec_version");
  change.Params << QStringLiteral("nowait") << QStringLiteral("read_committed") << QStringLiteral("rec_version");
  TIBSQL ddl(&conn, &change);
  change.StartTransaction();
  ddl.SetText(QStringLiteral("create table RL (ID integer not null primary key, S varchar(20))"));
  ddl.ExecQuery();
  // Firebird makes a new table usable only after its creation is committed, so the inserts run in
  // the next transaction.
  change.Commit();
  change.StartTransaction();
  ddl.SetText(QStringLiteral("insert into RL values (:ID, 'строка ' || :ID)"));
  for (int i = 0; i < 3000; ++i) {
    ddl.ParamByName(QStringLiteral("ID")) = Variant(i);
    ddl.ExecQuery();
  }
  change.Commit();

  read.StartTransaction();
  // Declared after the connection and the transactions, so the statements are destroyed before
  // them.
  std::vector<std::unique_ptr<TIBSQL>> qs;
  for (int i = 0; i < 8; ++i) {
    auto& q = qs.emplace_back(std::make_unique<TIBSQL>(&conn, &read));
    q->SetText(QStringLiteral("select ID, S from RL order by S desc, ID"));
    q->ExecQuery();
    // One row has been read and the rest is still pending, so the cursor is open when it is
    // released.
    QVERIFY(!q->Eof());
    q->ReleaseLater();
    QVERIFY(!q->Open());
    QVERIFY(!q->Prepared());
  }
  // The same object runs again at once.
  qs[0]->ExecQuery();
  // S is sorted as text, descending: 'строка 999' comes before 'строка 99' and 'строка 2999', so
  // the first of the 3000 rows is 999. No SetText was needed, since the text outlives the release.
  QCOMPARE(qs[0]->Field(0).AsInteger(), 999);
  qs[0]->ReleaseLater();
  read.Commit();

  change.StartTransaction();
  // Firebird refuses to drop a table that is in use, so success shows that all eight released
  // statements have let go of RL.
  ddl.SetText(QStringLiteral("drop table RL"));
  ddl.ExecQuery();
  change.Commit();

  read.StartTransaction();
  qs[1]->SetText(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'RL'"));
  qs[1]->ExecQuery();
  QCOMPARE(qs[1]->Field(0).AsInteger(), 0);
  qs[2]->SetText(QStringLiteral("select ID from RDB$DATABASE cross join (select 1 ID from RDB$RELATIONS) order by 1"));
  qs[2]->ExecQuery();
  // Handed over with its transaction not yet committed, so the Close right after it may meet a
  // release that is still going on.
  qs[2]->ReleaseLater();
  // Closing the connection waits for what is still being released.
  conn.Close();
  QVERIFY(!conn.Connected());
}

QTEST_GUILESS_MAIN(TestIBSQL)
#include "tst_ibsql.moc"
