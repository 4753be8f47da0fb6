/*
 * Loads cards from the demo database and checks which card is picked and how its tree of controls
 * is built. initTestCase adds three cards of CLIENT once for the whole run: a developer default, a
 * card chosen by one user and a card with a broken tree. The tests then load cards as the current
 * one of a user, by SId or by id, and look at the loaded nodes. With RaiseLoad off a card that is
 * not found gives false, with it on an error for the user.
 */
#include <QTest>
#include <functional>

#include "sqlrefs.h"
#include "tcard.h"
#include "tfld.h"
#include "viewsdb.h"

// Cards of the demo database with fixture cards of CLIENT.
class TestTCard : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  // DevMode is global, and cleanup runs after every data row, so developer mode cannot leak into
  // the next one.
  void cleanup() { DevMode = false; }
  void loadCurrent_data();
  void loadCurrent();
  void loadBySId_data();
  void loadBySId();
  void notFound();
  void controlTree();
  void brokenControlTree();
  void hasLabel_data();
  void hasLabel();

 private:
  std::unique_ptr<TViewsDb> FDb;
};

// An empty ASId is stored as null. The caption and the SId are put between apostrophes as they
// are, so they must not contain any.
static QString Card(int AId, const QString& ACapt, const QString& ASId, bool ADefault, bool ADev) {
  return QStringLiteral("insert into CARD (CARD_ID, CARD_CAPT, CARD_SID, CARD_DEFAULT, CARD_DEV, OBJ_ID) "
                        "values (%1, '%2', %3, %4, %5, %6)")
      .arg(AId)
      .arg(ACapt, ASId.isEmpty() ? "null" : "'" + ASId + "'")
      .arg(int(ADefault))
      .arg(int(ADev))
      .arg(ObjIdSql("CLIENT"));
}

// A row names its card but no parent: the place in the tree follows only from ALft and ARgt.
static QString Ctrl(int AId, int ACard, int ALft, int ARgt, const QString& AType) {
  return QStringLiteral("insert into CTRLTREE (CTRLTREE_ID, CARD_ID, CTRLTREE_LFT, CTRLTREE_RGT, CTRLTRTP_ID) "
                        "values (%1, %2, %3, %4, %5)")
      .arg(AId)
      .arg(ACard)
      .arg(ALft)
      .arg(ARgt)
      .arg(CodeSql("CTRLTRTP", AType));
}

// The id of the demo's own default card is not fixed here, so it is looked up. The condition on
// CARD_DEV keeps out the fixture card 3001, which is a default too.
static const char* const ClientDefault =
    "select CARD_ID from CARD where CARD_DEFAULT = 1 and CARD_DEV = 0 and OBJ_ID = (select OBJ_ID from OBJ where OBJ_TABLE = 'CLIENT')";

// Card 3001 is a chain of three nodes, 1-6 around 2-5 around 3-4. In card 3003 the label 3-4 sits
// under a root 1-6, which leaves 2 and 5 unused, and that gap is what breaks its tree.
void TestTCard::initTestCase() {
  FDb = std::make_unique<TViewsDb>();
  FDb->Exec({
      Card(3001, "Разработчика", "", true, true),
      Ctrl(3001, 3001, 1, 6, "Root"),
      Ctrl(3002, 3001, 2, 5, "PageControl"),
      Ctrl(3003, 3001, 3, 4, "TabSheet"),
      Card(3002, "Выбранная", "OnlyObj", false, false),
      Ctrl(3004, 3002, 1, 2, "Root"),
      "insert into USRCARD (USRCARD_ID, USR_ID, CARD_ID) select 3001, USR_ID, 3002 from USR where USR_LOGIN = 'ivanov'",
      Card(3003, "Сломанная", "Broken", false, false),
      Ctrl(3005, 3003, 1, 6, "Root"),
      Ctrl(3006, 3003, 3, 4, "Label"),
  });
}

void TestTCard::cleanupTestCase() { FDb.reset(); }

