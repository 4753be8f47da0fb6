/*
 * Checks the formulas and value templates that metadata objects carry: how they load, print, copy
 * and turn a key into display text. The tests share one database and the live objects reached
 * through DB, and Qt Test runs them in the order of their declaration. That order matters:
 * formulaTreeShapes removes the stored formula that demoFormulasLoaded reads, and
 * progressOfLastLoadPhase deletes most objects, so it stays last. Tests that alter a live template
 * or field reference put it back for those after them.
 */
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <memory>

#include "errors.h"
#include "tdb.h"
#include "testdb.h"
#include "viewsdb.h"
#include "tformula.h"
#include "tobj.h"
#include "tobjvalue.h"
#include "tobjvaluetext.h"
#include "tsql.h"

namespace {

// Searches the list again at each call, so a lookup after the reload in progressOfLastLoadPhase
// sees the reloaded objects.
TObj* Obj(const char* ATable) { return DB->ObjList->GetObjByTable(QString::fromUtf8(ATable)); }
TFld* Fld(const char* ATable, const char* AField) { return Obj(ATable)->GetFldByField(QString::fromUtf8(AField)); }

// Formula nodes built in memory: a function with its operands, a constant.
TFormulaTree* F(TFormulaFunc AFunc, std::initializer_list<TFormulaTree*> AOperands = {}) {
  // A raw pointer goes back to the caller, who hands it to FormulaTreeRoot or to an enclosing F.
  auto* n = new TFormulaTree;
  n->SetFunc(AFunc);
  // The order given is the order printed: F(ffDed, {K(1), K(2)}) reads "1 - 2".
  for (TFormulaTree* o : AOperands) n->FormulaTreeList.Add(o);
  return n;
}
// A leaf with a value and no function; K(Variant()) makes a null constant, which prints as empty
// text.
TFormulaTree* K(const Variant& AValue) {
  auto* n = new TFormulaTree;
  n->SetValue(AValue);
  return n;
}

// Runs the action and gives the lines of the error it throws, outer context first. When nothing is
// thrown the list is empty, so comparing it with an expected message fails as it should.
QStringList ErrorLines(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (...) {
    // std::current_exception is set only while the exception is being handled, so the text is
    // taken inside the catch.
    return ExceptionText(std::current_exception()).split(QRegularExpression(QStringLiteral("\r?\n")));
  }
  return {};
}

// The statement has to give a row, since the field is read straight after the query runs. The
// value is taken before Close.
int IntValue(const QString& ASQL) {
  auto q = DB->CreateIBSQLS();
  q->SetText(ASQL);
  q->ExecQuery();
  const int value = q->Field(0).AsInteger();
  q->Close();
  return value;
}

// Copies the path into a plain list so that QCOMPARE checks the fields by identity and order.
QList<TFld*> PathOf(const TFldList& APath) { return QList<TFld*>(APath.begin(), APath.end()); }

}  // namespace

class TestFormTempl : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void demoFormulasLoaded();
  void demoTemplatesLoaded();
  void formulaText();
  void formulaAssignIsDeep();
  void templAssign();
  void valueById();
  void valueByIdRefusals();
  void valueTextReadWithRecord_data();
  void valueTextReadWithRecord();
  void formulaTreeShapes();
  void templateLookupFails();
  void progressOfLastLoadPhase();

 private:
  // Lives from initTestCase to cleanupTestCase, so what one test writes is there for the next.
  std::unique_ptr<TViewsDb> FDb;
};

void TestFormTempl::initTestCase() { FDb = std::make_unique<TViewsDb>(); }

void TestFormTempl::cleanupTestCase() { FDb.reset(); }

