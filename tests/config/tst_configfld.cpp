/*
 * Drives the configuration window's field cards and grids against a live database, and checks the
 * results in the RDB$ system tables, the metadata rows and the in-memory model. A typical test
 * opens a card through the fields grid, fills its controls, presses the real OK button and reads
 * errors back from the fixture. Tests that expect no lasting change take CatalogSnapshot and
 * ModelState beforehand and compare both afterwards. Every test starts from the fixture and
 * windows that init builds; cleanup removes them and resets the globals DevMode, OnConfigStoreStep
 * and MDIList.
 */
#include <QLineEdit>
#include <QMdiArea>
#include <QTableView>
#include <QTest>

#include "../edit/formulabuild.h"
#include "../ui/cardtest.h"
#include "../ui/choosertest.h"
#include "atrfld.h"
#include "confsnapshot.h"
#include "fldstore.h"
#include "mdiconfig.h"
#include "windata.h"
#include "wintbl.h"
#include "tatr.h"
#include "tatritem.h"
#include "tdb.h"
#include "ttbl.h"
#include "winatrfld.h"
#include "winbotbtns.h"
#include "wincard.h"
#include "winctrltree.h"
#include "winctrltreeagr.h"
#include "winctrltreeformula.h"
#include "wintblfld.h"
#include "wintblobj.h"

namespace {

// Asks the system table directly, so the answer does not depend on the model. The names are
// matched exactly and unquoted identifiers are stored in upper case, so pass ADRES, not adres. A
// count returns one row even when nothing matches, which is why Field(0) is read without testing
// Eof.
bool ColumnExists(const QString& ATable, const QString& AField) {
  auto q = DB->CreateIBSQLS();
  q->SetText(QStringLiteral(
      "select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :T and RDB$FIELD_NAME = :F"));
  q->ParamByName(QStringLiteral("T")) = ATable;
  q->ParamByName(QStringLiteral("F")) = AField;
  q->ExecQuery();
  return q->Field(0).AsInteger() > 0;
}

// Returns the names that begin with APrefix, sorted so that a test can compare them with a fixed
// list; the list is empty when none match. The trim removes the blanks that pad names in the
// system tables.
QStringList Triggers(const QString& APrefix) {
  QStringList out;
  auto q = DB->CreateIBSQLS();
  q->SetText(QStringLiteral("select trim(RDB$TRIGGER_NAME) from RDB$TRIGGERS where RDB$TRIGGER_NAME starting with :P "
                            "order by 1"));
  q->ParamByName(QStringLiteral("P")) = APrefix;
  q->ExecQuery();
  while (!q->Eof()) {
    out << q->Field(0).AsString();
    q->Next();
  }
  return out;
}


}  // namespace

