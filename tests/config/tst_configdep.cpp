/*
 * Tests how links between objects, and the views and cards of objects, are created, changed and
 * deleted through the configuration window. Before each test, a fresh fixture and configuration
 * window are set up. The tests then act as a user would: focus an object in the grid, open a card,
 * fill its controls and press OK or a toolbar button. Results are checked in three places that
 * have to agree: the engine's system tables, the metadata rows and the in-memory model. Where
 * nothing may change, snapshots taken before and after are compared, so a snapshot belongs after
 * the preparations and before the step under test.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>
#include <QToolButton>

#include "confsnapshot.h"
#include "../ui/cardtest.h"
#include "atrdep.h"
#include "confmodel.h"
#include "mdiconfig.h"
#include "tatritem.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "winbotbtns.h"
#include "wincard.h"
#include "winctrltree.h"
#include "wintbldep.h"
#include "wintblfld.h"
#include "wintblobj.h"
#include "wintblview.h"
#include "wintoolbar.h"

namespace {

// Returns column 0 of the first row as an integer, so the query has to yield a row. It serves for
// count(*) and equally for reading one stored value, as some tests below do.
int Count(const QString& ASQL) {
  auto q = DB->CreateIBSQLS();
  q->SetText(ASQL);
  q->ExecQuery();
  return q->Field(0).AsInteger();
}

// The names are matched exactly against the system tables, where Firebird keeps unquoted
// identifiers in upper case: ask for SKLAD_ID even when sklad_id was typed.
bool ColumnExists(const QString& ATable, const QString& AField) {
  return Count(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = '%1' and "
                              "RDB$FIELD_NAME = '%2'")
                   .arg(ATable, AField)) > 0;
}

bool TriggerExists(const QString& AName) {
  return Count(QStringLiteral("select count(*) from RDB$TRIGGERS where RDB$TRIGGER_NAME = '%1'").arg(AName)) > 0;
}

// The delete rules of the foreign keys on the column, as the engine holds
// them.
QStringList DeleteRules(const QString& ATable, const QString& AField) {
  // Goes from the table's constraints to their referential rules, and through the index segments
  // to the column. The list has one entry per matching key, so comparing it with a one-element
  // list also proves that no second foreign key was left on the column.
  QStringList out;
  auto q = DB->CreateIBSQLS();
  q->SetText(QStringLiteral(
      "select trim(R.RDB$DELETE_RULE) from RDB$RELATION_CONSTRAINTS C "
      "join RDB$REF_CONSTRAINTS R on R.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME "
      "join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
      "where C.RDB$RELATION_NAME = '%1' and S.RDB$FIELD_NAME = '%2'")
                .arg(ATable, AField));
  q->ForEachRow([&] { out << q->Field(0).AsString(); });
  return out;
}

// Compares case-sensitively and gives nullptr when no object has the table. After a store, finding
// the object here shows that the model has taken it in.
TObj* ObjByTable(const QString& ATable) {
  for (TObj* o : *DB->ObjList)
    if (o->Table() == ATable) return o;
  return nullptr;
}

// The link of DEP by which the child-links grid lists the links of an
// object.
TObjLink* ChildLinksLink() {
  // In a DEP row OBJ_ID is the parent object, while the child is reached through FLD_ID and that
  // field's own OBJ_ID. Looking the link up by field therefore selects the parent side.
  TObj* dep = MetaObj(QStringLiteral("DEP"));
  return dep->ParentList.GetByFld(dep->GetFldByField(QStringLiteral("OBJ_ID")));
}

// The link from OBJ to one of its own metadata tables, such as TBL or CARD. Given to
// InitDefaultValues with an object's id, it ties the new record to that object.
TObjLink* OwnLink(const QString& AChildTable) {
  return MetaObj(QStringLiteral("OBJ"))->ChildList.GetByChiObjTable(AChildTable);
}

}  // namespace

class TestConfigDep : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TCardFixture> FFix;
  std::unique_ptr<QMdiArea> FArea;
  std::unique_ptr<TMDIList> FList;
  // Not owned here: it comes from MDIList->Show in init() and is valid until cleanup(), which
  // clears it before the window list is destroyed.
  TMDIConfig* FConf = nullptr;

  // An unchecked cast, so it holds only while the configuration window creates this grid as a
  // TWinTblDepChildObj.
  TWinTblDepChildObj* Links() const { return static_cast<TWinTblDepChildObj*>(FConf->WinTblDepChildObj.get()); }
  // W gives the control on the card and V the value behind it. Tests read both where the shown
  // text and the value to be stored could differ.
  static TWinCtrlTree* W(TWinCard& ACard, const QString& AField) {
    return ACard.WinAtr->GetWinCtrlTreeByField(AField);
  }
  static Variant V(TWinCard& ACard, const QString& AField) {
    return ACard.WinAtr->Atr->GetByField(AField)->Value();
  }
  // The reference book "Склады" made through the object card.
  TObj* NewSklad() {
    // Ends with the object looked up in the model, so the result is nullptr if the store was
    // refused. The table name is typed as "sklad" and found as "SKLAD", which relies on the card
    // turning it to upper case.
    std::unique_ptr<TWinCard> card(FConf->WinTblObj->CreateWinCard(true));
    card->InitDefaultValues(nullptr, Variant());
    // Passes the stored record's id and the new-record flag on to the grid, because this card is
    // driven by the test. The lambda holds this, so the card must not outlive the test object.
    card->OnCardChange = [this](int AId, bool ANew) { FConf->WinTblObj->CardChange(AId, ANew); };
    W(*card, QStringLiteral("OBJ_CAPT"))->SetValue(QStringLiteral("Склады"));
    W(*card, QStringLiteral("OBJ_CAPT2"))->SetValue(QStringLiteral("Склады"));
    // Real key events go through the edit's own input handling, which SetValue would not exercise.
    QTest::keyClicks(W(*card, QStringLiteral("OBJ_TABLE"))->Edit, QStringLiteral("sklad"));
    W(*card, QStringLiteral("OBJ_REF"))->CheckBox->click();
    // Its view and card are made by hand here.
    W(*card, QStringLiteral("OBJ_FORMS_V"))->CheckBox->click();
    card->WinBotBtns->GetButton(btOk)->click();
    return ObjByTable(QStringLiteral("SKLAD"));
  }
  // A new link card of the child-links grid under AParent, as its add
  // button opens it.
  std::unique_ptr<TWinCard> NewLinkCard(TObj* AParent) {
    // The object has to be focused first, because the child-links grid works for the object
    // focused in the objects grid. The same id is then given as the parent for the defaults.
    FConf->WinTblObj->SetFocusRecId(AParent->Id());
    std::unique_ptr<TWinCard> card(Links()->CreateWinCard(true));
    card->InitDefaultValues(ChildLinksLink(), AParent->Id());
    card->OnCardChange = [this](int AId, bool ANew) { Links()->CardChange(AId, ANew); };
    return card;
  }
  // Links deal products to AParent by the column typed; OK pressed.
  std::unique_ptr<TWinCard> StoreLink(TObj* AParent, const QString& AColumn, bool ADelTr, bool ANotNull = false,
                                      TObj* AChild = nullptr) {
    // The card is returned even if the store failed, so that callers can read its RecId or what is
    // left in its controls. Errors are not checked here, since the failure tests expect one; other
    // callers follow with NoErrors().
    auto card = NewLinkCard(AParent);
    W(*card, QStringLiteral("OBJ_ID_V"))->SetValue((AChild ? AChild : ObjByTable(QStringLiteral("DEALPROD")))->Id());
    QLineEdit* col = W(*card, QStringLiteral("FLD_FIELD_V"))->Edit;
    // In developer mode the column name comes prefilled with the parent's key field, and the typed
    // text would be added to it.
    col->clear();
    QTest::keyClicks(col, AColumn);
    // A click toggles, so this ticks the box only because a new link starts with it unticked,
    // which newLinkDefaults checks.
    if (ADelTr) W(*card, QStringLiteral("DEP_DELTR"))->CheckBox->click();
    if (ANotNull) W(*card, QStringLiteral("FLD_NOTNULL_V"))->CheckBox->click();
    card->WinBotBtns->GetButton(btOk)->click();
    return card;
  }
  std::unique_ptr<TWinCard> EditLinkCard(int ADepId) {
    std::unique_ptr<TWinCard> card(Links()->CreateWinCard(false));
    card->SetRecId(ADepId);
    card->OnCardChange = [this](int AId, bool ANew) { Links()->CardChange(AId, ANew); };
    return card;
  }
  // Joins the messages collected by the fixture so that a failed check prints them. QVERIFY2
  // returns from this helper only: the test is marked as failed, but its remaining lines still
  // run.
  void NoErrors() { QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n'))); }

 private slots:
  // Qt Test calls this before each test function and each data row. The order matters: the list
  // needs the area, and MDIList must be set and the configuration window registered before Show
  // can open it.
  void init() {
    FFix = std::make_unique<TCardFixture>();
    FArea = std::make_unique<QMdiArea>();
    FArea->resize(1200, 800);
    FArea->show();
    FList = std::make_unique<TMDIList>(FArea.get());
    MDIList = FList.get();
    RegisterConfigWindow();
    FConf = static_cast<TMDIConfig*>(MDIList->Show(mtConfig, nullptr));
  }
  // Takes things down in the reverse order of init(), with the fixture last because windows may
  // still use what it provides. DevMode is global and is reset here, so a test that sets it does
  // not affect the next one, even after a failed check.
  void cleanup() {
    DevMode = false;
    FConf = nullptr;
    FList.reset();
    MDIList = nullptr;
    FArea.reset();
    FFix.reset();
  }

  void newLinkDefaults_data() {
    QTest::addColumn<bool>("dev");
    QTest::newRow("user") << false;
    QTest::newRow("developer") << true;
  }
  void newLinkDefaults() {
    QFETCH(bool, dev);
    // Must be set before the card is made: the default column name depends on it.
    DevMode = dev;
    TObj* client = ObjByTable(QStringLiteral("CLIENT"));
    auto card = NewLinkCard(client);
    QCOMPARE(V(*card, QStringLiteral("FKRULE_ID")), DB->FKRuleToCode(fkCascade));
    QCOMPARE(V(*card, QStringLiteral("DEP_DET")).AsBoolean(), true);
    QCOMPARE(V(*card, QStringLiteral("DEP_MAIN")).AsBoolean(), true);
    QVERIFY(W(*card, QStringLiteral("DEP_DET"))->CheckBox->isChecked());
    QVERIFY(W(*card, QStringLiteral("DEP_MAIN"))->CheckBox->isChecked());
    QVERIFY(!W(*card, QStringLiteral("DEP_DELTR"))->CheckBox->isChecked());
    QCOMPARE(V(*card, QStringLiteral("FLD_CAPT_V")).AsString(), client->Capt());
    QCOMPARE(W(*card, QStringLiteral("FLD_CAPT_V"))->Edit->text(), client->Capt());
    // OBJ_ID already holds the parent, while OBJ_ID_V, the child, is left for the user to choose.
    QCOMPARE(V(*card, QStringLiteral("OBJ_ID")), Variant(client->Id()));
    QVERIFY(V(*card, QStringLiteral("OBJ_ID_V")).IsNull());
    if (dev)
      QCOMPARE(W(*card, QStringLiteral("FLD_FIELD_V"))->Edit->text(), client->PKFld->Field());
    else
      QVERIFY(V(*card, QStringLiteral("FLD_FIELD_V")).IsNull());
    // The child object is chosen among the objects of the metadata.
    auto* chooser = dynamic_cast<TWinCtrlTreeObj*>(W(*card, QStringLiteral("OBJ_ID_V")));
    QVERIFY(chooser);
    QCOMPARE(chooser->Obj, MetaObj(QStringLiteral("OBJ")));
    const int prodId = ObjByTable(QStringLiteral("DEALPROD"))->Id();
    W(*card, QStringLiteral("OBJ_ID_V"))->SetValue(prodId);
    // The chooser must show the text that the metadata gives for this id. The check for non-empty
    // text follows because two empty strings would also compare equal.
    QCOMPARE(chooser->Edit->text(), MetaObj(QStringLiteral("OBJ"))->GetValueById(prodId));
    QVERIFY(!chooser->Edit->text().isEmpty());
  }

  // With no child object chosen, OK must give one error that names the missing field and must
  // leave both the catalogue and the model alone.
  void newLinkWithoutChildStoresNothing() {
    TObj* client = ObjByTable(QStringLiteral("CLIENT"));
    const QStringList before = CatalogSnapshot();
    const QStringList model = ModelState();
    auto card = NewLinkCard(client);
    card->WinBotBtns->GetButton(btOk)->click();
    QCOMPARE(FFix->Errors.size(), 1);
    QVERIFY2(FFix->Errors[0].contains(QStringLiteral("Дочерний объект")), qPrintable(FFix->Errors[0]));
    QCOMPARE(CatalogSnapshot(), before);
    QCOMPARE(ModelState(), model);
  }

  void storeNewLink_data() {
    QTest::addColumn<bool>("delTr");
    QTest::newRow("without delete trigger") << false;
    QTest::newRow("with delete trigger") << true;
  }
  void storeNewLink() {
    QFETCH(bool, delTr);
    TObj* sklad = NewSklad();
    QVERIFY(sklad);
    TObj* prod = ObjByTable(QStringLiteral("DEALPROD"));
    // Counted before the store, so that the later check for one more field shows that the child
    // got the new column's field and nothing else.
    const int fields = prod->FldList.Count();
    auto card = StoreLink(sklad, QStringLiteral("sklad_id"), delTr);
    NoErrors();
    // The FLD row, the column, the DEP row, the constraint.
    const int depId = card->RecId().AsInteger();
    // The one row counted ties the pieces together: the field belongs to the child (F.OBJ_ID), the
    // link to the parent (D.OBJ_ID), and the name typed as sklad_id is stored as SKLAD_ID. The
    // rule and the two flags are the card's defaults, since StoreLink does not touch them.
    QCOMPARE(Count(QStringLiteral("select count(*) from FLD F join DEP D on D.FLD_ID = F.FLD_ID where D.DEP_ID = %1 "
                                  "and F.OBJ_ID = %2 and F.FLD_FIELD = 'SKLAD_ID' and F.FLDTYPE_ID = %3 and "
                                  "D.OBJ_ID = %4 and D.FKRULE_ID = %5 and D.DEP_DET = 1 and D.DEP_MAIN = 1")
                       .arg(depId)
                       .arg(prod->Id())
                       .arg(DB->FldTypeToCode(ftFK).AsInteger())
                       .arg(sklad->Id())
                       .arg(DB->FKRuleToCode(fkCascade).AsInteger())),
             1);
    QVERIFY(ColumnExists(QStringLiteral("DEALPROD"), QStringLiteral("SKLAD_ID")));
    QCOMPARE(DeleteRules(QStringLiteral("DEALPROD"), QStringLiteral("SKLAD_ID")), QStringList{QStringLiteral("CASCADE")});
    // The trigger name is built from the parent table and then the child table: SKLAD and DEALPROD
    // give FK_SKLAD_DEALPROD_BD0. It must exist exactly when the box was ticked.
    QCOMPARE(TriggerExists(QStringLiteral("FK_SKLAD_DEALPROD_BD0")), delTr);
    QCOMPARE(W(*card, QStringLiteral("FLD_FIELD_V"))->Edit->text(), QStringLiteral("SKLAD_ID"));
    // The model: the field in the child, the link in both lists.
    QCOMPARE(prod->FldList.Count(), fields + 1);
    TFld* f = prod->GetFldByField(QStringLiteral("SKLAD_ID"));
    QVERIFY(f);
    QCOMPARE(f->FKObj(), sklad);
    QCOMPARE(f->FKRule(), fkCascade);
    // StoreLink sets no caption, so the field keeps the default one, which is the parent's
    // caption.
    QCOMPARE(f->Capt(), QStringLiteral("Склады"));
    TObjLink* l = sklad->ChildList.GetById(depId);
    QVERIFY(l);
    QCOMPARE(l->ChildFld(), f);
    QCOMPARE(prod->ParentList.GetByFld(f), l);
    QCOMPARE(l->DelTr(), delTr);
    // The grid lists it, focused.
    QCOMPARE(Links()->FocusedRecId(), Variant(depId));
    QCOMPARE(Links()->CurrentObjLink, l);
    // Rows of the new column can be written and read back through it.
    if (delTr) {
      const int skladId = sklad->GetNewId();
      // The key is the only column given. SKLAD is a new table, so this is its only row and the
      // unconditional delete below removes just this one.
      ExecC(QStringLiteral("insert into SKLAD (%1) values (%2)").arg(sklad->PKFld->Field()).arg(skladId));
      // A paid or shipped product cannot be deleted: take one that is neither.
      ExecC(QStringLiteral("update DEALPROD set SKLAD_ID = %1 where DEALPROD_ID = (select min(DEALPROD_ID) from DEALPROD "
                           "where coalesce(DEALPROD_PAID, 0) = 0 and coalesce(DEALPROD_SHPD, 0) = 0)")
                .arg(skladId));
      // Counted after one product was pointed at the new row, since min() selects a single id.
      // Deleting the parent must take exactly that product with it, hence rows - 1.
      const int rows = FFix->Count(QStringLiteral("DEALPROD"));
      ExecC(QStringLiteral("delete from SKLAD"));
      QCOMPARE(FFix->Count(QStringLiteral("DEALPROD")), rows - 1);
    }
  }

  // Re-storing leaves the trigger alone; unticking drops it, ticking
  // makes it again.
  void badColumnNameChangesNothing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // DEALPROD already has DEAL_ID, so the lower-case spelling shows that the clash is found
    // regardless of case. The second column is only a fragment of the expected message.
    QTest::newRow("taken in the child") << "deal_id" << "уже есть";
    QTest::newRow("reserved") << "select" << "зарезервированное";
    QTest::newRow("digit first") << "1abc" << "недопустимо";
    QTest::newRow("quote") << "a\"b" << "недопустимо";
  }
  void badColumnNameChangesNothing() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TObj* client = ObjByTable(QStringLiteral("CLIENT"));
    const QStringList before = CatalogSnapshot();
    const QStringList model = ModelState();
    auto card = NewLinkCard(client);
    // A hostile caption is stored as typed, never as SQL.
    W(*card, QStringLiteral("DEP_CAPT"))->SetValue(QStringLiteral("X'); drop table DEAL; --"));
    W(*card, QStringLiteral("OBJ_ID_V"))->SetValue(ObjByTable(QStringLiteral("DEALPROD"))->Id());
    // Nothing is cleared first, because outside developer mode the column box starts empty.
    QTest::keyClicks(W(*card, QStringLiteral("FLD_FIELD_V"))->Edit, typed);
    card->WinBotBtns->GetButton(btOk)->click();
    QCOMPARE(FFix->Errors.size(), 1);
    QVERIFY2(FFix->Errors[0].contains(message), qPrintable(FFix->Errors[0]));
    // The error must be raised on the column's own edit, so that the user is led to the control to
    // correct.
    QCOMPARE(FFix->ErrorParents[0], W(*card, QStringLiteral("FLD_FIELD_V"))->Edit);
    QCOMPARE(CatalogSnapshot(), before);
    QCOMPARE(ModelState(), model);
    // The text is compared as typed, without upper-casing: a refused name stays in the box
    // unchanged.
    QCOMPARE(W(*card, QStringLiteral("FLD_FIELD_V"))->Edit->text(), typed);
  }

  void deleteTriggerTickedAndUnticked() {
    TObj* sklad = NewSklad();
    auto first = StoreLink(sklad, QStringLiteral("SKLAD_ID"), false);
    NoErrors();
    const int depId = first->RecId().AsInteger();
    first.reset();
    // Click says whether the box is toggled in this pass, Expect whether the trigger must exist
    // after the store.
    struct TStep {
      bool Click;
      bool Expect;
    };
    // Each pass opens a new card on the stored link, so a click toggles what the previous pass
    // left. The trigger state runs: off untouched, ticked on, on untouched, unticked off, ticked
    // on again.
    for (const TStep& s : {TStep{false, false}, TStep{true, true}, TStep{false, true}, TStep{true, false},
                           TStep{true, true}}) {
      auto card = EditLinkCard(depId);
      // What cannot change on a stored link is read only.
      QVERIFY(W(*card, QStringLiteral("OBJ_ID_V"))->ReadOnly());
      QVERIFY(W(*card, QStringLiteral("FLD_FIELD_V"))->ReadOnly());
      QCOMPARE(W(*card, QStringLiteral("FLD_FIELD_V"))->Edit->text(), QStringLiteral("SKLAD_ID"));
      if (s.Click) W(*card, QStringLiteral("DEP_DELTR"))->CheckBox->click();
      // The caption is stored along with the box, so the passes without a click show that storing
      // another field neither makes nor drops the trigger.
      W(*card, QStringLiteral("DEP_CAPT"))->SetValue(QStringLiteral("Склад продукта"));
      card->WinBotBtns->GetButton(btOk)->click();
      NoErrors();
      QCOMPARE(TriggerExists(QStringLiteral("FK_SKLAD_DEALPROD_BD0")), s.Expect);
      // Count returns the value of DEP_DELTR itself here, with null read as 0. The engine, the
      // metadata row and the model must all agree with Expect.
      QCOMPARE(Count(QStringLiteral("select coalesce(DEP_DELTR, 0) from DEP where DEP_ID = %1").arg(depId)) == 1,
               s.Expect);
      QCOMPARE(sklad->ChildList.GetById(depId)->DelTr(), s.Expect);
      QCOMPARE(sklad->ChildList.GetById(depId)->Capt(), QStringLiteral("Склад продукта"));
    }
  }

  void changedRuleRecreatesConstraint() {
    TObj* sklad = NewSklad();
    auto first = StoreLink(sklad, QStringLiteral("SKLAD_ID"), false);
    NoErrors();
    const int depId = first->RecId().AsInteger();
    first.reset();
    // The link starts with the cascade rule, so setting null first and then going back makes both
    // passes real changes.
    for (TFKRule rule : {fkSetNull, fkCascade}) {
      auto card = EditLinkCard(depId);
      W(*card, QStringLiteral("FKRULE_ID"))->SetValue(DB->FKRuleToCode(rule));
      card->WinBotBtns->GetButton(btOk)->click();
      NoErrors();
      // A list of exactly one rule shows that the old constraint was replaced and not joined by a
      // second one.
      QCOMPARE(DeleteRules(QStringLiteral("DEALPROD"), QStringLiteral("SKLAD_ID")),
               QStringList{rule == fkSetNull ? QStringLiteral("SET NULL") : QStringLiteral("CASCADE")});
      // The link is looked up again by id after each store, so the test does not depend on the
      // model keeping the same link object. The rule is held both by the link and by its child
      // field, and the two must match.
      TObjLink* l = sklad->ChildList.GetById(depId);
      QCOMPARE(l->FKRule(), rule);
      QCOMPARE(l->ChildFld()->FKRule(), rule);
    }
  }

  void deleteLink_data() {
    QTest::addColumn<bool>("delTr");
    QTest::addColumn<bool>("self");
    QTest::newRow("plain") << false << false;
    QTest::newRow("with delete trigger") << true << false;
    QTest::newRow("to itself, with delete trigger") << true << true;
  }
  void deleteLink() {
    QFETCH(bool, delTr);
    QFETCH(bool, self);
    TObj* sklad = NewSklad();
    // For a link to itself the child is SKLAD too: the column goes on the parent's own table and
    // the trigger is named FK_SKLAD_SKLAD_BD0.
    TObj* prod = self ? sklad : ObjByTable(QStringLiteral("DEALPROD"));
    // The deal's data window is open: its statements must not keep the
    // table in use.
    QVERIFY(MDIList->Show(mtObj, ObjByTable(QStringLiteral("DEAL"))));
    // Taken after the object is made but before the link is stored, so storing and then deleting
    // the link must lead back to exactly this state.
    const QStringList before = CatalogSnapshot();
    const QStringList model = ModelState();
    auto card = StoreLink(sklad, QStringLiteral("SKLAD_ID"), delTr, false, prod);
    NoErrors();
    const int depId = card->RecId().AsInteger();
    card.reset();
    QVERIFY(ColumnExists(prod->Table(), QStringLiteral("SKLAD_ID")));
    QCOMPARE(TriggerExists(QStringLiteral("FK_SKLAD_%1_BD0").arg(prod->Table())), delTr);
    // Asked for again after the store, so that the deletion also runs with the deal's window open.
    QVERIFY(MDIList->Show(mtObj, ObjByTable(QStringLiteral("DEAL"))));
    // The child's fields grid shows the new field, and not after.
    auto fieldShown = [&] {
      FConf->WinTblObj->SetFocusRecId(prod->Id());
      while (FConf->WinTblFld->FetchRow()) {}
      for (int i = 0; i < FConf->WinTblFld->Count(); ++i)
        if (FConf->WinTblFld->GetDataByIndexFld(i, MetaObj(QStringLiteral("FLD"))->GetFldByField(
                                                      QStringLiteral("FLD_FIELD"))) == Variant(QStringLiteral("SKLAD_ID")))
          return true;
      return false;
    };
    QVERIFY(fieldShown());
    FConf->WinTblObj->SetFocusRecId(sklad->Id());
    // The rows are read to the end first, so that the link's row is loaded when it is focused. The
    // check on CurrentObjLink then proves that the focus arrived.
    while (Links()->FetchRow()) {}
    Links()->SetFocusRecId(depId);
    QVERIFY(Links()->CurrentObjLink);
    // The answer is arranged before the click, because the question comes up while the click is
    // still being handled.
    AnswerMsg(QStringLiteral("&Да"), nullptr);
    Links()->WinToolBar->GetByBtnType(btDel)->Btn->click();
    NoErrors();
    QVERIFY(!ColumnExists(prod->Table(), QStringLiteral("SKLAD_ID")));
    QCOMPARE(CatalogSnapshot(), before);
    QCOMPARE(ModelState(), model);
    QVERIFY(!fieldShown());
  }

  void systemLinkNotDeleted() {
    TObj* deal = ObjByTable(QStringLiteral("DEAL"));
    TObjLink* l = FFix->Link(QStringLiteral("DealProd"));
    QVERIFY(l);
    // The flag is set in the row and in the loaded link, because a direct update does not reach
    // the model. Both come before the snapshot, so they count as part of the starting state.
    ExecC(QStringLiteral("update DEP set DEP_SYS = 1 where DEP_ID = %1").arg(l->Id()));
    l->SetSys(true);
    FConf->WinTblObj->SetFocusRecId(deal->Id());
    while (Links()->FetchRow()) {}
    Links()->SetFocusRecId(l->Id());
    const QStringList before = CatalogSnapshot();
    Links()->WinToolBar->GetByBtnType(btDel)->Btn->click();
    // No answer to a question is arranged: the refusal must come at once, and it must be the only
    // error.
    QCOMPARE(FFix->Errors, QStringList{QStringLiteral("Системную связь удалить нельзя.")});
    QCOMPARE(CatalogSnapshot(), before);
  }

  // A link that a sum field adds up over stays: its triggers read the
  // link's column.
  void linkOfSumFieldNotDeleted() {
    DevMode = true;
    TObj* deal = ObjByTable(QStringLiteral("DEAL"));
    TObjLink* l = FFix->Link(QStringLiteral("DealProd"));
    FConf->WinTblObj->SetFocusRecId(deal->Id());
    while (Links()->FetchRow()) {}
    Links()->SetFocusRecId(l->Id());
    const QStringList before = CatalogSnapshot();
    const QStringList model = ModelState();
    Links()->WinToolBar->GetByBtnType(btDel)->Btn->click();
    QCOMPARE(FFix->Errors.size(), 1);
    // The message must name the sum field and the object holding it, so that the user knows what
    // to delete first. Developer mode is on here and does not lift the refusal.
    QCOMPARE(FFix->Errors[0], QStringLiteral("Связь удалить нельзя: по ней считается суммирующее поле \"Сумма\" объекта "
                                             "\"%1\". Сначала удалите это поле.")
                                  .arg(deal->Capt()));
    QCOMPARE(CatalogSnapshot(), before);
    QCOMPARE(ModelState(), model);
  }

  // The links through which the object refers to others: listed, never
  // added, changed or deleted, by button or by key.
  void parentLinksReadOnly() {
    TObj* prod = ObjByTable(QStringLiteral("DEALPROD"));
    FConf->WinTblObj->SetFocusRecId(prod->Id());
    TWinTbl* g = FConf->WinTblParent.get();
    while (g->FetchRow()) {}
    QCOMPARE(g->Count(), prod->ParentList.Count());
    for (TBtnType b : {btAdd, btEdit, btDel}) {
      QVERIFY(!g->WinToolBar->GetByBtnType(b)->Enabled());
      // The child-links grid serves as the control: its add button is enabled for the same object,
      // so the disabled buttons belong to this grid and not to the object.
      QVERIFY(Links()->WinToolBar->GetByBtnType(btAdd)->Enabled());
    }
    const QStringList before = CatalogSnapshot();
    int dialogs = 0;
    OnModal<QDialog>([&](QDialog* d) { ++dialogs; d->reject(); }, nullptr, nullptr, 500);
    g->Grid()->setFocus();
    for (auto key : {Qt::Key_Insert, Qt::Key_Return, Qt::Key_Delete}) QTest::keyClick(g->Grid(), key);
    // The 600 ms wait is longer than the 500 passed to OnModal, so a dialog that opens late is
    // still counted.
    QTest::qWait(600);
    QCOMPARE(dialogs, 0);
    QCOMPARE(CatalogSnapshot(), before);
    // The same key on the child-links grid opens the new link's card.
    OnModal<QDialog>([&](QDialog* d) { ++dialogs; d->reject(); });
    Links()->Grid()->setFocus();
    QTest::keyClick(Links()->Grid(), Qt::Key_Insert);
    // The counter was still 0, so 1 proves that the key press and the dialog hook both work and
    // that the zero above was not a key that never arrived.
    QCOMPARE(dialogs, 1);
    QCOMPARE(CatalogSnapshot(), before);
  }

  // A failure forced at each step of a link's store, or of its deletion,
  // leaves catalogue, metadata and model as they were.
  void failureRollsBackAll_data() {
    // step selects the operation that must fail, setup holds the statements that plant the fault,
    // and the two flags go to StoreLink. The exception is created first in a setup because the
    // triggers after it refer to it.
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<bool>("delTr");
    QTest::addColumn<bool>("notNull");
    const QString exc = QStringLiteral("create exception E_FAULT 'forced fault'");
    QTest::newRow("field row") << "store" << QStringList{exc, "create trigger FAULT_FLD for FLD before insert as begin exception E_FAULT; end"} << false << false;
    // No fault is planted: the not-null tick alone has to make the column fail, and this is the
    // only row that sets it.
    QTest::newRow("column") << "store" << QStringList{} << false << true;
    QTest::newRow("DEP row") << "store" << QStringList{exc, "create trigger FAULT_DEP for DEP before insert as begin exception E_FAULT; end"} << false << false;
    // Constraint names are unique within a Firebird database, so a constraint on another table
    // that already bears the name makes the link's own one fail.
    QTest::newRow("constraint") << "store" << QStringList{"create table FAULTT (A integer, constraint FK_DEALPROD_SKLAD_ID unique (A))"} << true << false;
    // The same idea for the trigger: its name is already taken by a trigger on an unrelated table.
    QTest::newRow("delete trigger") << "store" << QStringList{"create table FAULTT (A integer)", "create trigger FK_SKLAD_DEALPROD_BD0 for FAULTT before insert as begin end"} << true << false;
    QTest::newRow("rule change") << "rule" << QStringList{exc, "create trigger FAULT_DEP for DEP before update as begin exception E_FAULT; end"} << false << false;
    // Counts the alter table statements in a variable of the current transaction. The first makes
    // n 1 and passes, the second makes it 2 and raises, so the failure comes when one change to
    // the table has already been made and has to be undone.
    QTest::newRow("rule change, constraint dropped") << "rule" << QStringList{exc, "create trigger FAULT_DDL before alter table as declare n integer; begin n = cast(coalesce(rdb$get_context('USER_TRANSACTION', 'FAULT_N'), '0') as integer) + 1; rdb$set_context('USER_TRANSACTION', 'FAULT_N', n); if (n = 2) then exception E_FAULT; end"} << false << false;
    // The link is first stored without a trigger, and only then is the name taken, so it is the
    // later ticking that fails.
    QTest::newRow("trigger change") << "deltr" << QStringList{"create table FAULTT (A integer)", "create trigger FK_SKLAD_DEALPROD_BD0 for FAULTT before insert as begin end"} << false << false;
    QTest::newRow("deleting") << "delete" << QStringList{exc, "create trigger FAULT_FLD for FLD before delete as begin exception E_FAULT; end"} << true << false;
  }
  void failureRollsBackAll() {
    QFETCH(QString, step);
    QFETCH(QStringList, setup);
    QFETCH(bool, delTr);
    QFETCH(bool, notNull);
    TObj* sklad = NewSklad();
    int depId = 0;
    // The link to be changed or deleted is stored before the faults are planted, otherwise they
    // could hit this preparation.
    if (step != QStringLiteral("store")) {
      auto card = StoreLink(sklad, QStringLiteral("SKLAD_ID"), delTr);
      NoErrors();
      depId = card->RecId().AsInteger();
    }
    for (const QString& s : setup) ExecC(s);
    // Taken after the setup, so the planted tables, triggers and exception belong to the expected
    // state.
    const QStringList before = CatalogSnapshot();
    const QStringList model = ModelState();
    if (step == QStringLiteral("store")) {
      auto card = StoreLink(sklad, QStringLiteral("SKLAD_ID"), delTr, notNull);
      // The card must not pass for stored: it has either no record id or an Atr still marked as
      // new, so OK can be pressed again.
      QVERIFY(card->RecId().IsNull() || card->WinAtr->Atr->New);
      // What was typed is still there to correct.
      QCOMPARE(W(*card, QStringLiteral("FLD_FIELD_V"))->Edit->text(), QStringLiteral("SKLAD_ID"));
    } else if (step == QStringLiteral("rule") || step == QStringLiteral("deltr")) {
      auto card = EditLinkCard(depId);
      if (step == QStringLiteral("rule"))
        W(*card, QStringLiteral("FKRULE_ID"))->SetValue(DB->FKRuleToCode(fkSetNull));
      else
        W(*card, QStringLiteral("DEP_DELTR"))->CheckBox->click();
      card->WinBotBtns->GetButton(btOk)->click();
    } else {
      FConf->WinTblObj->SetFocusRecId(sklad->Id());
      while (Links()->FetchRow()) {}
      Links()->SetFocusRecId(depId);
      AnswerMsg(QStringLiteral("&Да"), nullptr);
      Links()->WinToolBar->GetByBtnType(btDel)->Btn->click();
    }
    // Exactly one error: a failure in the middle of several steps is reported once, not again by
    // the steps around it.
    QCOMPARE(FFix->Errors.size(), 1);
    QCOMPARE(CatalogSnapshot(), before);
    QCOMPARE(ModelState(), model);
  }

  // A new view and a new card of a new object start with their root rows,
  // so that the object's data window opens with them.
  void newViewAndCardOpenTheDataWindow() {
    TObj* sklad = NewSklad();
    QString err;
    // Without a view, Show throws. Should it not throw, err stays empty and the check on its
    // beginning fails.
    try {
      MDIList->Show(mtObj, sklad);
    } catch (const ExceptionPos& e) {
      err = e.Message();
    }
    QVERIFY2(err.startsWith(QStringLiteral("У объекта \"Склады\" ещё нет таблицы просмотра.")), qPrintable(err));
    FConf->WinTblObj->SetFocusRecId(sklad->Id());

    std::unique_ptr<TWinCard> tbl(FConf->WinTblTbl->CreateWinCard(true));
    tbl->InitDefaultValues(OwnLink(QStringLiteral("TBL")), sklad->Id());
    tbl->OnCardChange = [this](int AId, bool ANew) { FConf->WinTblTbl->CardChange(AId, ANew); };
    W(*tbl, QStringLiteral("TBL_CAPT"))->SetValue(QStringLiteral("Склады"));
    W(*tbl, QStringLiteral("TBL_DEFAULT"))->CheckBox->click();
    tbl->WinBotBtns->GetButton(btOk)->click();
    NoErrors();
    const int tblId = tbl->RecId().AsInteger();
    // The tree is stored as left and right bounds, so a lone root has 1 and 2. It stands for the
    // object's key field, and the count after it shows that the view has no other row.
    QCOMPARE(Count(QStringLiteral("select count(*) from TBLTREE where TBL_ID = %1 and FLD_ID = %2 and TBLTREE_LFT = 1 "
                                  "and TBLTREE_RGT = 2")
                       .arg(tblId)
                       .arg(sklad->PKFld->Id())),
             1);
    QCOMPARE(Count(QStringLiteral("select count(*) from TBLTREE where TBL_ID = %1").arg(tblId)), 1);

    std::unique_ptr<TWinCard> crd(FConf->WinTblCard->CreateWinCard(true));
    crd->InitDefaultValues(OwnLink(QStringLiteral("CARD")), sklad->Id());
    const int width = V(*crd, QStringLiteral("CARD_WIDTH")).AsInteger();
    // The default width may vary within 240 to 320 in steps of 8, so the actual value is kept and
    // compared with the stored row and with the opened card.
    QVERIFY(width >= 240 && width <= 320 && width % 8 == 0);
    QCOMPARE(V(*crd, QStringLiteral("CARD_HEIGHTATR")).AsInteger(), 200);
    QCOMPARE(V(*crd, QStringLiteral("CARD_HEIGHTDET")).AsInteger(), 200);
    W(*crd, QStringLiteral("CARD_CAPT"))->SetValue(QStringLiteral("Склад"));
    W(*crd, QStringLiteral("CARD_DEFAULT"))->CheckBox->click();
    crd->WinBotBtns->GetButton(btOk)->click();
    NoErrors();
    const int cardId = crd->RecId().AsInteger();
    QCOMPARE(Count(QStringLiteral("select count(*) from CARD where CARD_ID = %1 and CARD_WIDTH = %2 and "
                                  "CARD_HEIGHTATR = 200 and CARD_HEIGHTDET = 200")
                       .arg(cardId)
                       .arg(width)),
             1);
    // A new card gets a single root too, here a control of type ctRoot with the same bounds 1 and
    // 2.
    QCOMPARE(Count(QStringLiteral("select count(*) from CTRLTREE where CARD_ID = %1 and CTRLTRTP_ID = %2 and "
                                  "CTRLTREE_LFT = 1 and CTRLTREE_RGT = 2")
                       .arg(cardId)
                       .arg(DB->CtrlTreeTypeToCode(ctRoot).AsInteger())),
             1);

    std::unique_ptr<TWinCard> book(FConf->WinTblDetBook->CreateWinCard(true));
    QVERIFY(dynamic_cast<TWinCardDetBook*>(book.get()));

    // The data window opens now, and so does the new card on it.
    TMDI* data = MDIList->Show(mtObj, sklad);
    QVERIFY(data);
    NoErrors();
    TWinCard card(nullptr, nullptr);
    card.InitByUser(sklad, DB->CurrentUserId);
    card.InitDefaultValues(nullptr, Variant());
    // This card is set up only from the object and the user, so getting the width stored above
    // shows that the new default card was picked.
    QCOMPARE(card.Width(), width);
  }

  // The hierarchy switched off while the object's data window shows its
  // group tree and rows through the group's name: the store closes the
  // window first, so the engine lets the hierarchy's table go.
  void hierarchyOffWithDataWindowOpen() {
    TObj* sklad = NewSklad();
    FConf->WinTblObj->SetFocusRecId(sklad->Id());
    // Toggles the hierarchy through the object's card. It is called twice: the first call makes
    // the hierarchy, the second removes it.
    auto switchTree = [&] {
      std::unique_ptr<TWinCard> card(FConf->WinTblObj->CreateWinCard(false));
      card->SetRecId(sklad->Id());
      W(*card, QStringLiteral("OBJ_HASTREE"))->CheckBox->click();
      card->WinBotBtns->GetButton(btOk)->click();
      NoErrors();
    };
    switchTree();
    const TObjLink* tree = sklad->GetObjTreeLink();
    QVERIFY(tree);
    const QString grp = tree->ChildFld()->Field();
    ExecC(QStringLiteral("insert into SKLAD (%1, %2) values (%3, 1)")
              .arg(sklad->PKFld->Field(), grp)
              .arg(sklad->GetNewId()));
    // A view with the group's name, as a person ticks it in the column tree.
    std::unique_ptr<TWinCard> tbl(FConf->WinTblTbl->CreateWinCard(true));
    tbl->InitDefaultValues(OwnLink(QStringLiteral("TBL")), sklad->Id());
    W(*tbl, QStringLiteral("TBL_CAPT"))->SetValue(QStringLiteral("Склады"));
    W(*tbl, QStringLiteral("TBL_DEFAULT"))->CheckBox->click();
    tbl->WinBotBtns->GetButton(btOk)->click();
    NoErrors();
    TObj* h = tree->ParentObj();
    // The table name is copied now, because it is needed after the hierarchy is gone, when tree
    // and h must no longer be used.
    const QString hTable = h->Table();
    const int tblId = tbl->RecId().AsInteger();
    // Widens the root from 1..2 to 1..6 to make room for two nested nodes: the group field at 2..5
    // and, inside it, the group's caption at 3..4.
    ExecC(QStringLiteral("update TBLTREE set TBLTREE_RGT = 6 where TBL_ID = %1").arg(tblId));
    ExecC(QStringLiteral("insert into TBLTREE (TBLTREE_ID, TBL_ID, FLD_ID, TBLTREE_LFT, TBLTREE_RGT) values "
                         "(gen_id(TBLTREE_ID, 1), %1, %2, 2, 5)")
              .arg(tblId)
              .arg(tree->ChildFld()->Id()));
    ExecC(QStringLiteral("insert into TBLTREE (TBLTREE_ID, TBL_ID, FLD_ID, TBLTREE_LFT, TBLTREE_RGT) values "
                         "(gen_id(TBLTREE_ID, 1), %1, %2, 3, 4)")
              .arg(tblId)
              .arg(h->GetFldBySId(QStringLiteral("Capt"))->Id()));
    TMDI* data = MDIList->Show(mtObj, sklad);
    QVERIFY(data);
    // Lets the event loop run, so that work queued by the opened window is done while the
    // hierarchy still exists.
    QTest::qWait(100);
    NoErrors();

    switchTree();
    QVERIFY(!sklad->HasTree());
    // The configurator's grids still show their rows, and take new ones,
    // after the reading transaction was begun anew.
    QVERIFY(FConf->WinTblObj->SelectOpen());
    QVERIFY(FConf->WinTblObj->WinToolBar->GetByBtnType(btAdd)->Enabled());
    QVERIFY(FConf->WinTblObj->Count() >= 12);
    // The view loses the group's columns and keeps its others: the data
    // window opens on it again.
    QVERIFY(MDIList->Show(mtObj, sklad));
    NoErrors();
    // Of the three nodes only the root is left: the group field and the caption under it went with
    // the hierarchy. The next check shows that the engine has dropped the table as well.
    QCOMPARE(Count(QStringLiteral("select count(*) from TBLTREE where TBL_ID = %1").arg(tblId)), 1);
    QCOMPARE(Count(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = '%1'").arg(hTable)),
             0);
  }

  // A view of a child link starts with the key of the link's child.
  void newViewOfLinkStartsWithChildKey() {
    TObj* deal = ObjByTable(QStringLiteral("DEAL"));
    TObjLink* l = FFix->Link(QStringLiteral("DealProd"));
    FConf->WinTblObj->SetFocusRecId(deal->Id());
    while (Links()->FetchRow()) {}
    Links()->SetFocusRecId(l->Id());
    // Views can hang on a link as well as on an object. This is the link from DEP to TBL, so the
    // parent id given below is the id of the link, not of the deal.
    TObjLink* viewsByLink = MetaObj(QStringLiteral("DEP"))->ChildList.GetByChiObjTable(QStringLiteral("TBL"));
    std::unique_ptr<TWinCard> tbl(FConf->WinTblChildTbl->CreateWinCard(true));
    tbl->InitDefaultValues(viewsByLink, l->Id());
    W(*tbl, QStringLiteral("TBL_CAPT"))->SetValue(QStringLiteral("Продукты"));
    tbl->WinBotBtns->GetButton(btOk)->click();
    NoErrors();
    // Count reads the FLD_ID of the view's root here. ChildFld()->Obj() is the child object
    // holding the foreign key, so the expected key is the product's and not the deal's.
    QCOMPARE(Count(QStringLiteral("select FLD_ID from TBLTREE where TBL_ID = %1").arg(tbl->RecId().AsInteger())),
             l->ChildFld()->Obj()->PKFld->Id());
  }
};

// Supplies main() with an application object, which the widgets need. The moc output is included
// after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestConfigDep)
#include "tst_configdep.moc"