void TestFormTempl::demoFormulasLoaded() {
  const TFormula& price = *Fld("DEALPROD", "DEALPROD_PRICE")->Formula;
  // The text does not tell which operator is the root, so the tree is also walked node by node
  // below.
  QCOMPARE(price.Text(),
           QStringLiteral("Продукт>Цена * Курс(Продукт>Валюта цены;Сделка>Дата) / Курс(Сделка>Валюта;Сделка>Дата)"));
  // The shape: Div(Mul(ref, Rate(ref, ref)), Rate(ref, ref)).
  const TFormulaTree* root = price.FormulaTreeRoot.get();
  QCOMPARE(root->Func(), ffDiv);
  QCOMPARE(root->FormulaTreeList.Count(), 2);
  const TFormulaTree* mul = root->FormulaTreeList[0];
  QCOMPARE(mul->Func(), ffMul);
  const TFormulaTree* ref = mul->FormulaTreeList[0];
  // A reference leaf keeps the field it ends at in FldValue and the links leading there in Path:
  // DEALPROD.PROD_ID leads to PROD, where PROD_PRICE is read.
  QCOMPARE(ref->FldValue(), Fld("PROD", "PROD_PRICE"));
  QVERIFY(ref->HasPath());
  QCOMPARE(PathOf(ref->Path), QList<TFld*>{Fld("DEALPROD", "PROD_ID")});
  // Text(false) gives the function's own name without its operands.
  QCOMPARE(mul->FormulaTreeList[1]->Text(false), QStringLiteral("Курс"));
  QCOMPARE(mul->FormulaTreeList[1]->FormulaTreeList.Count(), 2);

  QCOMPARE(Fld("DEALPROD", "DEALPROD_PAY")->Formula->Text(), QStringLiteral("Количество * Цена"));
  QVERIFY(Fld("DEALPROD", "DEALPROD_PAY")->Formula->FormulaTreeRoot->FormulaTreeList[0]->Path.Count() == 0);
  QCOMPARE(Fld("DEAL", "DEAL_DATE")->Formula->Text(), QStringLiteral("Текущая дата"));
  QCOMPARE(Fld("DEALPAYM", "CLIENT_ID")->Formula->Text(), QStringLiteral("Ссылка родителя"));
  // A field without a formula still has a Formula object; what is missing is its root, so the root
  // is the thing to test.
  QVERIFY(!Fld("DEAL", "DEAL_NOTE")->Formula->FormulaTreeRoot);
  QCOMPARE(Fld("DEAL", "DEAL_NOTE")->Formula->Text(), QString());
}

void TestFormTempl::demoTemplatesLoaded() {
  const TTemplFldList& dp = Obj("DEALPROD")->TemplFldList;
  QCOMPARE(dp.Count(), 2);
  // Obj is the object that owns the template, while Fld may belong to another object at the end of
  // Path.
  QCOMPARE(dp[0]->Obj(), Obj("DEALPROD"));
  QCOMPARE(dp[0]->Fld(), Fld("PROD", "PROD_CAPT"));
  QCOMPARE(PathOf(dp[0]->Path), QList<TFld*>{Fld("DEALPROD", "PROD_ID")});
  QCOMPARE(dp[1]->Fld(), Fld("DEAL", "DEAL_NUM"));
  QCOMPARE(PathOf(dp[1]->Path), QList<TFld*>{Fld("DEALPROD", "DEAL_ID")});

  // Two steps, walked object by object.
  const TTemplFldList& dep = Obj("DEP")->TemplFldList;
  QCOMPARE(dep.Count(), 3);
  QCOMPARE(dep[0]->Fld(), Fld("OBJ", "OBJ_TABLE"));
  // The path runs outward from the owner: DEP.FLD_ID leads to FLD, then FLD.OBJ_ID leads to OBJ,
  // which holds OBJ_TABLE.
  QCOMPARE(PathOf(dep[0]->Path), (QList<TFld*>{Fld("DEP", "FLD_ID"), Fld("FLD", "OBJ_ID")}));

  const TTemplFldList& curr = Obj("CURR")->TemplFldList;
  QCOMPARE(curr.Count(), 1);
  QVERIFY(!curr[0]->HasPath());
  QCOMPARE(curr[0]->Fld(), Fld("CURR", "CURR_CAPT"));
  QCOMPARE(curr[0]->Path.Count(), 0);
}