// Qt Test runs init before and cleanup after each test function, and again for each row of a
// data-driven one, so no row sees what another stored. Slots ending in _data only supply rows. The
// helpers above the slots are plain private methods, which keeps them from being run as tests.
class TestConfigFld : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TCardFixture> FFix;
  std::unique_ptr<QMdiArea> FArea;
  std::unique_ptr<TMDIList> FList;
  // A borrowed pointer to the window that init obtains from MDIList->Show; cleanup drops it before
  // the list is destroyed.
  TMDIConfig* FConf = nullptr;

  TObj* O(const char* ATable) const { return FFix->Obj(QString::fromLatin1(ATable)); }
  // ATable must name an object of the model, because the result of O is dereferenced at once.
  TFld* F(const char* ATable, const char* AField) const {
    return O(ATable)->GetFldByField(QString::fromLatin1(AField));
  }
  // Finds the on-screen control bound to a field. A wrong field name stops the whole run with that
  // name in the message, so callers can use the result without a check.
  TWinCtrlTree* W(TWinCard& ACard, const QString& AField) const {
    TWinCtrlTree* w = ACard.WinAtr->GetWinCtrlTreeByField(AField);
    if (!w) qFatal("no control for %s", qPrintable(AField));
    return w;
  }
  // Reaches the card's data item rather than its control. Tests read both where they must agree,
  // as typeRules does for FLD_NOTNULL.
  TAtrItem* I(TWinCard& ACard, const QString& AField) const {
    return ACard.WinAtr->Atr->GetByField(AField);
  }
  Variant V(TWinCard& ACard, const QString& AField) const { return I(ACard, AField)->Value(); }
  // A new field's card of AObj, opened from the fields grid as "Добавить"
  // opens it.
  std::unique_ptr<TWinCard> NewFld(TObj* AObj) {
    // The object is focused first because the fields grid's ParentId, read below, gives the new
    // card its object.
    FConf->WinTblObj->SetFocusRecId(AObj->Id());
    TWinTblFld* t = FConf->WinTblFld.get();
    std::unique_ptr<TWinCard> card(t->CreateWinCard(true));
    card->InitDefaultValues(t->Tbl->ObjLink(), t->ParentId());
    // The callback holds a bare pointer to the grid, so the card must not outlive the
    // configuration window. Cards are locals of the tests, and the window stays until cleanup.
    card->OnCardChange = [t](int AId, bool ANew) { t->CardChange(AId, ANew); };
    return card;
  }
  std::unique_ptr<TWinCard> EditFld(TFld* AFld) {
    FConf->WinTblObj->SetFocusRecId(AFld->Obj()->Id());
    TWinTblFld* t = FConf->WinTblFld.get();
    // Reads the grid to its end before focusing by id, so that the wanted row is loaded however
    // far down it stands.
    while (t->FetchRow()) {}
    t->SetFocusRecId(AFld->Id());
    std::unique_ptr<TWinCard> card(t->CreateWinCard(false));
    // An existing field's card is loaded by its id, where NewFld fills in default values instead.
    card->SetRecId(AFld->Id());
    card->OnCardChange = [t](int AId, bool ANew) { t->CardChange(AId, ANew); };
    return card;
  }
  // The control holds the database code of a type, not the enum value, hence the conversion.
  // Setting it through the control also lets the dependent controls react, which is what typeRules
  // measures.
  void SetType(TWinCard& ACard, TFldType AType) {
    W(ACard, QStringLiteral("FLDTYPE_ID"))->SetValue(DB->FldTypeToCode(AType));
  }
  // Sends real key presses, so the text passes through the edit's own input handling. Names are
  // typed in lower case and expected back in upper case: adres is later looked up as ADRES.
  void Type(TWinCard& ACard, const QString& AField, const QString& AText) {
    QLineEdit* e = W(ACard, AField)->Edit;
    e->setFocus();
    e->clear();
    QTest::keyClicks(e, AText);
  }
  // The formula the editor hands back to the control.
  void GiveFormula(TWinCard& ACard, std::unique_ptr<TFormulaTree> ARoot) {
    auto* w = dynamic_cast<TWinCtrlTreeFormula*>(W(ACard, QStringLiteral("FLD_FRML_V")));
    // A failed QVERIFY returns from this helper only; the calling test carries on, already marked
    // as failed.
    QVERIFY(w);
    // The tree is moved in first because the text given to SetValue on the next line is produced
    // from it. Ownership of the nodes passes to the card's formula.
    w->AtrItem->Formula->FormulaTreeRoot = std::move(ARoot);
    w->SetValue(Variant(w->AtrItem->Formula->Text()));
  }
  // Clicking the button runs the store as a user would start it. Failures do not reach the test as
  // exceptions; they are collected in FFix->Errors.
  void Ok(TWinCard& ACard) { ACard.WinBotBtns->GetButton(btOk)->click(); }
  // Joins the collected messages into the failure text. Like other helpers with checks, it cannot
  // end the calling test.
  void NoErrors() { QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n'))); }
  // A plain string field ADRES of AObj, stored through its card.
  TFld* AddAdres(TObj* AObj) {
    auto card = NewFld(AObj);
    W(*card, QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("Адрес"));
    Type(*card, QStringLiteral("FLD_FIELD"), QStringLiteral("adres"));
    SetType(*card, ftString);
    // The size follows the type, since choosing a string type leaves FLD_SIZE empty and open for
    // entry.
    Type(*card, QStringLiteral("FLD_SIZE"), QStringLiteral("100"));
    Ok(*card);
    // Null when the store failed, so the caller has to check the result.
    return AObj->GetFldByField(QStringLiteral("ADRES"));
  }
  // A foreign key SUPPLIER_ID of PROD to the clients.
  std::unique_ptr<TWinCard> FKFldCard(const QString& AName = QStringLiteral("supplier_id")) {
    auto card = NewFld(O("PROD"));
    Type(*card, QStringLiteral("FLD_FIELD"), AName);
    SetType(*card, ftFK);
    W(*card, QStringLiteral("OBJ_ID_V"))->SetValue(O("CLIENT")->Id());
    return card;
  }
  // Recognises the link by its child field, DEALPROD.PROD_ID, rather than by the child table.
  // Returns null if PROD has no such link, and the callers dereference the result.
  TObjLink* ProdToDealProd() const {
    for (TObjLink* l : O("PROD")->ChildList)
      if (l->ChildFld() == F("DEALPROD", "PROD_ID")) return l;
    return nullptr;
  }
  // A sum field SHIPPED of PROD over the shipped quantity of deal products,
  // chosen through the card's choosers.
  std::unique_ptr<TWinCard> SumFldCard(bool AChoose) {
    // With AChoose false the link and the summed field are set directly; with true both are picked
    // in the chooser dialogs and the number of offered rows is checked too. Either way the card is
    // returned unsaved.
    auto card = NewFld(O("PROD"));
    W(*card, QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("Отгружено"));
    Type(*card, QStringLiteral("FLD_FIELD"), QStringLiteral("shipped"));
    // The type is copied from the field to be summed, because the field chooser offers only fields
    // of the card's type.
    SetType(*card, F("DEALPROD", "DEALPROD_SHIP")->FldType());
    TObjLink* link = ProdToDealProd();
    if (!AChoose) {
      // The link goes in before the summed field, whose control stays read only until a link is
      // set.
      W(*card, QStringLiteral("DEP_ID_AGR"))->SetValue(link->Id());
      W(*card, QStringLiteral("FLD_ID_AGR"))->SetValue(F("DEALPROD", "DEALPROD_SHIP")->Id());
      return card;
    }
    // The link chooser offers the links of PROD's children only.
    int links = -1;
    // The handler is set up before F2 is pressed, because the key press does not return until the
    // modal dialog has closed. If no dialog opens, links stays -1 and the comparison below fails.
    OnModal<QDialog>(
        [&](QDialog* ASel) {
          auto* grid = ASel->findChild<QTableView*>();
          links = grid->model()->rowCount();
          ChooseRow(ASel, O("DEALPROD")->Capt());
        },
        card->Form);
    TWinCtrlTree* agr = W(*card, QStringLiteral("DEP_ID_AGR"));
    agr->Edit->setFocus();
    QTest::keyClick(agr->Edit, Qt::Key_F2);
    // QCOMPARE and QVERIFY contain a bare return, which does not compile in a function that
    // returns a card. The small void lambda gives them a place to return from; a failure is
    // recorded and the helper goes on.
    [&] { QCOMPARE(links, O("PROD")->ChildList.Count()); }();
    // The field chooser offers the child's stored fields of the same type.
    int fields = -1;
    OnModal<QDialog>(
        [&](QDialog* ASel) {
          fields = ASel->findChild<QTableView*>()->model()->rowCount();
          ChooseRow(ASel, QStringLiteral("DEALPROD_SHIP"));
        },
        card->Form);
    TWinCtrlTree* sum = W(*card, QStringLiteral("FLD_ID_AGR"));
    [&] { QVERIFY(!sum->ReadOnly()); }();
    sum->Edit->setFocus();
    QTest::keyClick(sum->Edit, Qt::Key_F2);
    int same = 0;
    // Each comparison adds 0 or 1, so this counts the stored, non-virtual fields that share the
    // type of DEALPROD_SHIP, the number the chooser must have offered.
    for (TFld* f : O("DEALPROD")->FldList) same += f->FldType() == F("DEALPROD", "DEALPROD_SHIP")->FldType() && !f->Virt();
    [&] { QCOMPARE(fields, same); }();
    return card;
  }

 private slots:
  void init() {
    // The order matters: the list is built on the area, MDIList must point to the list before it
    // is used, and the configuration window has to be registered before Show can open mtConfig.
    FFix = std::make_unique<TCardFixture>();
    FArea = std::make_unique<QMdiArea>();
    FArea->resize(1200, 800);
    FArea->show();
    FList = std::make_unique<TMDIList>(FArea.get());
    MDIList = FList.get();
    RegisterConfigWindow();
    FConf = static_cast<TMDIConfig*>(MDIList->Show(mtConfig, nullptr));
  }
  void cleanup() {
    // Cleared here because cleanup also runs after a failed test. The hook set by
    // failureAfterEachStep refers to locals of that function and must not be called once it has
    // returned.
    OnConfigStoreStep = nullptr;
    DevMode = false;
    FConf = nullptr;
    // Teardown runs in the reverse order of init: the window list, then the area it works on, then
    // the fixture.
    FList.reset();
    MDIList = nullptr;
    FArea.reset();
    FFix.reset();
  }

  // The card's values and controls follow the chosen type. Before the
  // type of the row is chosen the field was a number with a formula, then
  // a foreign key to a client.
  void typeRules_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("notNull");
    QTest::addColumn<bool>("def0");
    QTest::addColumn<bool>("sizeNull");   // size to be entered, else 0
    QTest::addColumn<bool>("keepsFrml");  // the formula stays
    // Short names of the controls that must be open for entry; a control not listed must be read
    // only. "sum" appears in no row because these cards never get a sum link.
    QTest::addColumn<QString>("editable");
    QTest::newRow("string") << int(ftString) << false << false << true << true << "size frml";
    // The only row that loses its formula: the formula control is closed as well, leaving just the
    // size to enter.
    QTest::newRow("value template") << int(ftObjTempl) << false << false << true << false << "size";
    QTest::newRow("integer") << int(ftInt) << true << true << false << true << "agr frml";
    QTest::newRow("number 18.2") << int(ftNum182) << true << true << false << true << "agr frml";
    QTest::newRow("boolean") << int(ftBoolean) << true << true << false << true << "frml";
    QTest::newRow("date") << int(ftDate) << false << false << false << true << "frml";
    QTest::newRow("foreign key") << int(ftFK) << false << false << false << true << "obj rule frml";
  }
  // The card is first taken through a number with a formula and a foreign key with a target, so
  // that each rule has an old value to clear or keep. Starting from an empty card, a rule that
  // clears nothing would pass unnoticed.
  void typeRules() {
    QFETCH(int, type);
    QFETCH(bool, notNull);
    QFETCH(bool, def0);
    QFETCH(bool, sizeNull);
    QFETCH(bool, keepsFrml);
    QFETCH(QString, editable);
    auto card = NewFld(O("DEAL"));
    auto* atr = dynamic_cast<TWinAtrFld*>(card->WinAtr.get());
    QVERIFY(atr);
    QCOMPARE(atr->CurrentObj(), O("DEAL"));
    QCOMPARE(atr->WinCtrlTreeFormula->Obj, O("DEAL"));
    QCOMPARE(atr->WinCtrlTreeAgrLink->ObjId, Variant(O("DEAL")->Id()));
    SetType(*card, ftInt);
    GiveFormula(*card, Fn(ffMul, Ref(F("DEAL", "DEAL_ID")), Const(2)));
    QVERIFY(V(*card, QStringLiteral("FLD_HASFRML")).AsBoolean());
    SetType(*card, ftFK);
    W(*card, QStringLiteral("OBJ_ID_V"))->SetValue(O("CLIENT")->Id());
    // The rule was never set by hand, so a value here shows that choosing the target filled it in.
    QVERIFY(!V(*card, QStringLiteral("FKRULE_ID_V")).IsNull());

    SetType(*card, TFldType(type));
    QCOMPARE(V(*card, QStringLiteral("FLD_NOTNULL")).AsBoolean(), notNull);
    // The control is compared as well as the data item, to catch a value that changed underneath
    // without being shown.
    QCOMPARE(W(*card, QStringLiteral("FLD_NOTNULL"))->Value().AsBoolean(), notNull);
    QCOMPARE(V(*card, QStringLiteral("FLD_DEF0")).AsBoolean(), def0);
    // An empty size and a size of 0 are different results: empty means the user still has to enter
    // one, 0 means the type takes none.
    QCOMPARE(V(*card, QStringLiteral("FLD_SIZE")), sizeNull ? Variant() : Variant(0));
    const bool fk = type == ftFK;
    // For the foreign key row the same type is set a second time, and the target and rule must
    // survive it.
    QCOMPARE(V(*card, QStringLiteral("OBJ_ID_V")).IsNull(), !fk);
    QCOMPARE(V(*card, QStringLiteral("FKRULE_ID_V")).IsNull(), !fk);
    QCOMPARE(I(*card, QStringLiteral("FLD_FRML_V"))->Formula->FormulaTreeRoot != nullptr, keepsFrml);
    QCOMPARE(V(*card, QStringLiteral("FLD_HASFRML")).AsBoolean(), keepsFrml);
    QCOMPARE(W(*card, QStringLiteral("FLD_FRML_V"))->Edit->text().isEmpty(), !keepsFrml);
    const QStringList open = editable.split(QLatin1Char(' '));
    const QList<std::pair<QString, QString>> controls{{"obj", "OBJ_ID_V"},   {"rule", "FKRULE_ID_V"},
                                                      {"agr", "DEP_ID_AGR"}, {"size", "FLD_SIZE"},
                                                      {"frml", "FLD_FRML_V"}, {"sum", "FLD_ID_AGR"}};
    // Expects the opposite of membership in the row's word list. For "size frml" the size control
    // must be open, while obj, rule, agr and sum must be read only. The list is searched for whole
    // words, not parts of them.
    for (const auto& [name, field] : controls)
      QVERIFY2(W(*card, field)->ReadOnly() == !open.contains(name), qPrintable(name));
    // The summed-field chooser asks for fields of the chosen type.
    QCOMPARE(atr->WinCtrlTreeAgrField->FldTypeId, Variant(DB->FldTypeToCode(TFldType(type))));
  }

  // A sum link clears the formula and makes the field read only in the
  // data cards; the summed field is chosen only once a link is.
  void sumLinkRules() {
    // PROD is used because it has child rows in DEALPROD to sum over.
    auto card = NewFld(O("PROD"));
    auto* atr = dynamic_cast<TWinAtrFld*>(card->WinAtr.get());
    SetType(*card, ftInt);
    // A formula is put in place so that the link set further down has something to clear.
    GiveFormula(*card, Const(5));
    QVERIFY(W(*card, QStringLiteral("FLD_ID_AGR"))->ReadOnly());
    // Without a link the field chooser cannot know where to look.
    QString err;
    // The chooser's preparation step is called directly, so its error arrives as an exception. If
    // nothing is thrown, err stays empty and the comparison fails.
    try {
      atr->WinCtrlTreeAgrField->BeforeSelect();
    } catch (const ExceptionPos& e) {
      err = e.Message();
    }
    QCOMPARE(err, QStringLiteral("Сначала укажите связь суммирования."));
    W(*card, QStringLiteral("DEP_ID_AGR"))->SetValue(ProdToDealProd()->Id());
    QVERIFY(!W(*card, QStringLiteral("FLD_ID_AGR"))->ReadOnly());
    QVERIFY(W(*card, QStringLiteral("FLD_FRML_V"))->ReadOnly());
    QCOMPARE(atr->WinCtrlTreeAgrField->ObjId, Variant(O("DEALPROD")->Id()));
    QVERIFY(!I(*card, QStringLiteral("FLD_FRML_V"))->Formula->FormulaTreeRoot);
    QVERIFY(V(*card, QStringLiteral("FLD_ROADDACC")).AsBoolean());
    QVERIFY(V(*card, QStringLiteral("FLD_ROEDTACC")).AsBoolean());
    W(*card, QStringLiteral("FLD_ID_AGR"))->SetValue(F("DEALPROD", "DEALPROD_SHIP")->Id());
    // No caption was entered on this card, so it takes over that of the summed field.
    QCOMPARE(V(*card, QStringLiteral("FLD_CAPT")).AsString(), F("DEALPROD", "DEALPROD_SHIP")->Capt());
    // A type outside the sums drops the link and the summed field.
    SetType(*card, ftString);
    QVERIFY(V(*card, QStringLiteral("DEP_ID_AGR")).IsNull());
    QVERIFY(V(*card, QStringLiteral("FLD_ID_AGR")).IsNull());
    QVERIFY(!V(*card, QStringLiteral("FLD_ROADDACC")).AsBoolean());
    QVERIFY(W(*card, QStringLiteral("FLD_ID_AGR"))->ReadOnly());
  }

  // In developer mode the column is proposed: the table and "_" for a new
  // field, the target's key for a foreign key, whose rule follows the
  // target's kind.
  void developerNames_data() {
    QTest::addColumn<bool>("ref");
    QTest::newRow("reference book target") << true;
    QTest::newRow("other target") << false;
  }
  // Uses an integer type first and a foreign key second on the same card, to see both kinds of
  // proposed name.
  void developerNames() {
    QFETCH(bool, ref);
    // Set before the card is opened; cleanup switches it off again even if the test fails.
    DevMode = true;
    TObj* target = nullptr;
    // Keeps the last non-meta object of the wanted kind that has a primary key. The model must
    // contain one of each kind, or the check below fails.
    for (TObj* o : *DB->ObjList)
      if (!o->Meta() && o->Ref() == ref && o->PKFld) target = o;
    QVERIFY(target);
    auto card = NewFld(O("DEAL"));
    SetType(*card, ftInt);
    QCOMPARE(V(*card, QStringLiteral("FLD_FIELD")).AsString(), QStringLiteral("DEAL_"));
    // The earlier proposal DEAL_ is removed so that the name checked next can only come from
    // choosing the target.
    W(*card, QStringLiteral("FLD_FIELD"))->SetValue(Variant());
    SetType(*card, ftFK);
    W(*card, QStringLiteral("OBJ_ID_V"))->SetValue(target->Id());
    QCOMPARE(V(*card, QStringLiteral("FLD_FIELD")).AsString(), target->PKFld->Field());
    QCOMPARE(V(*card, QStringLiteral("FLD_CAPT")).AsString(), target->Capt());
    QCOMPARE(DB->CodeToFKRule(V(*card, QStringLiteral("FKRULE_ID_V"))), ref ? fkNoAction : fkSetNull);
    // Removing the target must also take back what followed from it, both the rule and the
    // proposed column name.
    W(*card, QStringLiteral("OBJ_ID_V"))->SetValue(Variant());
    QVERIFY(V(*card, QStringLiteral("FKRULE_ID_V")).IsNull());
    QVERIFY(V(*card, QStringLiteral("FLD_FIELD")).IsNull());
  }

  // A refused card writes nothing and says why over the control at fault.
  void refusedWritesNothing_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("control");
    // Only a part of the expected message, since the test looks for it inside the full text.
    QTest::addColumn<QString>("message");
    QTest::newRow("no type") << "type" << "FLDTYPE_ID" << "Не указан тип поля.";
    QTest::newRow("no target") << "target" << "OBJ_ID_V" << "Внешний объект не указан.";
    // A typed 0 and an empty size are separate rows because they reach the check as different
    // values, yet must give the same message.
    QTest::newRow("size 0") << "size0" << "FLD_SIZE" << "Размер поля не может быть 0.";
    QTest::newRow("no size") << "nosize" << "FLD_SIZE" << "Размер поля не может быть 0.";
    QTest::newRow("no summed field") << "sum" << "FLD_ID_AGR" << "Суммирующее поле не указано.";
    QTest::newRow("reserved name") << "reserved" << "FLD_FIELD" << "зарезервированное слово";
    QTest::newRow("cyrillic name") << "cyrillic" << "FLD_FIELD" << "недопустимо";
    QTest::newRow("taken name") << "taken" << "FLD_FIELD" << "уже есть";
    QTest::newRow("trigger names taken") << "trigger" << "FLD_FIELD" << "Триггер суммирующего поля";
    QTest::newRow("constraint name too long") << "fklong" << "FLD_FIELD" << "Имя ограничения связи";
  }
  // Builds a card with a single named fault, presses OK and expects one error, placed on the right
  // control, with catalogue and model unchanged.
  void refusedWritesNothing() {
    QFETCH(QString, fault);
    QFETCH(QString, control);
    QFETCH(QString, message);
    // SHIPPED_AU is one of the three trigger names a sum field SHIPPED needs. Trigger names are
    // unique across the database, so one on CLIENT is enough to clash. It is created before the
    // snapshot and therefore belongs to the expected state.
    if (fault == QStringLiteral("trigger"))
      ExecC(QStringLiteral("create trigger SHIPPED_AU for CLIENT active after update position 0 as begin end"));
    const QStringList before = CatalogSnapshot();
    const QStringList model = ModelState();
    auto card = NewFld(O("PROD"));
    // The quote and the semicolon must be treated as plain text; if they were run as SQL, PROD
    // would be missing from the snapshot.
    W(*card, QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("X'); drop table PROD; --"));
    if (fault == QStringLiteral("sum") || fault == QStringLiteral("trigger")) {
      card = SumFldCard(false);
      // Empties the summed field but keeps the link, which is the combination being refused.
      if (fault == QStringLiteral("sum")) W(*card, QStringLiteral("FLD_ID_AGR"))->SetValue(Variant());
    } else if (fault == QStringLiteral("target")) {
      SetType(*card, ftFK);
    } else if (fault == QStringLiteral("fklong")) {
      // The column name has 26 characters, but the constraint name puts FK_PROD_ in front of it
      // and reaches 34, so the constraint is what gets refused.
      card = FKFldCard(QStringLiteral("supplier_of_this_product_x"));
    } else if (fault != QStringLiteral("type")) {
      // The remaining faults share a string field. Apart from the two size rows it gets a size of
      // 20, so the name is what gets refused.
      SetType(*card, ftString);
      if (fault != QStringLiteral("nosize"))
        Type(*card, QStringLiteral("FLD_SIZE"), fault == QStringLiteral("size0") ? QStringLiteral("0") : QStringLiteral("20"));
      if (fault == QStringLiteral("reserved")) Type(*card, QStringLiteral("FLD_FIELD"), QStringLiteral("select"));
      // Set directly instead of typed, so that the name reaches the store's check without passing
      // through key input.
      if (fault == QStringLiteral("cyrillic")) W(*card, QStringLiteral("FLD_FIELD"))->SetValue(QStringLiteral("адрес"));
      if (fault == QStringLiteral("taken")) Type(*card, QStringLiteral("FLD_FIELD"), QStringLiteral("prod_capt"));
    }
    Ok(*card);
    QCOMPARE(FFix->Errors.size(), 1);
    QVERIFY2(FFix->Errors[0].contains(message), qPrintable(FFix->Errors[0]));
    TWinCtrlTree* w = W(*card, control);
    // The error must be attached to the widget that takes the focus for this control, not merely
    // to the card.
    QCOMPARE(FFix->ErrorParents[0], w->FocusWidget());
    QCOMPARE(CatalogSnapshot(), before);
    QCOMPARE(ModelState(), model);
  }

  // A plain field: its column, its row and its model field, stored while
  // the object's data window is open; then edited and deleted again with
  // the window open, leaving the database and the model as they were.
  void plainFieldEndToEnd() {
    TObj* prod = O("PROD");
    const QStringList before = CatalogSnapshot();
    const QStringList model = ModelState();
    MDIList->Show(mtObj, prod);
    // The configuration window and the data window of PROD.
    QCOMPARE(MDIList->Count(), 2);
    TFld* f = AddAdres(prod);
    NoErrors();
    // Adding the column has closed the data window, leaving the configuration window alone.
    QCOMPARE(MDIList->Count(), 1);
    QVERIFY(f);
    QCOMPARE(f->Obj(), prod);
    QCOMPARE(f->Capt(), QStringLiteral("Адрес"));
    QCOMPARE(f->Size(), 100);
    QVERIFY(ColumnExists(QStringLiteral("PROD"), QStringLiteral("ADRES")));
    // The length belongs to the column's domain in RDB$FIELDS, hence the join through
    // RDB$FIELD_SOURCE. It is counted in characters, so 100 is expected whatever the character
    // set.
    QCOMPARE(FFix->Scalar(QStringLiteral("select F.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS R join RDB$FIELDS F "
                                         "on F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE where R.RDB$RELATION_NAME = 'PROD' "
                                         "and R.RDB$FIELD_NAME = 'ADRES'"))
                 .AsInteger(),
             100);
    QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from FLD where FLD_FIELD = 'ADRES' and OBJ_ID = %1 and "
                                         "FLD_SIZE = 100 and FLD_CAPT = 'Адрес'")
                              .arg(prod->Id()))
                 .AsInteger(),
             1);
    // The fields grid shows it focused; the new column takes values.
    QCOMPARE(FConf->WinTblFld->FocusedRecId(), Variant(f->Id()));
    // Also leaves data in the column, so the delete below has to drop one that is in use.
    ExecC(QStringLiteral("update PROD set ADRES = 'Склад 1'"));

    // Edited: the row and the model field take the new caption, no DDL,
    // and the object's window stays.
    MDIList->Show(mtObj, prod);
    auto edit = EditFld(f);
    // The type of a stored field cannot be changed from its card.
    QVERIFY(W(*edit, QStringLiteral("FLDTYPE_ID"))->ReadOnly());
    W(*edit, QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("Адрес склада"));
    Ok(*edit);
    NoErrors();
    // The pointer obtained before the edit is still used here: the model field is updated in
    // place, not replaced.
    QCOMPARE(f->Capt(), QStringLiteral("Адрес склада"));
    QCOMPARE(FFix->Scalar(QStringLiteral("select FLD_CAPT from FLD where FLD_ID = %1").arg(f->Id())).AsString(),
             QStringLiteral("Адрес склада"));
    QCOMPARE(MDIList->Count(), 2);

    // Deleted with the data window open again.
    auto* dw = dynamic_cast<TMDITbl*>(MDIList->Show(mtObj, prod));
    // An open query on PROD is the condition under test, so the test makes sure the window really
    // has one before deleting.
    QVERIFY(dw->WinData()->WinTbl->SelectOpen());
    FConf->WinTblFld->SetFocusRecId(f->Id());
    // The answer is prepared beforehand because DeleteClick asks for confirmation and waits for
    // it. After the delete, f must not be used any more.
    AnswerMsg(QStringLiteral("&Да"), nullptr);
    FConf->WinTblFld->DeleteClick();
    NoErrors();
    QCOMPARE(CatalogSnapshot(), before);
    QCOMPARE(ModelState(), model);
    // No window is left reading the dropped column; opened again, the
    // object's window reads what the table now holds.
    QCOMPARE(MDIList->Count(), 1);
    dw = dynamic_cast<TMDITbl*>(MDIList->Show(mtObj, prod));
    QVERIFY(dw->WinData()->WinTbl->SelectOpen());
    dw->WinData()->WinTbl->Reopen();
    NoErrors();
  }

  // A new sum field fills the parents that have child rows, shows its
  // statement first and leaves the other parents at 0; its triggers keep
  // it up to date; deleting it drops the triggers, then the column.
  void sumFieldRecomputedAndDeleted() {
    // A product no deal has.
    QStringList cols;
    // Collects the stored columns other than the key. The list fills both places marked %1 below,
    // so the new row copies an existing product and differs only in the key taken from the
    // generator.
    for (TFld* f : O("PROD")->FldList)
      if (!f->Virt() && f != O("PROD")->PKFld) cols << f->Field();
    ExecC(QStringLiteral("insert into PROD (PROD_ID, %1) select gen_id(PROD_ID, 1), %1 from PROD where PROD_ID = "
                         "(select min(PROD_ID) from PROD)")
              .arg(cols.join(QStringLiteral(", "))));
    const QStringList before = CatalogSnapshot();
    const QStringList model = ModelState();
    const int withRows = FFix->Scalar(QStringLiteral("select count(*) from PROD P where exists (select * from "
                                                     "DEALPROD D where D.PROD_ID = P.PROD_ID)"))
                             .AsInteger();
    // Together these two checks ensure there are products with child rows and products without,
    // otherwise half of the test would prove nothing.
    QVERIFY(withRows > 0);
    QVERIFY(withRows < FFix->Count(QStringLiteral("PROD")));
    auto card = SumFldCard(true);
    Ok(*card);
    NoErrors();
    TFld* s = O("PROD")->GetFldByField(QStringLiteral("SHIPPED"));
    QVERIFY(s);
    QCOMPARE(s->AgrObjLink(), ProdToDealProd());
    QCOMPARE(s->AgrFld(), F("DEALPROD", "DEALPROD_SHIP"));
    // One trigger each for delete, insert and update of the child rows, in the alphabetical order
    // that Triggers returns.
    QCOMPARE(Triggers(QStringLiteral("SHIPPED_")),
             (QStringList{QStringLiteral("SHIPPED_AD"), QStringLiteral("SHIPPED_AI"), QStringLiteral("SHIPPED_AU")}));
    QCOMPARE(FFix->CountDebug(QStringLiteral("Запрос обновления агрегатного поля:\rupdate PROD T1\n")), 1);
    // Counts the products whose stored sum is wrong. A product without child rows has a null sum,
    // which coalesce turns into 0. With "is distinct from", a SHIPPED left null counts as wrong
    // too, where a plain inequality would skip it.
    const QString wrong = QStringLiteral(
        "select count(*) from PROD P where P.SHIPPED is distinct from coalesce((select sum(D.DEALPROD_SHIP) from "
        "DEALPROD D where D.PROD_ID = P.PROD_ID), 0)");
    QCOMPARE(FFix->Scalar(wrong).AsInteger(), 0);
    // At least, not exactly: with 5 products of which 4 have child rows, one must be 0, but the
    // sum of any other may also come to 0.
    QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from PROD where SHIPPED = 0")).AsInteger() >=
                 FFix->Count(QStringLiteral("PROD")) - withRows,
             true);
    // The triggers follow changes of the child rows.
    ExecC(QStringLiteral("update DEALPROD set DEALPROD_SHIP = DEALPROD_SHIP + 7"));
    // Every child row has changed by 7, so sums that were not updated would now differ.
    QCOMPARE(FFix->Scalar(wrong).AsInteger(), 0);

    // The engine refuses to drop a column its triggers read: the delete
    // goes through only with the triggers dropped first.
    FConf->WinTblFld->SetFocusRecId(s->Id());
    QCOMPARE(FConf->WinTblFld->CurrentFld, s);
    AnswerMsg(QStringLiteral("&Да"), nullptr);
    FConf->WinTblFld->DeleteClick();
    NoErrors();
    QVERIFY(Triggers(QStringLiteral("SHIPPED_")).isEmpty());
    QVERIFY(!ColumnExists(QStringLiteral("PROD"), QStringLiteral("SHIPPED")));
    QStringList after = CatalogSnapshot();
    QCOMPARE(after, before);
    QCOMPARE(ModelState(), model);
  }

  // The formula of a new field and of an existing one: node rows in
  // pre-order with their left and right numbers, path rows after each
  // node, the model's formula the same as the one read back.
  void formulaRows() {
    TObj* dp = O("DEALPROD");
    auto card = NewFld(dp);
    W(*card, QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("Сумма по прайсу"));
    Type(*card, QStringLiteral("FLD_FIELD"), QStringLiteral("listsum"));
    SetType(*card, ftNum182);
    // Multiplies a field of DEALPROD itself by the price of its product, which is reached through
    // PROD_ID. The second operand is there to produce a path row.
    GiveFormula(*card, Fn(ffMul, Ref(F("DEALPROD", "DEALPROD_SHIP")),
                          Ref(F("PROD", "PROD_PRICE"), {F("DEALPROD", "PROD_ID")})));
    Ok(*card);
    NoErrors();
    TFld* f = dp->GetFldByField(QStringLiteral("LISTSUM"));
    QVERIFY(f);
    QVERIFY(f->HasFormula());
    const QString text = f->Formula->Text();
    QCOMPARE(text, QStringLiteral("Количество * Продукт>Цена"));
    // Writes each node as left-right:field:path rows, with 0 for a node that refers to no field.
    // It reads f by reference and so follows the later reassignment of f.
    auto rows = [&] {
      QStringList out;
      auto q = DB->CreateIBSQLS();
      q->SetText(QStringLiteral("select T.FRMLTREE_LFT, T.FRMLTREE_RGT, coalesce(T.FLD_ID_VALUE, 0), "
                                "(select count(*) from FRMLTRPT P where P.FRMLTREE_ID = T.FRMLTREE_ID) "
                                "from FRMLTREE T where T.FLD_ID = %1 order by T.FRMLTREE_LFT")
                     .arg(f->Id()));
      q->ExecQuery();
      while (!q->Eof()) {
        out << QStringLiteral("%1-%2:%3:%4")
                   .arg(q->Field(0).AsString(), q->Field(1).AsString(), q->Field(2).AsString(), q->Field(3).AsString());
        q->Next();
      }
      return out;
    };
    // The numbers come from walking the tree and counting on entering and leaving each node. The
    // product is entered at 1, the quantity takes 2-3, the price 4-5, and the product is left at
    // 6. Only the price has a path row, for the step through PROD_ID.
    QCOMPARE(rows(), (QStringList{QStringLiteral("1-6:0:0"),
                                  QStringLiteral("2-3:%1:0").arg(F("DEALPROD", "DEALPROD_SHIP")->Id()),
                                  QStringLiteral("4-5:%1:1").arg(F("PROD", "PROD_PRICE")->Id())}));
    // Reads the formulas again from the database, so the text now compared comes from the stored
    // rows. The field is looked up anew afterwards.
    dp->LoadFormuls();
    QCOMPARE(dp->GetFldByField(QStringLiteral("LISTSUM"))->Formula->Text(), text);

    // An existing field: its formula replaced, then removed.
    auto edit = EditFld(dp->GetFldByField(QStringLiteral("LISTSUM")));
    QCOMPARE(W(*edit, QStringLiteral("FLD_FRML_V"))->Edit->text(), text);
    QVERIFY(!W(*edit, QStringLiteral("FLD_FRML_V"))->ReadOnly());
    GiveFormula(*edit, Fn(ffAdd, Ref(F("DEALPROD", "DEALPROD_PRICE")), Const(1)));
    Ok(*edit);
    NoErrors();
    f = dp->GetFldByField(QStringLiteral("LISTSUM"));
    QCOMPARE(f->Formula->Text(), QStringLiteral("Цена + 1"));
    // Addition, field and constant make three nodes. Had the old rows stayed, there would be six.
    QCOMPARE(rows().size(), 3);
    auto clear = EditFld(f);
    static_cast<TAtrFld*>(clear->WinAtr->Atr.get())->ClearFormula();
    Ok(*clear);
    NoErrors();
    QVERIFY(rows().isEmpty());
    QVERIFY(!f->Formula->FormulaTreeRoot);
    QCOMPARE(FFix->Scalar(QStringLiteral("select FLD_HASFRML from FLD where FLD_ID = %1").arg(f->Id())).AsBoolean(),
             false);
  }

  // A failure forced after each step of each store rolls all of it back:
  // the catalogue, the metadata and the model are as they were, and the
  // same card stores the field when asked again.
  void failureAfterEachStep_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("step");
    // Each row names the kind of card and the step after which the store must fail. Editing a
    // formula has no column step, as the column already exists; a foreign key adds DEP and
    // constraint.
    for (const char* s : {"FLD", "column"}) QTest::addRow("plain after %s", s) << "plain" << s;
    for (const char* s : {"FLD", "column"}) QTest::addRow("sum after %s", s) << "sum" << s;
    for (const char* s : {"FLD", "column", "formula"}) QTest::addRow("formula after %s", s) << "formula" << s;
    for (const char* s : {"FLD", "formula"}) QTest::addRow("formula edited after %s", s) << "formula edit" << s;
    for (const char* s : {"FLD", "column", "DEP", "constraint"}) QTest::addRow("foreign key after %s", s) << "fk" << s;
  }
  void failureAfterEachStep() {
    QFETCH(QString, kind);
    QFETCH(QString, step);
    std::unique_ptr<TWinCard> card;
    if (kind == QStringLiteral("formula edit")) {
      card = EditFld(F("DEALPROD", "DEALPROD_PAY"));
      W(*card, QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("Сумма к оплате"));
      GiveFormula(*card, Fn(ffMul, Ref(F("DEALPROD", "DEALPROD_SHIP")), Const(3)));
    } else if (kind == QStringLiteral("sum")) {
      card = SumFldCard(false);
    } else if (kind == QStringLiteral("fk")) {
      card = FKFldCard();
    } else {
      card = NewFld(O("DEALPROD"));
      W(*card, QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("X'); drop table PROD; --"));
      SetType(*card, ftInt);
      if (kind == QStringLiteral("formula")) GiveFormula(*card, Fn(ffAdd, Ref(F("DEALPROD", "DEALPROD_SHIP")), Const(1)));
    }
    // Taken after the card is filled in, so the comparison covers the store alone.
    const QStringList before = CatalogSnapshot();
    const QStringList model = ModelState();
    int failed = 0;
    // The hook is called with the name of each finished step and throws only at the wanted one. It
    // counts its hits, so a step that is never reached fails the test.
    OnConfigStoreStep = [&](const QString& AStep) {
      if (AStep != step) return;
      ++failed;
      RaiseErr(QStringLiteral("Сбой для проверки."));
    };
    Ok(*card);
    QCOMPARE(failed, 1);
    QCOMPARE(FFix->Errors.size(), 1);
    QVERIFY(FFix->Errors[0].contains(QStringLiteral("Сбой для проверки.")));
    QCOMPARE(CatalogSnapshot(), before);
    QCOMPARE(ModelState(), model);

    OnConfigStoreStep = nullptr;
    FFix->Errors.clear();
    // The very same card is stored again without reopening it, so the failed attempt must not have
    // left it half changed.
    Ok(*card);
    NoErrors();
    // A hostile caption is stored as typed.
    if (kind == QStringLiteral("plain"))
      QCOMPARE(FFix->Scalar(QStringLiteral("select FLD_CAPT from FLD where FLD_ID = %1").arg(card->RecId().AsInteger()))
                   .AsString(),
               QStringLiteral("X'); drop table PROD; --"));
    // Also shows that the two snapshots notice a stored field, without which the equality checks
    // above would mean little.
    QVERIFY(CatalogSnapshot() != before);
    QVERIFY(ModelState() != model);
  }

  // A foreign-key field: column, link row, constraint, and the link in the
  // model; deleted while its link deletes child rows by trigger, the
  // trigger goes first and the link leaves the model.
  void foreignKeyEndToEnd() {
    TObj* prod = O("PROD");
    TObj* client = O("CLIENT");
    const QStringList before = CatalogSnapshot();
    const QStringList model = ModelState();
    // Added as a person adds it: "Добавить", the name typed, the type and
    // the target chosen, OK.
    FConf->WinTblObj->SetFocusRecId(prod->Id());
    QString capt;
    // Handlers are nested here: the card's handler is set before AddClick opens the card, and each
    // chooser's handler before F2 opens that chooser. A QVERIFY inside leaves only its own lambda.
    OnModal<QDialog>([&](QDialog* ACard) {
      auto* name = ACard->findChild<QLineEdit*>(QStringLiteral("FLD_FIELD"));
      QVERIFY(name);
      name->setFocus();
      QTest::keyClicks(name, QStringLiteral("supplier_id"));
      auto choose = [&](const QString& AField, const QString& ARow) {
        OnModal<QDialog>([ARow](QDialog* ASel) { ChooseRow(ASel, ARow); }, ACard);
        auto* e = ACard->findChild<QLineEdit*>(AField);
        QVERIFY(e);
        e->setFocus();
        QTest::keyClick(e, Qt::Key_F2);
      };
      choose(QStringLiteral("FLDTYPE_ID"), DB->FldTypeToCapt(ftFK));
      choose(QStringLiteral("OBJ_ID_V"), client->Capt());
      // Read while the card is still open, because pressing OK closes it.
      capt = ACard->findChild<QLineEdit*>(QStringLiteral("FLD_CAPT"))->text();
      PressBotBtn(ACard, btOk);
    });
    FConf->WinTblFld->AddClick();
    NoErrors();
    QCOMPARE(capt, client->Capt());
    TFld* f = prod->GetFldByField(QStringLiteral("SUPPLIER_ID"));
    QVERIFY(f);
    QCOMPARE(f->FKObj(), client);
    const Variant rule = DB->FKRuleToCode(f->FKRule());
    QCOMPARE(f->FKRule(), client->Ref() ? fkNoAction : fkSetNull);
    TObjLink* l = prod->ParentList.GetByFld(f);
    QVERIFY(l);
    QCOMPARE(l->ParentObj(), client);
    // The link has to be registered on both sides, among the parents of PROD and among the
    // children of the client object.
    QVERIFY(client->ChildList.IndexOf(l) >= 0);
    // The column must be based on the domain named FK, not on one generated for it.
    QCOMPARE(FFix->Scalar(QStringLiteral("select trim(RDB$FIELD_SOURCE) from RDB$RELATION_FIELDS where "
                                         "RDB$RELATION_NAME = 'PROD' and RDB$FIELD_NAME = 'SUPPLIER_ID'"))
                 .AsString(),
             QStringLiteral("FK"));
    QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from DEP where DEP_ID = %1 and FLD_ID = %2 and OBJ_ID = %3 "
                                         "and FKRULE_ID = %4")
                              .arg(l->Id())
                              .arg(f->Id())
                              .arg(client->Id())
                              .arg(rule.AsInteger()))
                 .AsInteger(),
             1);
    QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from RDB$REF_CONSTRAINTS where RDB$CONSTRAINT_NAME = "
                                         "'FK_PROD_SUPPLIER_ID'"))
                 .AsInteger(),
             1);
    prod->SetFldFKData();  // the model keeps its own rules
    // The parent-links grid shows the new link at once.
    while (FConf->WinTblParent->FetchRow()) {}
    // The grid is read to its end first, since the count is compared with the whole list of parent
    // links.
    QCOMPARE(FConf->WinTblParent->Count(), prod->ParentList.Count());

    // The link's delete trigger switched on, as the link card does.
    DB->StartTransaction();
    DB->CreateFKTrigger(QStringLiteral("CLIENT"), QStringLiteral("PROD"), client->PKFld->Field(),
                        QStringLiteral("SUPPLIER_ID"));
    DB->CommitTransaction();
    // The link card is not used here, so the flag is set by hand in both the DEP row and the
    // model, keeping the two in step with the new trigger.
    ExecC(QStringLiteral("update DEP set DEP_DELTR = 1 where DEP_ID = %1").arg(l->Id()));
    l->SetDelTr(true);

    MDIList->Show(mtObj, prod);
    FConf->WinTblFld->SetFocusRecId(f->Id());
    AnswerMsg(QStringLiteral("&Да"), nullptr);
    FConf->WinTblFld->DeleteClick();
    NoErrors();
    // The snapshot dates from before the trigger existed, so equality requires it to be gone along
    // with the column, the constraint and the link row. From here on f and l must not be used.
    QCOMPARE(CatalogSnapshot(), before);
    QCOMPARE(ModelState(), model);
  }

  // A system field is deleted only in developer mode.
  void systemFieldNotDeleted() {
    TFld* f = F("DEALPROD", "DEALPROD_SHIP");
    // The flag is set in the row and in the model, so the refusal does not depend on which of them
    // is consulted.
    ExecC(QStringLiteral("update FLD set FLD_SYS = 1 where FLD_ID = %1").arg(f->Id()));
    f->SetSys(true);
    FConf->WinTblObj->SetFocusRecId(f->Obj()->Id());
    FConf->WinTblFld->SetFocusRecId(f->Id());
    QString err;
    // The refusal arrives here as an exception, unlike errors from a card's OK button. No answer
    // is prepared because the field must be refused before any confirmation is asked for.
    try {
      FConf->WinTblFld->DeleteClick();
    } catch (const ExceptionPos& e) {
      err = e.Message();
    }
    QCOMPARE(err, QStringLiteral("Системное поле удалить нельзя."));
    QVERIFY(ColumnExists(QStringLiteral("DEALPROD"), QStringLiteral("DEALPROD_SHIP")));
  }
};

// Supplies main with an application object for the widgets. The moc file is included below because
// a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_MAIN(TestConfigFld)
#include "tst_configfld.moc"
