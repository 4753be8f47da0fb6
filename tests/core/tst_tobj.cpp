/*
 * Loads the model of objects, fields, links, templates and formulas from a fresh copy of the demo
 * database and checks what came out. TLoaded makes the copy, runs the SQL a test wants applied,
 * connects and points the global DB at the connection; the test then calls DB->Init(), which does
 * the load. Some tests walk the loaded model, others damage the tables first and expect Init to
 * refuse. The last one counts SQL statements to make sure their number does not grow with the
 * number of objects.
 */
#include <QTest>

#include "ibsql.h"
#include "tdb.h"
#include "testdb.h"
#include "tformula.h"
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
  void loadRunsFixedStatements();
};

namespace {

// One copy of the database with its connection, published through the global DB for as long as the
// struct lives. Two of them must not overlap: the later constructor would take over DB, and
// whichever ended first would set it to null for the other. Init is left to the test, since
// several tests need to act before it or expect it to throw.
struct TLoaded {
  std::unique_ptr<TTestDb> Db;
  std::unique_ptr<TDB> Conn;
  explicit TLoaded(const QStringList& AStatements = {}) {
    Db = TTestDb::FromTemplate();
    // The statements run before the connection is made and well before Init, so the load sees the
    // altered tables.
    Db->Exec(AStatements);
    Conn = Db->MakeDB();
    DB = Conn.get();
    Conn->Connect();
  }
  ~TLoaded() {
    // The connection is destroyed while DB still points to it, and the pointer is cleared
    // afterwards. Db is the first member and so is destroyed last, once nothing uses the database.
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
    // ExceptionText puts the outer message first and the one it wraps on the next line, so both
    // the object and the field list name themselves. "Name" fails because the lookup goes by
    // column name.
    QCOMPARE(ExceptionText(std::current_exception()),
             QStringLiteral("TObj.GetFldByField: В объекте \"%1\" поле с именем \"Name\" не найдено.\n"
                            "TFldList.GetFldByField: В списке полей поле с именем \"Name\" не найдено.")
                 .arg(client->Capt()));
  }
  try {
    client->GetFldBySId(QStringLiteral("Lft"));
    QFAIL("found a field by a missing SId");
  } catch (const ExceptionPos&) {
    // Just the start is compared; the rest would contain the object's caption and the inner
    // message.
    QVERIFY(ExceptionText(std::current_exception()).startsWith(QStringLiteral("TObj.GetFldBySId: В объекте \"")));
  }
  struct Case {
    std::function<void()> call;
    QString message;
  };
  // These lookups throw and do not return null. The table name is matched with its case, so
  // "client" does not find CLIENT. The last case needs an object without a hierarchy, which CLIENT
  // is.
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
  // From here on pointers are compared, not ids: the parent's ChildList, the child's ParentList
  // and the search over all objects must lead to the same TObjLink. A second copy with equal
  // contents would fail.
  QCOMPARE(link->ParentObj(), deal);
  QCOMPARE(link->ChildFld(), dealProd->GetFldByField(QStringLiteral("DEAL_ID")));
  QVERIFY(dealProd->ParentList.IndexOf(link) >= 0);
  QCOMPARE(DB->ObjList->GetObjLinkById(link->Id()), link);
  QCOMPARE(deal->ChildList.GetByChiObjTable(QStringLiteral("DEALPROD")), link);
  QCOMPARE(dealProd->GetFldByField(QStringLiteral("DEAL_ID"))->FKObj(), deal);
  QCOMPARE(dealProd->GetFldByField(QStringLiteral("DEAL_ID"))->FKRule(), fkCascade);
  // A grouped object reaches its hierarchy.
  TObj* prod = DB->ObjList->GetObjByTable(QStringLiteral("PROD"));
  // PROD is the child side of this link, so its hierarchy is the link's parent object.
  QCOMPARE(prod->GetObjTreeLink()->ParentObj()->Table(), QStringLiteral("PRODGRP"));
  // An aggregate knows its link and its summed field.
  TFld* sum = deal->GetFldByField(QStringLiteral("DEAL_SUM"));
  // DEAL_SUM totals DEALPROD_PAY over the rows reached by the link, so it has to refer both to
  // that link and to the field on its child side.
  QCOMPARE(sum->AgrObjLink(), link);
  QCOMPARE(sum->AgrFld(), dealProd->GetFldByField(QStringLiteral("DEALPROD_PAY")));
  // Removing a link that is not there changes nothing.
  const int before = deal->ChildList.Count();
  // For an id that is not in the list RemoveById answers -1 and does not throw, unlike the lookups
  // by id on ObjList.
  QCOMPARE(deal->ChildList.RemoveById(-1), -1);
  QCOMPARE(deal->ChildList.Count(), before);
  // A record made from the FLD metadata: Booleans false, the rest null.
  TFld blank;
  // No row was read for this TFld, so its items and their starting values come from the metadata
  // alone.
  QCOMPARE(blank.FldByField(QStringLiteral("FLD_NOTNULL"))->Value, Variant(false));
  QVERIFY(blank.FldByField(QStringLiteral("FLD_CAPT"))->Value.IsNull());
}

// Each row damages the tables with one statement and gives a fragment of the message that Init
// must then raise.
void TestTObj::brokenModelIsRefused_data() {
  QTest::addColumn<QString>("statement");
  QTest::addColumn<QString>("message");
  QTest::newRow("no key field")
      << "delete from FLD where FLD_FIELD = 'CLIENT_ID' and OBJ_ID = (select OBJ_ID from OBJ where OBJ_TABLE = 'CLIENT')"
      << "ровно одно ключевое поле";
  // The field PROD.CURR_ID stays a foreign key, but the DEP row that says what it refers to is
  // removed.
  QTest::newRow("foreign key without link")
      << "delete from DEP where FLD_ID = (select f.FLD_ID from FLD f join OBJ o on o.OBJ_ID = f.OBJ_ID "
         "where o.OBJ_TABLE = 'PROD' and f.FLD_FIELD = 'CURR_ID')"
      << "TObj.SetFldFKData: У поля-ссылки";
  // The link chosen here does exist, but its parent is CURR, not DEAL. The aggregate must find its
  // link among those of its own object.
  QTest::newRow("aggregate without its link")
      << "update FLD set DEP_ID_AGR = (select min(d.DEP_ID) from DEP d join OBJ o on o.OBJ_ID = d.OBJ_ID "
         "where o.OBJ_TABLE = 'CURR') where FLD_FIELD = 'DEAL_SUM'"
      << "TObj.LoadDepAgr: Связь с кодом";
  // No field uses the new type; its presence in FLDTYPE is already enough to stop the load.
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
    // The fragment may come from an inner exception, so the whole chain is searched and not just
    // the outer message.
    QVERIFY2(ExceptionText(std::current_exception()).contains(message), qPrintable(e.Message()));
  }
  QVERIFY(!DB->Inited);
  // A failed load must leave nothing half built: the flag stays down and the object list is empty
  // again.
  QCOMPARE(DB->ObjList->Count(), 0);
}