void TestFormTempl::formulaText() {
  struct TCase {
    const char* Name;
    TFormulaTree* Tree;
    const char* Text;
  };
  // A sum or difference that is the first operand of a product or quotient gets brackets. Operands
  // of a named function are parted by semicolons, and a function without operands prints its name
  // alone.
  const TCase cases[] = {
      {"product of a sum", F(ffMul, {F(ffAdd, {K(1), K(2)}), K(3)}), "(1 + 2) * 3"},
      {"quotient of a difference", F(ffDiv, {F(ffDed, {K(1), K(2)}), K(3)}), "(1 - 2) / 3"},
      {"product inside a quotient", F(ffDiv, {K(1), F(ffMul, {K(2), K(3)})}), "1 / 2 * 3"},
      {"sum inside a difference", F(ffDed, {K(1), F(ffAdd, {K(2), K(3)})}), "1 - 2 + 3"},
      {"rate", F(ffRate, {K(1), K(2)}), "Курс(1;2)"},
      {"function without operands", F(ffCurD), "Текущая дата"},
      {"null constant", K(Variant()), ""},
  };
  for (const TCase& c : cases) {
    TFormula formula;
    // The formula owns the tree from here and frees it at the end of the pass, so a case can be
    // used once.
    formula.FormulaTreeRoot.reset(c.Tree);
    QVERIFY2(formula.Text() == QString::fromUtf8(c.Text), qPrintable(formula.Text()));
  }

  TFormula field;
  field.FormulaTreeRoot.reset(new TFormulaTree);
  field.FormulaTreeRoot->SetFldValue(Fld("PROD", "PROD_PRICE"));
  // The path is printed before the field, with ">" between: the caption of the link PROD_ID, then
  // that of PROD_PRICE.
  field.FormulaTreeRoot->Path.Add(Fld("DEALPROD", "PROD_ID"));
  QCOMPARE(field.FormulaTreeRoot->Text(false), QStringLiteral("Продукт>Цена"));

  TFormula wrong;
  // The faulty node is an operand, not the root: the current user function is given an operand,
  // and the error from it must come out of the text of the whole formula.
  wrong.FormulaTreeRoot.reset(F(ffAdd, {K(1), F(ffCurU, {K(2)})}));
  QCOMPARE(ErrorLines([&] { wrong.Text(); }),
           QStringList{"TFormulaTree.Text: Неизвестная функция \"Текущий пользователь\"."});
  // The root's own name is still available, because Text(false) does not go down to the operands.
  QCOMPARE(wrong.FormulaTreeRoot->Text(false), QStringLiteral("Сложение"));
}

void TestFormTempl::formulaAssignIsDeep() {
  const TFormula& price = *Fld("DEALPROD", "DEALPROD_PRICE")->Formula;
  const QString text = price.Text();
  TFormula copy;
  copy.FormulaTreeRoot.reset(K(5));  // replaced
  copy.Assign(price);
  QCOMPARE(copy.Text(), text);
  // From the root Div to its first operand Mul, and from there to the price reference: a leaf two
  // levels down, to show that copying goes all the way.
  const TFormulaTree* src = price.FormulaTreeRoot->FormulaTreeList[0]->FormulaTreeList[0];
  TFormulaTree* dst = copy.FormulaTreeRoot->FormulaTreeList[0]->FormulaTreeList[0];
  QVERIFY(dst != src);
  // The copy is a new node that keeps the stored id and points to the same field.
  QCOMPARE(dst->Id(), src->Id());
  QCOMPARE(dst->FldValue(), src->FldValue());
  QCOMPARE(PathOf(dst->Path), PathOf(src->Path));

  // Changes the copy at two depths, a leaf's path and the root's operand list. The source is the
  // live formula of the field, and sharing either list would damage it.
  dst->Path.Clear();
  copy.FormulaTreeRoot->FormulaTreeList.Delete(1);
  QCOMPARE(price.Text(), text);
  QCOMPARE(price.FormulaTreeRoot->FormulaTreeList.Count(), 2);

  // Assigning a formula without a root has to drop the root held before.
  copy.Assign(*Fld("DEAL", "DEAL_NOTE")->Formula);
  QVERIFY(!copy.FormulaTreeRoot);
}

void TestFormTempl::templAssign() {
  const TTemplFldList& src = Obj("DEP")->TemplFldList;
  TTemplFldList copy;
  // An element already in the list must go: the count after Assign equals that of the source.
  copy.Add(new TObjValue);
  // Set beforehand to see that Assign leaves the flag on.
  copy.Modified = true;
  copy.Assign(src);
  QVERIFY(copy.Modified);
  QCOMPARE(copy.Count(), src.Count());
  for (int i = 0; i < src.Count(); ++i) {
    QVERIFY(copy[i] != src[i]);
    QCOMPARE(copy[i]->Id(), src[i]->Id());
    QCOMPARE(copy[i]->Obj(), src[i]->Obj());
    QCOMPARE(copy[i]->Fld(), src[i]->Fld());
    QCOMPARE(PathOf(copy[i]->Path), PathOf(src[i]->Path));
  }
  // Each copied value has a path of its own, so clearing this one leaves both steps in the source.
  copy[0]->Path.Clear();
  QCOMPARE(src[0]->Path.Count(), 2);
}

