#include <QTest>

#include "tdb.h"
#include "testdb.h"
#include "tobj.h"

// The metadata model loaded from copies of the demo database.
class TestTObj : public QObject {
  Q_OBJECT
 private slots:
  void lookupsNestTheirMessages();
  void linkLists();
  void brokenModelIsRefused_data();
  void brokenModelIsRefused();
  void virtualForeignKeyNeedsNoLink();
  void emptyModel();
};

namespace {

struct TLoaded {
  std::unique_ptr<TTestDb> Db;
  std::unique_ptr<TDB> Conn;
  explicit TLoaded(const QStringList& AStatements = {}) {
    Db = TTestDb::FromTemplate();
    Db->Exec(AStatements);
    Conn = Db->MakeDB();
    DB = Conn.get();
    Conn->Connect();
  }
  ~TLoaded() {
    Conn.reset();
    DB = nullptr;
  }
};

}  // namespace

void TestTObj::lookupsNestTheirMessages() {
  TLoaded l;
  DB->Init();
  TObj* client = DB->ObjList->GetObjByTable(QStringLiteral("CLIENT"));
  try {
    client->GetFldByField(QStringLiteral("Name"));
    QFAIL("found a field that does not exist");
  } catch (const ExceptionPos&) {
    QCOMPARE(ExceptionText(std::current_exception()),
             QStringLiteral("TObj.GetFldByField: В объекте \"%1\" поле с именем \"Name\" не найдено.\n"
                            "TFldList.GetFldByField: В списке полей поле с именем \"Name\" не найдено.")
                 .arg(client->Capt()));
  }
  try {
    client->GetFldBySId(QStringLiteral("Lft"));
    QFAIL("found a field by a missing SId");
  } catch (const ExceptionPos&) {
    QVERIFY(ExceptionText(std::current_exception()).startsWith(QStringLiteral("TObj.GetFldBySId: В объекте \"")));
  }
  struct Case {
    std::function<void()> call;
    QString message;
  };
  for (const Case& c : QList<Case>{
           {[] { DB->ObjList->GetObjById(-5); }, "Объект с кодом \"-5\" не найден."},
           {[] { DB->ObjList->GetObjByTable("client"); }, "Объект с таблицей \"client\" не найден."},
           {[] { DB->ObjList->GetFldById(-7); }, "Поле с кодом \"-7\" среди объектов не найдено."},
           {[] { DB->ObjList->GetObjLinkById(-9); }, "Связь с кодом -9 среди объектов не найдена."},
           {[client] { client->GetObjTreeLink(); },
            "TObj.GetObjTreeLink: У объекта \"" + client->Capt() + "\" связь с иерархией не найдена."}}) {
    try {
      c.call();
      QFAIL(qPrintable(c.message));
    } catch (const ExceptionPos& e) {
      QCOMPARE(e.Message(), c.message);
    }
  }
}

void TestTObj::linkLists() {
  TLoaded l;
  DB->Init();
  TObj* deal = DB->ObjList->GetObjByTable(QStringLiteral("DEAL"));
  TObj* dealProd = DB->ObjList->GetObjByTable(QStringLiteral("DEALPROD"));
  TObjLink* link = deal->ChildList.GetBySId(QStringLiteral("DealProd"));
  QVERIFY(link);
  QCOMPARE(link->ParentObj(), deal);
  QCOMPARE(link->ChildFld(), dealProd->GetFldByField(QStringLiteral("DEAL_ID")));
  QVERIFY(dealProd->ParentList.IndexOf(link) >= 0);
  QCOMPARE(DB->ObjList->GetObjLinkById(link->Id()), link);
  QCOMPARE(deal->ChildList.GetByChiObjTable(QStringLiteral("DEALPROD")), link);
  QCOMPARE(dealProd->GetFldByField(QStringLiteral("DEAL_ID"))->FKObj(), deal);
  QCOMPARE(dealProd->GetFldByField(QStringLiteral("DEAL_ID"))->FKRule(), fkCascade);
  // A grouped object reaches its hierarchy.
  TObj* prod = DB->ObjList->GetObjByTable(QStringLiteral("PROD"));
  QCOMPARE(prod->GetObjTreeLink()->ParentObj()->Table(), QStringLiteral("PRODGRP"));
  // An aggregate knows its link and its summed field.
  TFld* sum = deal->GetFldByField(QStringLiteral("DEAL_SUM"));
  QCOMPARE(sum->AgrObjLink(), link);
  QCOMPARE(sum->AgrFld(), dealProd->GetFldByField(QStringLiteral("DEALPROD_PAY")));
  // Removing a link that is not there changes nothing.
  const int before = deal->ChildList.Count();
  QCOMPARE(deal->ChildList.RemoveById(-1), -1);
  QCOMPARE(deal->ChildList.Count(), before);
  // A record made from the FLD metadata: Booleans false, the rest null.
  TFld blank;
  QCOMPARE(blank.FldByField(QStringLiteral("FLD_NOTNULL"))->Value, Variant(false));
  QVERIFY(blank.FldByField(QStringLiteral("FLD_CAPT"))->Value.IsNull());
}