void TestTObj::virtualForeignKeyNeedsNoLink() {
  // The second statement is the same deletion that brokenModelIsRefused expects to be refused.
  // Marking the field virtual first is the one difference, and it lets the model load with no
  // object behind the field.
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
  // Counts progress reports. With no objects there is nothing to report, so the callback must not
  // run at all.
  DB->ObjList->NotifyPosition = [&](int, int) { ++reports; };
  DB->Init();
  QCOMPARE(DB->ObjList->Count(), 0);
  QCOMPARE(reports, 0);
  // An empty model still counts as loaded, and Deinit takes the flag down again.
  QVERIFY(DB->Inited);
  DB->Deinit();
  QVERIFY(!DB->Inited);
}

namespace {

// Objects 9000 + i, each with a key, a link to a counterparty, a value
// template shown through that link and a formula that reads the
// counterparty's key through it plus a constant.
QStringList ExtraObjects(int ACount) {
  // The subselects look the ids up by name, so the rows do not depend on the numbers used in the
  // demo database.
  const QString type = QStringLiteral("(select FLDTYPE_ID from FLDTYPE where FLDTYPE_SID = '%1')");
  const QString clientKey = QStringLiteral("(select f.FLD_ID from FLD f join OBJ o on o.OBJ_ID = f.OBJ_ID "
                                           "where o.OBJ_TABLE = 'CLIENT' and f.FLD_FIELD = 'CLIENT_ID')");
  QStringList s;
  for (int i = 0; i < ACount; ++i) {
    // Ids are spaced by ten per object so that they do not collide: i = 39 gives object 9039, key
    // 90390, link 90391 and sum 90392. The same three numbers also serve as ids in the DEP,
    // OBJVALUE, OBJVALPT, FRMLTREE and FRMLTRPT rows.
    const int obj = 9000 + i, key = 90000 + 10 * i, link = key + 1, sum = key + 2;
    // The '%s' in OBJ_TEMPL has no digit, so arg() leaves it alone. The three FRMLTREE rows form a
    // tree by left and right bounds: the Add node spans 1 to 6 and encloses the operands 2 to 3,
    // the client's key, and 4 to 5, the constant i. The FRMLTRPT row gives the path for the first
    // operand, through the CLIENT_ID field of the object. For i = 39 the formula reads
    // "Контрагент>Код + 39".
    s << QStringLiteral("insert into OBJ (OBJ_ID, OBJ_TABLE, OBJ_CAPT, OBJ_CAPT2, OBJ_TEMPL) "
                        "values (%1, 'EXTRA%1', 'Доп. %1', 'Доп. %1', '%s')").arg(obj)
      << QStringLiteral("insert into FLD (FLD_ID, OBJ_ID, FLD_FIELD, FLDTYPE_ID, FLD_SIZE, FLD_CAPT) "
                        "values (%1, %2, 'EXTRA%2_ID', %3, 0, 'Код')").arg(key).arg(obj).arg(type.arg("PK"))
      << QStringLiteral("insert into FLD (FLD_ID, OBJ_ID, FLD_FIELD, FLDTYPE_ID, FLD_SIZE, FLD_CAPT) "
                        "values (%1, %2, 'CLIENT_ID', %3, 0, 'Контрагент')").arg(link).arg(obj).arg(type.arg("FK"))
      << QStringLiteral("insert into FLD (FLD_ID, OBJ_ID, FLD_FIELD, FLDTYPE_ID, FLD_SIZE, FLD_CAPT, FLD_VIRT, "
                        "FLD_HASFRML) values (%1, %2, 'EXTRA%2_SUM', %3, 0, 'Сумма', 1, 1)")
             .arg(sum).arg(obj).arg(type.arg("Formula"))
      << QStringLiteral("insert into DEP (DEP_ID, OBJ_ID, FLD_ID, FKRULE_ID, DEP_CAPT) values (%1, (select OBJ_ID "
                        "from OBJ where OBJ_TABLE = 'CLIENT'), %1, (select FKRULE_ID from FKRULE where "
                        "FKRULE_SID = 'NoAction'), 'Доп. %2')").arg(link).arg(obj)
      << QStringLiteral("insert into OBJVALUE (OBJVALUE_ID, OBJ_ID, FLD_ID, OBJVALUE_HASPATH) values (%1, %2, %3, 1)")
             .arg(key).arg(obj).arg(clientKey)
      << QStringLiteral("insert into OBJVALPT (OBJVALPT_ID, OBJVALUE_ID, FLD_ID) values (%1, %1, %2)").arg(key).arg(link)
      << QStringLiteral("insert into FRMLTREE (FRMLTREE_ID, FLD_ID, FRMLTREE_LFT, FRMLTREE_RGT, FRMLFUNC_ID, "
                        "FRMLTREE_HASPATH) values (%1, %2, 1, 6, (select FRMLFUNC_ID from FRMLFUNC where "
                        "FRMLFUNC_SID = 'Add'), 0)").arg(key).arg(sum)
      << QStringLiteral("insert into FRMLTREE (FRMLTREE_ID, FLD_ID, FRMLTREE_LFT, FRMLTREE_RGT, FLD_ID_VALUE, "
                        "FRMLTREE_HASPATH) values (%1, %2, 2, 3, %3, 1)").arg(link).arg(sum).arg(clientKey)
      << QStringLiteral("insert into FRMLTREE (FRMLTREE_ID, FLD_ID, FRMLTREE_LFT, FRMLTREE_RGT, FRMLTREE_VALUE, "
                        "FRMLTREE_HASPATH) values (%1, %2, 4, 5, %3, 0)").arg(sum).arg(sum).arg(i)
      << QStringLiteral("insert into FRMLTRPT (FRMLTRPT_ID, FRMLTREE_ID, FLD_ID) values (%1, %1, %1)").arg(link);
  }
  return s;
}

// What the load assembled for an object: fields, links, formulas, template.
QStringList Shape(const TObj* AObj) {
  // Lines follow the order of the lists, so two shapes are equal only if the order matches as well
  // as the contents.
  QStringList s;
  for (const TFld* f : AObj->FldList) s << QStringLiteral("fld %1 %2").arg(f->Id()).arg(f->Formula->Text());
  for (const TObjLink* l : AObj->ChildList) s << QStringLiteral("link %1 %2").arg(l->Id()).arg(l->ChildFld()->Id());
  for (const TObjValue* v : AObj->TemplFldList) {
    QString line = QStringLiteral("templ %1 %2 path").arg(v->Id()).arg(v->Fld()->Id());
    for (const TFld* f : v->Path) line += QStringLiteral(" %1").arg(f->Id());
    s << line;
  }
  return s;
}

qint64 LoadStatements() {
  // SQLTally is a running total, so the difference before and after is what Init ran. Statements
  // executed while preparing the database fall outside it.
  const qint64 before = SQLTally().Statements;
  DB->Init();
  return SQLTally().Statements - before;
}

}  // namespace