void TestFormTempl::valueById() {
  const int dealProd = IntValue(QStringLiteral(
      "select DP.DEALPROD_ID from DEALPROD DP join PROD P on P.PROD_ID = DP.PROD_ID join DEAL D on "
      "D.DEAL_ID = DP.DEAL_ID where P.PROD_CAPT = 'Кабель ВВГнг-LS 3х2,5' and D.DEAL_NUM = '2025-001'"));

  QStringList debug;
  // The hook captures a local list by reference, so it is taken off again before the function
  // ends. The debug flag is on around a single call, which is why exactly one message is expected.
  UiHooks().ShowDebug = [&](const QString& AText) { debug << AText; };
  ShowDebMsg = true;
  const QString text = Obj("DEALPROD")->GetValueById(dealProd);
  ShowDebMsg = false;
  UiHooks().ShowDebug = nullptr;
  QCOMPARE(text, QStringLiteral("Кабель ВВГнг-LS 3х2,5 (сделка №2025-001)"));
  QCOMPARE(debug.size(), 1);
  QVERIFY2(debug[0].startsWith(QStringLiteral("Запрос получения значений шаблона для объекта \"Продукт сделки\"\r\r"
                                              "select\n  T1.PROD_CAPT")),
           qPrintable(debug[0]));

  // Two steps of path: the link of a deal product to its deal.
  const int link = IntValue(QStringLiteral(
      "select D.DEP_ID from DEP D join FLD F on F.FLD_ID = D.FLD_ID join OBJ O on O.OBJ_ID = F.OBJ_ID "
      "where O.OBJ_TABLE = 'DEALPROD' and F.FLD_FIELD = 'DEAL_ID'"));
  QCOMPARE(Obj("DEP")->GetValueById(link), QStringLiteral("DEALPROD.DEAL_ID → DEAL"));

  // No record with the key.
  QCOMPARE(Obj("DEALPROD")->GetValueById(-1), QString());

  // A value holding "%s" fills its own slot only.
  const int prod = IntValue(QStringLiteral("select PROD_ID from PROD where PROD_CAPT = 'Кабель ВВГнг-LS 3х2,5'"));
  // The text put into the first slot must not be scanned again. If it were, the deal number would
  // land in the product name and leave the last "%s" unfilled. The key was read first because the
  // update changes the caption it is found by.
  FDb->Exec({QStringLiteral("update PROD set PROD_CAPT = 'Кабель %s' where PROD_ID = %1").arg(prod)});
  QCOMPARE(Obj("DEALPROD")->GetValueById(dealProd), QStringLiteral("Кабель %s (сделка №2025-001)"));

  // A null value gives the empty text in its slot.
  TObj* p = Obj("PROD");
  TTemplFldList saved;
  // PROD is the live object, so its fields and template text are kept to be put back.
  saved.Assign(p->TemplFldList);
  const QString savedTempl = p->Templ();
  auto art = new TObjValue;
  art->SetObj(p);
  art->SetFld(Fld("PROD", "PROD_ART"));
  p->TemplFldList.Add(art);
  // Two slots for two fields, as a mismatch in number is refused.
  p->SetTempl(QStringLiteral("%s, %s"));
  const int montage = IntValue(QStringLiteral("select PROD_ID from PROD where PROD_ART is null"));
  // The result is held back and compared only after the template is restored: a failing QCOMPARE
  // leaves the function at once and would skip the restoring.
  const QString withNull = p->GetValueById(montage);
  p->TemplFldList.Assign(saved);
  p->SetTempl(savedTempl);
  QCOMPARE(withNull, QStringLiteral("Монтаж электропроводки, "));
}

void TestFormTempl::valueTextReadWithRecord_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<QString>("link");
  // Required and optional links, templates of one field and of several,
  // with paths of one and two steps (a link's template names its field and
  // that field's object), null references among the rows.
  QTest::newRow("deal product's deal") << "DEALPROD" << "DEAL_ID";
  QTest::newRow("deal product's product") << "DEALPROD" << "PROD_ID";
  QTest::newRow("payment's client, optional") << "DEALPAYM" << "CLIENT_ID";
  QTest::newRow("field's total link, template paths") << "FLD" << "DEP_ID_AGR";
  QTest::newRow("view's link, template paths") << "TBL" << "DEP_ID";
}

