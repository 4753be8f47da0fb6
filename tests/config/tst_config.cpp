/*
 * Drives the configurator window through its own grids and cards, then checks that three things
 * moved together: the catalog rows, the object model in memory and the tables and columns the
 * engine really has. A typical test opens the window with Conf, fills a card through NewObjCard or
 * a card on a stored record, presses OK or deletes, and reads the result back by SQL and from the
 * model. Tests of refused or undone changes compare CatalogSnapshot and ModelState with copies
 * taken before the action. The globals DB, MDIList and DevMode are shared, so init and cleanup set
 * up and tear down the surroundings for each run.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>
#include <QToolButton>

#include "confsnapshot.h"
#include "../ui/cardtest.h"
#include "../ui/choosertest.h"
#include "atrfld.h"
#include "confmodel.h"
#include "mdiconfig.h"
#include "tatr.h"
#include "tatritem.h"
#include "tdb.h"
#include "tcard.h"
#include "ttbl.h"
#include "winbotbtns.h"
#include "wincardobj.h"
#include "winctrltree.h"
#include "wintbldep.h"
#include "wintblfld.h"
#include "wintblobj.h"
#include "wintoolbar.h"

namespace {

// Asks the engine's system table and not the program's catalog, so the answer is about the
// physical table. The comparison is exact: a table created from the typed name "sklad" is found as
// "SKLAD".
bool TableExists(const QString& ATable) {
  auto q = DB->CreateIBSQLS();
  q->SetText(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = :N"));
  q->ParamByName(QStringLiteral("N")) = ATable;
  q->ExecQuery();
  return q->Field(0).AsInteger() > 0;
}

// Both names are bound as parameters and compared exactly, in stored case. The count is also zero
// when the table itself is absent, so false alone does not tell a dropped column from a dropped
// table.
bool ColumnExists(const QString& ATable, const QString& AField) {
  auto q = DB->CreateIBSQLS();
  q->SetText(QStringLiteral(
      "select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :T and RDB$FIELD_NAME = :F"));
  q->ParamByName(QStringLiteral("T")) = ATable;
  q->ParamByName(QStringLiteral("F")) = AField;
  q->ExecQuery();
  return q->Field(0).AsInteger() > 0;
}

}  // namespace

// Qt Test uses one instance for all slots and calls init and cleanup around every data row, so
// state in members or globals would pass from one row to the next if those two did not reset it.
class TestConfig : public QObject {
  Q_OBJECT

 private:
  // The three build on each other: the window list is made on the area, and both come after the
  // fixture. Cleanup releases them in the reverse order.
  std::unique_ptr<TCardFixture> FFix;
  std::unique_ptr<QMdiArea> FArea;
  std::unique_ptr<TMDIList> FList;
  // Counts calls of OnObjChangeData. It counts only once Conf has installed the callback.
  int FObjChanged = 0;

  // Show gives back the window already open, so a repeated call only installs the callback again.
  // The cast relies on init having registered the configurator's window for mtConfig.
  TMDIConfig* Conf() {
    auto* c = static_cast<TMDIConfig*>(MDIList->Show(mtConfig, nullptr));
    c->OnObjChangeData = [this] { ++FObjChanged; };
    return c;
  }
  // The field must have a control on the card, since callers use the result directly.
  TWinCtrlTree* W(TWinCard& ACard, const QString& AField) const {
    return ACard.WinAtr->GetWinCtrlTreeByField(AField);
  }
  // A new object's card filled as a person types it; OK pressed.
  std::unique_ptr<TWinCard> NewObjCard(TMDIConfig* AConf, const QString& ACapt, const QString& ATable, bool ARef,
                                       bool ATree) {
    // True asks for a card for a new record. Defaults go in before the values below, so that what
    // is entered here has the last word.
    std::unique_ptr<TWinCard> card(AConf->WinTblObj->CreateWinCard(true));
    card->InitDefaultValues(nullptr, Variant());
    // Ties the card to the grid: a stored record is passed to CardChange with its id, and
    // createObjectNaming relies on the grid then focusing the new row. The lambda keeps a plain
    // pointer, so the window must outlive the card.
    card->OnCardChange = [AConf](int AId, bool ANew) { AConf->WinTblObj->CardChange(AId, ANew); };
    W(*card, QStringLiteral("OBJ_CAPT"))->SetValue(ACapt);
    W(*card, QStringLiteral("OBJ_CAPT2"))->SetValue(ACapt);
    // QTest::keyClicks narrows each character to Latin-1, so Cyrillic text would not arrive as
    // typed; such names are set as a value instead. An empty name passes the loop as ASCII and
    // simply types nothing.
    bool ascii = true;
    for (QChar ch : ATable) ascii = ascii && ch.unicode() < 128;
    if (ascii)
      QTest::keyClicks(W(*card, QStringLiteral("OBJ_TABLE"))->Edit, ATable);
    else
      W(*card, QStringLiteral("OBJ_TABLE"))->SetValue(ATable);
    // The order matters: the hierarchy box is read only until the reference flag is ticked, so
    // ATree takes effect only together with ARef.
    if (ARef) W(*card, QStringLiteral("OBJ_REF"))->CheckBox->click();
    if (ATree) W(*card, QStringLiteral("OBJ_HASTREE"))->CheckBox->click();
    // A refused store shows up in FFix->Errors, which the caller has to check. The card is
    // returned after OK so that its controls can still be examined, for example to see which one
    // an error was shown over.
    card->WinBotBtns->GetButton(btOk)->click();
    return card;
  }
  // Looks in the model, not the database, by exact table name. Returns null when no object has the
  // table; the pointer is not owned by the caller and must not be used after the object is
  // deleted.
  TObj* ObjByTable(const QString& ATable) const {
    for (TObj* o : *DB->ObjList)
      if (o->Table() == ATable) return o;
    return nullptr;
  }
  // gen_id with a step of 0 reads the generator without moving it, so a generator at 41 gives 42.
  // The forecast holds only while nothing else draws from it before the store under test. The name
  // is put into the text because an identifier cannot be a parameter.
  int NextGen(const QString& AGen) const {
    return FFix->Scalar(QStringLiteral("select gen_id(%1, 0) from RDB$DATABASE").arg(AGen)).AsInteger() + 1;
  }

 private slots:
  // MDIList must point to the new list before a test calls Conf, which opens the window through
  // that global.
  void init() {
    FFix = std::make_unique<TCardFixture>();
    FArea = std::make_unique<QMdiArea>();
    FArea->resize(1200, 800);
    FArea->show();
    FList = std::make_unique<TMDIList>(FArea.get());
    MDIList = FList.get();
    RegisterConfigWindow();
    FObjChanged = 0;
  }
  // Runs after a failed test too, which is why DevMode is switched off here and not at the end of
  // the test that sets it. The windows go before the area that holds them, and the fixture goes
  // last.
  void cleanup() {
    DevMode = false;
    FList.reset();
    MDIList = nullptr;
    FArea.reset();
    FFix.reset();
  }

  void oneWindowWithItsGrids() {
    TMDIConfig* c = Conf();
    // A second Show must give the same window, not another one beside it.
    QCOMPARE(MDIList->Show(mtConfig, nullptr), c);
    QCOMPARE(MDIList->Count(), 1);
    QCOMPARE(c->Form()->windowTitle(), QStringLiteral("Конфигуратор"));
    QVERIFY(c->WinTblObj->Count() > 0);
    // The focused object's fields and parent links show; the parent links
    // are read only.
    TObj* prod = ObjByTable(QStringLiteral("DEALPROD"));
    // Moving the focus in the objects grid is what fills the two grids below it.
    c->WinTblObj->SetFocusRecId(prod->Id());
    QCOMPARE(c->WinTblObj->CurrentObj, prod);
    // The grid loads its rows in steps and Count covers the loaded ones, so it is read to the end
    // before being compared with the model's list.
    while (c->WinTblFld->FetchRow()) {}
    QCOMPARE(c->WinTblFld->Count(), prod->FldList.Count());
    while (c->WinTblParent->FetchRow()) {}
    QCOMPARE(c->WinTblParent->Count(), prod->ParentList.Count());
    for (TBtnType b : {btAdd, btEdit, btDel}) QVERIFY(!c->WinTblParent->WinToolBar->GetByBtnType(b)->Enabled());
    QVERIFY(c->WinTblFld->WinToolBar->GetByBtnType(btAdd)->Enabled());
  }

  void createObjectNaming_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("dev");
    QTest::addColumn<QString>("table");  // "#" stands for the new id
    QTest::addColumn<QString>("key");
    // "FLD" in the key column is a marker for a generated name: the test adds the expected field
    // id to it. With the generators at 41 and 99, the empty name must give table TBL42 with key
    // FLD100.
    QTest::newRow("typed name upper-cased") << "sklad" << false << "SKLAD" << "FLD";
    QTest::newRow("empty name") << "" << false << "TBL#" << "FLD";
    QTest::newRow("developer key name") << "goods" << true << "GOODS" << "GOODS_ID";
  }
  void createObjectNaming() {
    QFETCH(QString, typed);
    QFETCH(bool, dev);
    QFETCH(QString, table);
    QFETCH(QString, key);
    // Set before the card is made and stored, since the expected key name depends on it.
    DevMode = dev;
    TMDIConfig* c = Conf();
    // Both ids are forecast before the card is stored, because the store draws from both
    // generators.
    const int objId = NextGen(QStringLiteral("OBJ_ID"));
    const int fldId = NextGen(QStringLiteral("FLD_ID"));
    table.replace(QLatin1Char('#'), QString::number(objId));
    // Only the bare marker is completed; "GOODS_ID" is already the full name.
    if (key == QStringLiteral("FLD")) key += QString::number(fldId);
    auto card = NewObjCard(c, QStringLiteral("Склады"), typed, true, false);
    QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n')));
    QVERIFY(TableExists(table));
    QVERIFY(ColumnExists(table, key));
    TObj* o = ObjByTable(table);
    QVERIFY(o);
    QCOMPARE(o->Id(), objId);
    QVERIFY(o->PKFld);
    QCOMPARE(o->PKFld->Field(), key);
    // Exactly one field row: the key and nothing else.
    QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from FLD where OBJ_ID = %1").arg(objId)).AsInteger(), 1);
    // The object with the default view and card it was offered (ticked),
    // no detail book.
    QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from TBL where OBJ_ID = %1 and TBL_DEFAULT = 1").arg(objId))
                 .AsInteger(),
             1);
    QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from CARD where OBJ_ID = %1 and CARD_DEFAULT = 1").arg(objId))
                 .AsInteger(),
             1);
    QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from DETBOOK where OBJ_ID = %1").arg(objId)).AsInteger(), 0);
    QCOMPARE(c->WinTblObj->FocusedRecId(), Variant(objId));
    // The new object's rows can be written at once.
    o->GetNewId();
  }

  void badNameChangesNothing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("taken") << "prod" << "уже есть";
    QTest::newRow("reserved") << "select" << "зарезервированное";
    QTest::newRow("digit first") << "1abc" << "недопустимо";
    QTest::newRow("cyrillic") << "склад" << "недопустимо";
    QTest::newRow("quote") << "a\"b" << "недопустимо";
    // Every character here is allowed, so the length alone can be the ground for refusal.
    QTest::newRow("too long") << QString(29, QLatin1Char('A')) << "недопустимо";
  }
  void badNameChangesNothing() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TMDIConfig* c = Conf();
    // Taken after the window is open, so that opening it cannot count as a difference.
    const QStringList before = CatalogSnapshot();
    const QStringList model = ModelState();
    // The caption holds a quote and SQL text. It is data like any other caption, and the unchanged
    // snapshots below cover that as well.
    auto card = NewObjCard(c, QStringLiteral("X'); drop table PROD; --"), typed, false, false);
    QCOMPARE(FFix->Errors.size(), 1);
    QVERIFY2(FFix->Errors[0].contains(message), qPrintable(FFix->Errors[0]));
    // Shown over the table name's control.
    QCOMPARE(FFix->ErrorParents[0], W(*card, QStringLiteral("OBJ_TABLE"))->Edit);
    QCOMPARE(CatalogSnapshot(), before);
    QCOMPARE(ModelState(), model);
    // A refused store must not tell listeners that objects changed.
    QCOMPARE(FObjChanged, 0);
  }

  // A failure in the middle of a store that already created a table: the
  // hierarchy's table name is taken, found after the object's own table
  // was made in the same transaction.
  void failureAfterTableRollsBackAll() {
    TMDIConfig* c = Conf();
    // The hierarchy is an object of its own and takes the id after its owner's. With the generator
    // at 41, SKLAD is object 42 and its hierarchy 43 with table TBL43, so a table of that name
    // made beforehand stops the store halfway.
    const int objId = NextGen(QStringLiteral("OBJ_ID"));
    ExecC(QStringLiteral("create table TBL%1 (A integer)").arg(objId + 1));
    // Taken after the blocking table is made, so that table is in both copies and only leftovers
    // of the failed store would differ.
    const QStringList before = CatalogSnapshot();
    const QStringList model = ModelState();
    auto card = NewObjCard(c, QStringLiteral("Склады"), QStringLiteral("SKLAD"), true, true);
    QCOMPARE(FFix->Errors.size(), 1);
    QVERIFY2(FFix->Errors[0].contains(QStringLiteral("уже есть")), qPrintable(FFix->Errors[0]));
    QVERIFY(!TableExists(QStringLiteral("SKLAD")));
    QCOMPARE(CatalogSnapshot(), before);
    QCOMPARE(ModelState(), model);
  }

  void hierarchyOnOverRowsAndOff_data() {
    QTest::addColumn<bool>("off");
    QTest::newRow("on: root and rows") << false;
    QTest::newRow("on and off") << true;
  }
  void hierarchyOnOverRowsAndOff() {
    QFETCH(bool, off);
    TMDIConfig* c = Conf();
    auto card = NewObjCard(c, QStringLiteral("Склады"), QStringLiteral("SKLAD"), true, false);
    TObj* x = ObjByTable(QStringLiteral("SKLAD"));
    QVERIFY(x);
    // Three rows holding just a key, so that switching the hierarchy on has existing rows to place
    // under the root.
    for (int i = 0; i < 3; ++i)
      ExecC(QStringLiteral("insert into SKLAD (%1) values (%2)").arg(x->PKFld->Field()).arg(x->GetNewId()));
    // Switched on over the existing rows.
    std::unique_ptr<TWinCard> edit(c->WinTblObj->CreateWinCard(false));
    // A card made with false is for a stored record, and SetRecId picks which one.
    edit->SetRecId(x->Id());
    QVERIFY(!W(*edit, QStringLiteral("OBJ_HASTREE"))->ReadOnly());
    W(*edit, QStringLiteral("OBJ_HASTREE"))->CheckBox->click();
    edit->WinBotBtns->GetButton(btOk)->click();
    QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n')));
    // The link joins the two objects: ParentObj is the hierarchy, ChildFld the group column added
    // to SKLAD that refers to it.
    TObjLink* link = x->GetObjTreeLink();
    TObj* h = link->ParentObj();
    QVERIFY(h->Tree() && h->Sys() && h->Meta());
    QCOMPARE(h->Capt(), QStringLiteral("Группа: Склады"));
    QCOMPARE(h->Table(), QStringLiteral("TBL%1").arg(h->Id()));
    // Kept as a copy of the text, because the link and its field leave the model when the
    // hierarchy is switched off, while the name is still needed to check that the column is gone.
    const QString grp = link->ChildFld()->Field();
    QCOMPARE(link->ChildFld()->FKObj(), h);
    // The root row and the rows under it: read only when the hierarchy
    // stays, since a statement of this connection on the hierarchy's table
    // keeps it in use for the engine.
    if (!off) {
      QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from %1").arg(h->Table())).AsInteger(), 1);
      const QString capt = h->GetFldBySId(QStringLiteral("Capt"))->Field();
      QCOMPARE(FFix->Scalar(QStringLiteral("select %1 from %2").arg(capt, h->Table())).AsString(),
               QStringLiteral("Корень"));
      const QString grp = link->ChildFld()->Field();
      // The hierarchy has a single row at this point, so its smallest key is the root's. All three
      // rows must point to it.
      QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from SKLAD where %1 = (select min(%2) from %3)")
                                .arg(grp, h->PKFld->Field(), h->Table()))
                   .AsInteger(),
               3);
      return;
    }

    // And off again: the group column and the hierarchy's table go. The
    // first card is closed, as a person closes it.
    edit.reset();
    std::unique_ptr<TWinCard> offCard(c->WinTblObj->CreateWinCard(false));
    offCard->SetRecId(x->Id());
    W(*offCard, QStringLiteral("OBJ_HASTREE"))->CheckBox->click();
    offCard->WinBotBtns->GetButton(btOk)->click();
    QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n')));
    // The removal is checked at each level: the physical column, the field and link in the model,
    // and the hierarchy's own row in the catalog.
    QVERIFY(!ColumnExists(QStringLiteral("SKLAD"), grp));
    for (TFld* f : x->FldList) QVERIFY(f->Field() != grp);
    QVERIFY(x->ParentList.Count() == 0);
    QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from OBJ where OBJ_TREE = 1 and OBJ_CAPT = 'Группа: Склады'"))
                 .AsInteger(),
             0);
  }

  void templateThroughItsEditor() {
    TMDIConfig* c = Conf();
    TObj* prod = ObjByTable(QStringLiteral("PROD"));
    QVERIFY(prod);
    // Narrows the catalog snapshot to the rows of the two template tables. The colon in each
    // prefix ends the table name, so a longer name with the same start does not match.
    auto templRows = [] {
      QStringList r;
      for (const QString& s : CatalogSnapshot())
        if (s.startsWith(QStringLiteral("OBJVALUE:")) || s.startsWith(QStringLiteral("OBJVALPT:"))) r << s;
      return r;
    };
    const QStringList before = templRows();
    // Only a caption changed: the template rows stay as they were, ids and all.
    {
      std::unique_ptr<TWinCard> card(c->WinTblObj->CreateWinCard(false));
      card->SetRecId(prod->Id());
      // Loading a record must not mark it as changed.
      QVERIFY(!card->WinAtr->Atr->Modified());
      W(*card, QStringLiteral("OBJ_CAPT2"))->SetValue(QStringLiteral("Товары"));
      card->WinBotBtns->GetButton(btOk)->click();
      QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n')));
    }
    // Equal ids show that the rows were left alone, not deleted and written again with the same
    // content.
    QCOMPARE(templRows(), before);
    QCOMPARE(prod->Capt2(), QStringLiteral("Товары"));

    // Through the editor: the price's currency joins the name, along its key.
    std::unique_ptr<TWinCard> card(c->WinTblObj->CreateWinCard(false));
    card->SetRecId(prod->Id());
    card->Form->show();
    // The key presses below need the focus, so the card's window has to be active before they are
    // sent.
    QApplication::setActiveWindow(card->Form);
    QVERIFY(QTest::qWaitForWindowActive(card->Form));
    TWinCtrlTree* w = W(*card, QStringLiteral("OBJ_TEMPL"));
    QVERIFY(w && w->ButtonAction && w->ButtonAction->isEnabled());
    // The handlers are set before the key press, since a modal dialog holds control until it is
    // closed. The outer one does the same for the field chooser: it sets the inner handler first,
    // then clicks the button that opens the chooser, and presses OK once that is done.
    OnModal<QDialog>(
        [](QDialog* AForm) {
          OnModal<QDialog>(
              [](QDialog* ASel) { ChooseField(ASel, {QStringLiteral("Валюта цены"), QStringLiteral("Буквенный код")}); },
              AForm);
          for (QToolButton* b : AForm->findChildren<QToolButton*>())
            if (b->text() == QStringLiteral("Добавить")) QTest::mouseClick(b, Qt::LeftButton);
          PressBotBtn(AForm, btOk);
        },
        card->Form);
    w->Edit->setFocus();
    // F2 in the control opens the template editor.
    QTest::keyClick(w->Edit, Qt::Key_F2);
    QVERIFY(card->WinAtr->Atr->Modified());
    // Replaces the whole text. Each %s takes one template field in order: the name first, then the
    // currency code.
    w->Edit->selectAll();
    QTest::keyClicks(w->Edit, QStringLiteral("%s (%s)"));
    card->WinBotBtns->GetButton(btOk)->click();
    QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n')));
    // Two template fields, the name and the currency code. Only the second lies in another table,
    // so there is one path row in all, the step through the product's currency key.
    QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from OBJVALUE where OBJ_ID = %1").arg(prod->Id())).AsInteger(),
             2);
    QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from OBJVALPT p join OBJVALUE v on v.OBJVALUE_ID = "
                                         "p.OBJVALUE_ID where v.OBJ_ID = %1")
                              .arg(prod->Id()))
                 .AsInteger(),
             1);
    // The model shows it at once: a product's text carries its currency.
    QCOMPARE(prod->TemplFldList.Count(), 2);
    QCOMPARE(prod->TemplFldList.Items(1)->Path.Count(), 1);
    // Any product will do; the expected text is put together from its own row and its currency's.
    // A name "Bolt" with code "USD" must read "Bolt (USD)".
    const int id = FFix->Scalar(QStringLiteral("select min(PROD_ID) from PROD")).AsInteger();
    const QString name = FFix->Scalar(QStringLiteral("select PROD_CAPT from PROD where PROD_ID = %1").arg(id)).AsString();
    const QString code = FFix->Scalar(QStringLiteral("select c.CURR_CODE from PROD p join CURR c on c.CURR_ID = "
                                                     "p.CURR_ID where p.PROD_ID = %1")
                                          .arg(id))
                             .AsString();
    QCOMPARE(prod->GetValueById(id), QStringLiteral("%1 (%2)").arg(name, code));

    // A new object has no fields to choose from yet: the editor says so.
    std::unique_ptr<TWinCard> fresh(c->WinTblObj->CreateWinCard(true));
    fresh->InitDefaultValues(nullptr, Variant());
    TWinCtrlTree* t = W(*fresh, QStringLiteral("OBJ_TEMPL"));
    // Cleared so that the count below covers this key press alone. No dialog handler is set, as a
    // message is expected here and not the editor.
    FFix->Errors.clear();
    t->Edit->setFocus();
    QTest::keyClick(t->Edit, Qt::Key_F2);
    QCOMPARE(FFix->Errors.size(), 1);
    QVERIFY(FFix->Errors.first().contains(QStringLiteral("сохраните новый объект")));
  }

  // Walks one new card through the dependency: the hierarchy flag is locked, opens with the
  // reference flag, and is cleared and locked again when that flag is taken off.
  void referenceFlagGuardsHierarchy() {
    TMDIConfig* c = Conf();
    std::unique_ptr<TWinCard> card(c->WinTblObj->CreateWinCard(true));
    card->InitDefaultValues(nullptr, Variant());
    QVERIFY(W(*card, QStringLiteral("OBJ_HASTREE"))->ReadOnly());
    W(*card, QStringLiteral("OBJ_REF"))->CheckBox->click();
    QVERIFY(!W(*card, QStringLiteral("OBJ_HASTREE"))->ReadOnly());
    W(*card, QStringLiteral("OBJ_HASTREE"))->CheckBox->click();
    QVERIFY(card->WinAtr->Atr->GetByField(QStringLiteral("OBJ_HASTREE"))->AsBoolean());
    W(*card, QStringLiteral("OBJ_REF"))->CheckBox->click();
    // The stored value and the box on the screen are checked separately, because each could change
    // without the other.
    QVERIFY(!card->WinAtr->Atr->GetByField(QStringLiteral("OBJ_HASTREE"))->AsBoolean());
    QVERIFY(!W(*card, QStringLiteral("OBJ_HASTREE"))->CheckBox->isChecked());
    QVERIFY(W(*card, QStringLiteral("OBJ_HASTREE"))->ReadOnly());
  }

  void deleteObject_data() {
    QTest::addColumn<bool>("tree");
    QTest::newRow("plain") << false;
    QTest::newRow("with hierarchy") << true;
  }
  void deleteObject() {
    QFETCH(bool, tree);
    TMDIConfig* c = Conf();
    // Taken before the object is created, so creation and deletion together must lead back to the
    // start, with the hierarchy's object and table included in the second row.
    const QStringList before = CatalogSnapshot();
    const QStringList model = ModelState();
    auto card = NewObjCard(c, QStringLiteral("Склады"), QStringLiteral("SKLAD"), true, tree);
    QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n')));
    TObj* x = ObjByTable(QStringLiteral("SKLAD"));
    QCOMPARE(x->HasTree(), tree);
    c->WinTblObj->SetFocusRecId(x->Id());
    // The answer is prepared before the click, since the confirmation is modal. The text is the
    // button's caption, with the ampersand of its shortcut.
    AnswerMsg(QStringLiteral("&Да"), nullptr);
    c->WinTblObj->DeleteClick();
    QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n')));
    QVERIFY(!TableExists(QStringLiteral("SKLAD")));
    QCOMPARE(CatalogSnapshot(), before);
    QCOMPARE(ModelState(), model);
    // The count runs from the opening of the window, so it spans both steps: one call in total for
    // creating and deleting the object.
    QCOMPARE(FObjChanged, 1);
  }

  // A field deleted from the fields grid takes its column with it.
  void deleteFieldDropsColumn() {
    TMDIConfig* c = Conf();
    auto card = NewObjCard(c, QStringLiteral("Склады"), QStringLiteral("SKLAD"), false, false);
    TObj* x = ObjByTable(QStringLiteral("SKLAD"));
    // Taken with SKLAD in place but before the field exists, so deleting the field must lead back
    // to exactly this state.
    const QStringList before = CatalogSnapshot();
    const QStringList model = ModelState();
    // The field is made without its card. The catalog row and the physical column share one
    // transaction, so neither can be left without the other.
    DB->StartTransaction();
    TAtrFld f;
    f.WriteObj(MetaObj(QStringLiteral("FLD")));
    f.SetDefaultValues(nullptr, Variant());
    f.Set(QStringLiteral("OBJ_ID"), x->Id());
    f.SetFldType(ftString);
    f.Set(QStringLiteral("FLD_CAPT"), QStringLiteral("Адрес"));
    f.Set(QStringLiteral("FLD_SIZE"), 100);
    // Given in lower case here but found as ADRES below, while CreateField is handed the
    // upper-case name directly.
    f.Set(QStringLiteral("FLD_FIELD"), QStringLiteral("adres"));
    f.Post();
    DB->CreateField(QStringLiteral("SKLAD"), QStringLiteral("ADRES"), false, false, ftString, 100, {}, {}, {}, {});
    DB->CommitTransaction();
    // The model takes the field only after the commit, so it never holds one that the database
    // could still roll back.
    AddFldToModel(x, f.RecId().AsInteger());
    QVERIFY(ColumnExists(QStringLiteral("SKLAD"), QStringLiteral("ADRES")));

    c->WinTblObj->SetFocusRecId(x->Id());
    // Loads all rows of the fields grid, so that the new field's row is there to be focused.
    while (c->WinTblFld->FetchRow()) {}
    c->WinTblFld->SetFocusRecId(f.RecId().AsInteger());
    QCOMPARE(c->WinTblFld->CurrentFld->Field(), QStringLiteral("ADRES"));
    AnswerMsg(QStringLiteral("&Да"), nullptr);
    c->WinTblFld->DeleteClick();
    QVERIFY(!ColumnExists(QStringLiteral("SKLAD"), QStringLiteral("ADRES")));
    QCOMPARE(CatalogSnapshot(), before);
    QCOMPARE(ModelState(), model);
  }

  // A field shown by views (with a column read through it) and cards: its
  // columns and controls go with it, and every view and card still loads.
  void deleteShownFieldKeepsViewsAndCards() {
    TMDIConfig* c = Conf();
    TObj* prod = ObjByTable(QStringLiteral("PROD"));
    TFld* curr = prod->GetFldByField(QStringLiteral("CURR_ID"));
    const int currId = curr->Id();
    auto count = [this](const QString& ASQL) { return FFix->Scalar(ASQL).AsInteger(); };
    // Gathers the ids into a list first, so that loading views and cards does not run inside an
    // open query.
    auto ids = [](const QString& ASQL) {
      QList<int> r;
      auto q = DB->CreateIBSQLS();
      q->SetText(ASQL);
      q->ForEachRow([&] { r << q->Field(0).AsInteger(); });
      return r;
    };
    // The price's currency is a column with its code read through it.
    QVERIFY(count(QStringLiteral("select count(*) from TBLTREE p join TBLTREE c on c.TBL_ID = p.TBL_ID and c.TBLTREE_LFT "
                                 "> p.TBLTREE_LFT and c.TBLTREE_RGT < p.TBLTREE_RGT where p.FLD_ID = %1")
                      .arg(currId)) > 0);
    // This check and the one before it make sure the field is really in use. Without a nested
    // column and a control there would be nothing to remove, and the checks after the deletion
    // would prove little.
    QVERIFY(count(QStringLiteral("select count(*) from CTRLTREE where FLD_ID = %1").arg(currId)) > 0);
    c->WinTblObj->SetFocusRecId(prod->Id());
    while (c->WinTblFld->FetchRow()) {}
    c->WinTblFld->SetFocusRecId(currId);
    AnswerMsg(QStringLiteral("&Да"), nullptr);
    c->WinTblFld->DeleteClick();
    QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n')));
    QVERIFY(!ColumnExists(QStringLiteral("PROD"), QStringLiteral("CURR_ID")));
    // Each pair names a tree table and the owner whose id groups its rows, so "TBLTREE:TBL" groups
    // by TBL_ID. In a nested-set tree every node uses two bounds, so 3 nodes must run from 1 to 6.
    // If a leaf went without renumbering, 2 nodes could still end at 6 instead of 4, and the query
    // would count that tree.
    for (const char* tree : {"TBLTREE:TBL", "CTRLTREE:CARD"}) {
      const QStringList t = QString::fromLatin1(tree).split(':');
      // Numbered 1 .. 2n without a gap, in every tree.
      QCOMPARE(count(QStringLiteral("select count(*) from (select %2_ID, count(*) n, min(%1_LFT) l, max(%1_RGT) r "
                                    "from %1 group by %2_ID) where l <> 1 or r <> 2 * n")
                         .arg(t[0], t[1])),
               0);
    }
    for (int id : ids(QStringLiteral("select TBL_ID from TBL where OBJ_ID = %1").arg(prod->Id()))) {
      TTbl tbl;
      tbl.LoadById(id, true);
    }
    for (int id : ids(QStringLiteral("select CARD_ID from CARD where OBJ_ID = %1").arg(prod->Id()))) {
      TCard card;
      // Set before LoadById, which is the call it has to affect.
      card.RaiseLoad = true;
      card.LoadById(id);
    }
    // And the data window opens with them.
    QVERIFY(MDIList->Show(mtObj, prod));
    QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n')));
  }

  void systemObjectNotDeleted() {
    TMDIConfig* c = Conf();
    // The flag is set twice because the model is already loaded: the SQL changes only the stored
    // row, and SetSys brings the object in memory into line with it.
    ExecC(QStringLiteral("update OBJ set OBJ_SYS = 1 where OBJ_TABLE = 'CLIENT'"));
    TObj* client = ObjByTable(QStringLiteral("CLIENT"));
    client->SetSys(true);
    c->WinTblObj->SetFocusRecId(client->Id());
    QString err;
    // DeleteClick is called directly, so the refusal arrives here as an exception. No answer is
    // prepared, because the refusal is expected before any confirmation. If nothing is thrown, err
    // stays empty and the comparison fails.
    try {
      c->WinTblObj->DeleteClick();
    } catch (const ExceptionPos& e) {
      err = e.Message();
    }
    QCOMPARE(err, QStringLiteral("Системный объект удалить нельзя."));
    QVERIFY(TableExists(QStringLiteral("CLIENT")));
  }
};

// Creates the QApplication that the widgets need and runs the slots. The include after it brings
// in the moc output, needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestConfig)
#include "tst_config.moc"