void TestTCard::loadCurrent_data() {
  QTest::addColumn<QString>("login");
  QTest::addColumn<bool>("dev");
  QTest::addColumn<QString>("expected");  // a statement giving the card's id
  // The fixture gives telmar no chosen card, so the defaults decide.
  QTest::newRow("default") << "telmar" << false << ClientDefault;
  QTest::newRow("developer default in developer mode") << "telmar" << true << "select 3001 from RDB$DATABASE";
  QTest::newRow("choice beats default") << "ivanov" << false << "select 3002 from RDB$DATABASE";
  // The user's own choice wins in developer mode as well.
  QTest::newRow("choice beats developer default") << "ivanov" << true << "select 3002 from RDB$DATABASE";
}

void TestTCard::loadCurrent() {
  QFETCH(QString, login);
  QFETCH(bool, dev);
  QFETCH(QString, expected);
  DevMode = dev;
  TObj* client = DB->ObjList->GetObjByTable("CLIENT");
  TCard card;
  // If no card is found, the error text then tells more than a bare false.
  card.RaiseLoad = true;
  QVERIFY(card.LoadCurrent(client, TViewsDb::UserId(login)));
  QCOMPARE(card.Id(), TViewsDb::IntValue(expected));
  QCOMPARE(card.Obj(), client);
  QVERIFY(card.RootCtrlTree);
  QCOMPARE(card.RootCtrlTree->CtrlTreeType(), ctRoot);
}

// The object is part of the key: a null object asks for a system card, and a card of the other
// kind is not found even when its SId matches.
void TestTCard::loadBySId_data() {
  QTest::addColumn<bool>("withObj");
  QTest::addColumn<QString>("sid");
  QTest::addColumn<bool>("found");
  QTest::newRow("system card") << false << "EditStr" << true;
  QTest::newRow("object's card asked as a system one") << false << "OnlyObj" << false;
  QTest::newRow("object's card") << true << "OnlyObj" << true;
  QTest::newRow("system card asked for an object") << true << "EditStr" << false;
}

void TestTCard::loadBySId() {
  QFETCH(bool, withObj);
  QFETCH(QString, sid);
  QFETCH(bool, found);
  TObj* client = withObj ? DB->ObjList->GetObjByTable("CLIENT") : nullptr;
  TCard card;
  QCOMPARE(card.LoadBySId(client, sid), found);
  // Nothing was loaded, so there is nothing more to compare.
  if (!found) return;
  QCOMPARE(card.SId(), sid);
  QCOMPARE(card.Obj(), client);
  // A system card belongs to no object, and its ObjId is null.
  QCOMPARE(card.ObjId().IsNull(), !withObj);
  // This card has a single control, which shows a label although no field is tied to it.
  if (sid == "EditStr") {
    QCOMPARE(card.RootCtrlTree->CtrlTreeList.Count(), 1);
    TCtrlTree* name = card.RootCtrlTree->CtrlTreeList[0];
    QCOMPARE(name->SId(), QStringLiteral("Name"));
    QCOMPARE(name->CtrlTreeType(), ctEditStr);
    QVERIFY(!name->Fld());
    QVERIFY(name->HasLabel());
  }
}

// The same card is asked in both modes. The long message needs an object to name; a search without
// one, or by id, gives the short text.
void TestTCard::notFound() {
  TObj* client = DB->ObjList->GetObjByTable("CLIENT");
  TCard card;
  QVERIFY(!card.LoadBySId(client, "Nothing"));
  QVERIFY(!card.LoadById(999999));
  card.RaiseLoad = true;
  QCOMPARE(ErrorOf([&] { card.LoadBySId(client, "Nothing"); }),
           QStringLiteral("У объекта \"Контрагент\" ещё нет карточки. Добавьте её в конфигураторе: \"Настройки\" → "
                          "\"Конфигуратор\", объект \"Контрагент\", вкладка \"Карточки\", и отметьте \"По умолчанию\"."));
  QCOMPARE(ErrorOf([&] { card.LoadBySId(nullptr, "Nothing"); }), QStringLiteral("Карточка не найдена."));
  QCOMPARE(ErrorOf([&] { card.LoadById(999999); }), QStringLiteral("Карточка не найдена."));
}

