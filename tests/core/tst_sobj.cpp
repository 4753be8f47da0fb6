#include <QTest>

#include "errors.h"
#include "ibsql.h"
#include "sobj.h"
#include "testdb.h"

// Row records filled from statements and from each other.
class TestSObj : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void itemsFromStatement();
  void namesCompareExactly();
  void itemsOnlyOnce();
  void copyFromRecord();

 private:
  std::unique_ptr<TTestDb> FDb;
  std::unique_ptr<TIBDatabase> FConn;
  std::unique_ptr<TIBTransaction> FTr;
  std::unique_ptr<TIBSQL> FQ;
};

void TestSObj::initTestCase() {
  FDb = std::make_unique<TTestDb>(QStringList{
      QStringLiteral("create table OBJ (OBJ_ID integer not null primary key, OBJ_CAPT varchar(50), OBJ_META smallint)"),
      QStringLiteral("insert into OBJ values (7, 'Товары', 1)"), QStringLiteral("insert into OBJ values (8, null, null)")});
  FConn = std::make_unique<TIBDatabase>();
  FConn->DatabaseName = FDb->Path();
  FConn->Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
  FConn->Open();
  FTr = std::make_unique<TIBTransaction>(FConn.get());
  FTr->Params << QStringLiteral("read") << QStringLiteral("read_committed") << QStringLiteral("rec_version");
  FTr->StartTransaction();
  FQ = std::make_unique<TIBSQL>(FConn.get(), FTr.get());
  FQ->SetText(QStringLiteral("select * from OBJ order by OBJ_ID"));
}

void TestSObj::cleanupTestCase() {
  FQ.reset();
  FTr.reset();
  FConn.reset();
}

void TestSObj::itemsFromStatement() {
  FQ->ExecQuery();
  TSObj rec;
  rec.AddAllFld(*FQ);
  QCOMPARE(rec.Count(), 3);
  QCOMPARE(rec.Item(0)->Field, QStringLiteral("OBJ_ID"));
  QVERIFY(rec.Item(1)->Value.IsNull());
  rec.CopyDataFrom(*FQ);
  QCOMPARE(rec.FldByField(QStringLiteral("OBJ_ID"))->AsInteger(), 7);
  QCOMPARE(rec.FldByField(QStringLiteral("OBJ_CAPT"))->AsString(), QStringLiteral("Товары"));
  QCOMPARE(rec.FldByField(QStringLiteral("OBJ_META"))->AsBoolean(), true);
  FQ->Next();
  rec.CopyDataFrom(*FQ);
  QVERIFY(rec.FldByField(QStringLiteral("OBJ_CAPT"))->Value.IsNull());
  QCOMPARE(rec.FldByField(QStringLiteral("OBJ_CAPT"))->AsString(), QString());
  try {
    rec.FldByField(QStringLiteral("OBJ_META"))->AsBoolean();
    QFAIL("null read as Boolean");
  } catch (const EVariantError& e) {
    QCOMPARE(e.Message(), QStringLiteral("Variant is null"));
  }
  FQ->Close();
}

void TestSObj::namesCompareExactly() {
  TSObj rec;
  rec.Append(QStringLiteral("OBJ_ID"), 1);
  try {
    rec.FldByField(QStringLiteral("obj_id"));
    QFAIL("name matched without case");
  } catch (const ExceptionPos& e) {
    QCOMPARE(e.Message(), QStringLiteral("TSObj.FldByField: Поле \"obj_id\" у объекта не найдено."));
  }
  // A statement column the record lacks stops the copy.
  FQ->ExecQuery();
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, rec.CopyDataFrom(*FQ));
  FQ->Close();
}

void TestSObj::itemsOnlyOnce() {
  FQ->ExecQuery();
  TSObj rec;
  rec.AddAllFld(*FQ);
  try {
    rec.AddAllFld(*FQ);
    QFAIL("items made twice");
  } catch (const ExceptionPos& e) {
    QCOMPARE(e.Message(), QStringLiteral("TSObj.AddAllFld: Ошибка программиста - в объекте не должно быть полей."));
  }
  FQ->Close();
}

void TestSObj::copyFromRecord() {
  TSObj a, b;
  a.Append(QStringLiteral("X"), 1);
  a.Append(QStringLiteral("Y"), "два");
  b.Append(QStringLiteral("Y"));
  b.Append(QStringLiteral("X"));
  b.Append(QStringLiteral("Z"), 9);
  b.CopyDataFrom(a);
  QCOMPARE(b.FldByField(QStringLiteral("X"))->Value, Variant(1));
  QCOMPARE(b.FldByField(QStringLiteral("Y"))->AsString(), QStringLiteral("два"));
  QCOMPARE(b.FldByField(QStringLiteral("Z"))->Value, Variant(9));
  a.Append(QStringLiteral("W"), 5);
  try {
    b.CopyDataFrom(a);
    QFAIL("item W accepted");
  } catch (const ExceptionPos& e) {
    QCOMPARE(e.Message(), QStringLiteral("TSObj.FldByField: Поле \"W\" у объекта не найдено."));
  }
}

QTEST_GUILESS_MAIN(TestSObj)
#include "tst_sobj.moc"