void TestTObj::loadRunsFixedStatements() {
  qint64 demo = 0;
  {
    // The inner block ends this TLoaded before the next one is made; otherwise its destructor
    // would clear DB under the second.
    TLoaded l;
    demo = LoadStatements();
  }
  TLoaded l(ExtraObjects(40));
  // The same statements for 40 more objects with links, templates and
  // formulas with paths: none of them is run once per object.
  QCOMPARE(LoadStatements(), demo);
  // Equality alone would still hold if the fixed number crept up, so it gets a ceiling as well.
  QVERIFY2(demo <= 12, qPrintable(QString::number(demo)));
  TObj* extra = DB->ObjList->GetObjById(9039);
  QCOMPARE(extra->GetFldByField(QStringLiteral("EXTRA9039_SUM"))->Formula->Text(), QStringLiteral("Контрагент>Код + 39"));
  QCOMPARE(extra->TemplFldList.Count(), 1);
  // The path has one step, CLIENT_ID, which leads from the object to the client whose key is
  // shown.
  QCOMPARE(extra->TemplFldList[0]->Path.Count(), 1);
  QCOMPARE(extra->GetFldByField(QStringLiteral("CLIENT_ID"))->FKObj()->Table(), QStringLiteral("CLIENT"));

  // Read object by object, each formula and template comes out the same.
  QList<QStringList> bulk;
  // The shapes are taken before anything is reloaded and serve as the reference for the comparison
  // at the end.
  for (TObj* o : *DB->ObjList) bulk << Shape(o);
  // LoadFormuls and LoadTempl run on objects that are already filled. They must replace what is
  // there: if they added to it, the template lines would appear twice in the shape.
  for (TObj* o : *DB->ObjList) {
    o->LoadFormuls();
    o->LoadTempl();
  }
  for (int i = 0; i < DB->ObjList->Count(); ++i) QCOMPARE(Shape(DB->ObjList->Items(i)), bulk[i]);
}

QTEST_GUILESS_MAIN(TestTObj)
#include "tst_tobj.moc"