// The display texts read with the records themselves are the texts the
// object gives for the same keys, row by row; every row stays.
void TestFormTempl::valueTextReadWithRecord() {
  QFETCH(QString, table);
  QFETCH(QString, link);
  TObj* obj = DB->ObjList->GetObjByTable(table);
  TFld* fk = obj->GetFldByField(link);
  QVERIFY(fk->FKObj());
  // An empty text means the template can be used; this is settled before its columns are added to
  // the query.
  QCOMPARE(ValueTemplError(*fk->FKObj()), QString());
  TSQL sql;
  sql.SetObj(obj);
  // The order fixes the columns: the key is 0 and the link is 1, read below as Field(1). The
  // template's columns are added after them, and before the SQL text is taken.
  sql.AddFld(obj->PKFld);
  sql.AddFld(fk);
  const TValueTextCols cols = AddValueTextCols(sql, fk);
  QCOMPARE(int(cols.Columns.size()), fk->FKObj()->TemplFldList.Count());
  auto q = DB->CreateIBSQLS();
  q->SetText(sql.GetSelectSQL());
  QList<std::pair<Variant, QString>> read;
  // The text is built from the current row, so it has to be made inside the loop.
  q->ForEachRow([&] { read.append({q->Field(1), ValueTextOf(cols, *q)}); });
  // Equal to the size of the whole table: a join that dropped records with a null link would show
  // up here.
  QCOMPARE(read.size(), IntValue(QStringLiteral("select count(*) from ") + obj->Table()));
  int nulls = 0;
  for (const auto& [key, text] : read) {
    if (key.IsNull()) {
      ++nulls;
      QCOMPARE(text, QString());
    } else {
      QCOMPARE(text, fk->FKObj()->GetValueById(key.AsInteger()));
      QVERIFY(!text.isEmpty());
    }
  }
  // At least one record must have a link, or the comparison with GetValueById was never made. An
  // empty table fails too, as 0 < 0 is false.
  QVERIFY(nulls < read.size());
}

void TestFormTempl::valueByIdRefusals() {
  TObj* curr = Obj("CURR");
  const QString templ = curr->Templ();
  TTemplFldList saved;
  saved.Assign(curr->TemplFldList);

  // Three slots against the single template field of CURR.
  curr->SetTempl(QStringLiteral("%s %s %s"));
  QCOMPARE(ErrorLines([&] { curr->GetValueById(1); }),
           QStringList{"У объекта \"Валюта\" количество значений \"%s\" в шаблоне не соответствует количеству полей "
                       "шаблона."});
  curr->SetTempl(QString());
  QCOMPARE(ErrorLines([&] { curr->GetValueById(1); }),
           QStringList{"У объекта \"Валюта\" не указан шаблон значения."});
  // The template text is still empty here, yet the error speaks of the fields, so the fields are
  // checked before the text.
  curr->TemplFldList.Clear();
  QCOMPARE(ErrorLines([&] { curr->GetValueById(1); }),
           QStringList{"У объекта \"Валюта\" не указаны поля для шаблона значения."});

  curr->SetTempl(templ);
  curr->TemplFldList.Assign(saved);
  // The same call that was refused three times works again, which shows the template is back as it
  // was.
  QCOMPARE(curr->GetValueById(1), QStringLiteral("Российский рубль"));
}