void TestTObj::brokenModelIsRefused_data() {
  QTest::addColumn<QString>("statement");
  QTest::addColumn<QString>("message");
  QTest::newRow("no key field")
      << "delete from FLD where FLD_FIELD = 'CLIENT_ID' and OBJ_ID = (select OBJ_ID from OBJ where OBJ_TABLE = 'CLIENT')"
      << "ровно одно ключевое поле";
  QTest::newRow("foreign key without link")
      << "delete from DEP where FLD_ID = (select f.FLD_ID from FLD f join OBJ o on o.OBJ_ID = f.OBJ_ID "
         "where o.OBJ_TABLE = 'PROD' and f.FLD_FIELD = 'CURR_ID')"
      << "TObj.SetFldFKData: У поля-ссылки";
  QTest::newRow("aggregate without its link")
      << "update FLD set DEP_ID_AGR = (select min(d.DEP_ID) from DEP d join OBJ o on o.OBJ_ID = d.OBJ_ID "
         "where o.OBJ_TABLE = 'CURR') where FLD_FIELD = 'DEAL_SUM'"
      << "TObj.LoadDepAgr: Связь с кодом";
  QTest::newRow("unknown field type") << "insert into FLDTYPE (FLDTYPE_ID, FLDTYPE_SID, FLDTYPE_CAPT) values (999, 'Blob', 'x')"
                                      << "Тип поля с именем \"Blob\" не известен системе.";
}

void TestTObj::brokenModelIsRefused() {
  QFETCH(QString, statement);
  QFETCH(QString, message);
  TLoaded l({statement});
  try {
    DB->Init();
    QFAIL("a broken model was loaded");
  } catch (const ExceptionPos& e) {
    QVERIFY2(ExceptionText(std::current_exception()).contains(message), qPrintable(e.Message()));
  }
  QVERIFY(!DB->Inited);
  QCOMPARE(DB->ObjList->Count(), 0);
}

void TestTObj::virtualForeignKeyNeedsNoLink() {
  TLoaded l({QStringLiteral("update FLD set FLD_VIRT = 1 where FLD_ID = (select f.FLD_ID from FLD f join OBJ o "
                            "on o.OBJ_ID = f.OBJ_ID where o.OBJ_TABLE = 'PROD' and f.FLD_FIELD = 'CURR_ID')"),
             QStringLiteral("delete from DEP where FLD_ID = (select f.FLD_ID from FLD f join OBJ o on o.OBJ_ID = "
                            "f.OBJ_ID where o.OBJ_TABLE = 'PROD' and f.FLD_FIELD = 'CURR_ID')")});
  DB->Init();
  TFld* f = DB->ObjList->GetObjByTable(QStringLiteral("PROD"))->GetFldByField(QStringLiteral("CURR_ID"));
  QVERIFY(f->Virt());
  QVERIFY(!f->FKObj());
}

void TestTObj::emptyModel() {
  TLoaded l({QStringLiteral("delete from OBJ")});
  int reports = 0;
  DB->ObjList->NotifyPosition = [&](int, int) { ++reports; };
  DB->Init();
  QCOMPARE(DB->ObjList->Count(), 0);
  QCOMPARE(reports, 0);
  QVERIFY(DB->Inited);
  DB->Deinit();
  QVERIFY(!DB->Inited);
}

QTEST_GUILESS_MAIN(TestTObj)
#include "tst_tobj.moc"