// Follows the chain of card 3001 down through the child lists and back up through Parent.
void TestTCard::controlTree() {
  TCard card;
  QVERIFY(card.LoadById(3001));
  TCtrlTree* root = card.RootCtrlTree.get();
  QCOMPARE(root->CtrlTreeList.Count(), 1);
  TCtrlTree* page = root->CtrlTreeList[0];
  QCOMPARE(page->CtrlTreeType(), ctPageControl);
  QCOMPARE(page->Parent, root);
  QCOMPARE(page->CtrlTreeList.Count(), 1);
  TCtrlTree* tab = page->CtrlTreeList[0];
  QCOMPARE(tab->CtrlTreeType(), ctTabSheet);
  QCOMPARE(tab->Parent, page);
  // The fixture sets no position, and it must read as null, not as 0.
  QVERIFY(tab->CLeft().IsNull());
  card.DeleteCtrlTree(root);  // never the root
  QCOMPARE(card.RootCtrlTree.get(), root);
  card.DeleteCtrlTree(page);  // with its tab
  // The tab needs no call of its own, since it goes together with its page.
  QCOMPARE(root->CtrlTreeList.Count(), 0);

  // The demo's deal card: a page control with two tabs, fields of DEAL.
  TCard deal;
  QVERIFY(deal.LoadCurrent(DB->ObjList->GetObjByTable("DEAL"), TViewsDb::UserId("telmar")));
  int withFld = 0;
  std::function<void(TCtrlTree*)> walk = [&](TCtrlTree* ANode) {
    if (ANode->Fld()) {
      ++withFld;
      // A failed comparison returns only from this call of walk; the test is still recorded as
      // failed.
      QCOMPARE(ANode->Fld()->Obj(), deal.Obj());
    }
    for (TCtrlTree* c : ANode->CtrlTreeList) walk(c);
  };
  walk(deal.RootCtrlTree.get());
  // Without this a card with no fields at all would pass, as the walk would have compared nothing.
  QVERIFY(withFld > 0);
}

// The label's left is 3 where the first child of the root needs 2, so loading raises an error. No
// half-built tree may be left behind.
void TestTCard::brokenControlTree() {
  TCard card;
  QCOMPARE(ErrorOf([&] { card.LoadById(3003); }),
           QStringLiteral("Обнаружено нарушение структуры дерева для карточки \"Сломанная\" (объект: \"Контрагент\")."));
  QVERIFY(!card.RootCtrlTree);
}

// The control type decides together with the field: a date box has a label only with a field, a
// string edit even without one, and a check box has none even with one. The type travels as an
// int, which needs no registration as a test data type.
void TestTCard::hasLabel_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<bool>("withFld");
  QTest::addColumn<bool>("label");
  QTest::newRow("check box with field") << int(ctCheckBx) << true << false;
  QTest::newRow("date box without field") << int(ctDateEdit) << false << false;
  QTest::newRow("date box with field") << int(ctDateEdit) << true << true;
  QTest::newRow("label") << int(ctLabel) << false << true;
  QTest::newRow("string edit without field") << int(ctEditStr) << false << true;
  QTest::newRow("template without field") << int(ctObjTempl) << false << true;
  QTest::newRow("button") << int(ctButtn) << false << false;
  QTest::newRow("tab") << int(ctTabSheet) << false << false;
}

void TestTCard::hasLabel() {
  QFETCH(int, type);
  QFETCH(bool, withFld);
  QFETCH(bool, label);
  // A bare node is enough, since no card has to be loaded for this.
  TCtrlTree node;
  node.SetCtrlTreeType(TCtrlType(type));
  // The field need not suit the control: the check box row gets the date field as well.
  if (withFld) node.SetFld(DB->ObjList->GetObjByTable("DEAL")->GetFldByField("DEAL_DATE"));
  QCOMPARE(node.HasLabel(), label);
}

QTEST_GUILESS_MAIN(TestTCard)
#include "tst_tcard.moc"