void TestFormTempl::formulaTreeShapes() {
  TFld* pay = Fld("DEALPROD", "DEALPROD_PAY");
  // Replaces the stored formula of the field by nodes given as left and right bounds of a nested
  // set. Row 0 is the sum at the root; row i after it is the constant i * 10.
  auto store = [&](const QList<QPair<int, int>>& ARows) {
    QStringList s{QStringLiteral("delete from FRMLTREE where FLD_ID = %1").arg(pay->Id())};
    for (int i = 0; i < ARows.size(); ++i)
      s << QStringLiteral(
               "insert into FRMLTREE (FRMLTREE_ID, FLD_ID, FRMLTREE_LFT, FRMLTREE_RGT, FRMLFUNC_ID, FRMLTREE_VALUE, "
               "FRMLTREE_HASPATH) values (gen_id(FRMLTREE_ID, 1), %1, %2, %3, %4, %5, 0)")
               .arg(pay->Id())
               .arg(ARows[i].first)
               .arg(ARows[i].second)
               .arg(i == 0 ? QStringLiteral("(select FRMLFUNC_ID from FRMLFUNC where FRMLFUNC_SID = 'Add')")
                           : QStringLiteral("null"))
               .arg(i == 0 ? QStringLiteral("null") : QString::number(i * 10));
    FDb->Exec(s);
  };

  store({{1, 6}, {2, 3}, {4, 5}});
  // The new rows reach the formula in memory only through this load.
  Obj("DEALPROD")->LoadFormuls();
  QCOMPARE(pay->Formula->Text(), QStringLiteral("10 + 20"));
  QCOMPARE(pay->Formula->FormulaTreeRoot->FormulaTreeList.Count(), 2);

  // Bounds 1 and 8 promise (8 - 1 - 1) / 2 = 3 nodes below the root, but two are stored and 4 and
  // 7 are missing, so the load must refuse the tree.
  store({{1, 8}, {2, 3}, {5, 6}});
  QCOMPARE(ErrorLines([&] { Obj("DEALPROD")->LoadFormuls(); }),
           QStringList{"TObj.LoadFormuls: Нарушение структуры дерева формулы для поля \"Сумма\"."});

  // With no rows only the delete is run, and the load must leave the field without a root.
  store({});
  Obj("DEALPROD")->LoadFormuls();
  QVERIFY(!pay->Formula->FormulaTreeRoot);
  QCOMPARE(pay->Formula->Text(), QString());
}

void TestFormTempl::templateLookupFails() {
  TObj* curr = Obj("CURR");
  const int own = Fld("CURR", "CURR_CAPT")->Id();
  const int other = Fld("PROD", "PROD_CAPT")->Id();
  const QString set = QStringLiteral("update OBJVALUE set FLD_ID = %1 where OBJ_ID = %2");
  // Points the template value of CURR at a field of PROD. The value has no path, so the field is
  // looked for in CURR itself and is not found.
  FDb->Exec({set.arg(other).arg(curr->Id())});
  QCOMPARE(ErrorLines([&] { curr->LoadTempl(); }),
           (QStringList{"Объект \"Валюта\": Загрузка шаблона.",
                        QStringLiteral("TObj.GetFldById: В объекте \"Валюта\" поле с кодом \"%1\" не найдено.").arg(other),
                        QStringLiteral("TFldList.GetFldById: В списке полей поле с кодом \"%1\" не найдено.").arg(other)}));
  // A failed load leaves the list empty rather than half filled.
  QCOMPARE(curr->TemplFldList.Count(), 0);
  // Puts the stored reference right and loads again, so later tests find the template whole.
  FDb->Exec({set.arg(own).arg(curr->Id())});
  curr->LoadTempl();
  QCOMPARE(curr->TemplFldList.Count(), 1);
}

void TestFormTempl::progressOfLastLoadPhase() {
  // Ten objects: the ones the load of the metadata itself needs.
  FDb->Exec({QStringLiteral("delete from OBJ where OBJ_TABLE not in ('OBJ', 'FLD', 'DEP', 'FRMLTREE', 'FRMLTRPT', "
                            "'OBJVALUE', 'OBJVALPT', 'FLDTYPE', 'FKRULE', 'FRMLFUNC')")});
  QList<QPair<int, int>> calls;
  // Captures a local list by reference, so the hook is cleared right after the load.
  DB->ObjList->NotifyPosition = [&](int APosition, int AMax) { calls << qMakePair(APosition, AMax); };
  DB->ObjList->Load();
  DB->ObjList->NotifyPosition = nullptr;
  QCOMPARE(DB->ObjList->Count(), 10);
  QList<int> positions;
  for (const auto& c : calls) {
    QCOMPARE(c.second, 10);
    positions << c.first;
  }
  // Three phases of ten calls share one scale of 10, about a third each: 0 to 3, 3 to 6 and 6 to
  // 9. The position never goes back, and the last call stands at 9, below the maximum.
  QCOMPARE(positions, (QList<int>{0, 0, 1, 1, 1, 2, 2, 2, 3, 3,    // objects and fields
                                  3, 3, 3, 4, 4, 4, 5, 5, 5, 6,    // links
                                  6, 6, 6, 7, 7, 7, 8, 8, 8, 9}));  // formulas and templates
  // Templates are filled once the load is done.
  QCOMPARE(Fld("FLD", "FLD_CAPT")->Obj()->TemplFldList.Count(), 2);
}

// The tests need no windows, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestFormTempl)
#include "tst_formtempl.moc"
