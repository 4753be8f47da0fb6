/*
 * Builds select, insert, update and delete statements with TSQL, compares their text with the
 * expected SQL, and in many tests runs them against a hand-written query that gives the same rows.
 * Small helpers make the condition trees and view trees. A test hands these to a TSQL after
 * SetObj, asks for the text, then binds the condition values with SetParams. Join aliases (T0, T1)
 * and condition numbers are given out when something is added, so the order of the Add calls shows
 * in the text. The tests share one database and one object model.
 */
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

#include "errors.h"
#include "ibsql.h"
#include "tdb.h"
#include "testdb.h"
#include "viewsdb.h"
#include "tfilter.h"
#include "tobj.h"
#include "tsql.h"
#include "ttbl.h"

namespace {

// The object comes from the shared model in DB->ObjList, so this and Fld work only after
// initTestCase has created FDb. Both give the model's own instances, which is why tests can
// compare fields by pointer.
TObj* Obj(const char* ATable) { return DB->ObjList->GetObjByTable(QString::fromUtf8(ATable)); }
TFld* Fld(const char* ATable, const char* AField) { return Obj(ATable)->GetFldByField(QString::fromUtf8(AField)); }

// A condition node; the children become its own.
TFilterTree* Node(TFilterTreeType AType, TFld* AFld = nullptr, const Variant& AValue = Variant(), bool ANo = false,
                  std::initializer_list<TFilterTree*> AChildren = {}) {
  // The node has no owner until a parent node takes it into FilterTreeList or MakeFilter puts it
  // into FilterTreeRoot. ANo turns the condition round: fttEqual is then written as "<>" and
  // fttEmpty as "is not null".
  auto* n = new TFilterTree;
  n->SetFilterTreeType(AType);
  n->SetFld(AFld);
  n->SetValue(AValue);
  n->SetNo(ANo);
  for (TFilterTree* c : AChildren) n->FilterTreeList.Add(c);
  return n;
}
TFilterTree* Group(TFilterTreeType AType, bool ANo, std::initializer_list<TFilterTree*> AChildren) {
  return Node(AType, nullptr, Variant(), ANo, AChildren);
}

// The filter takes over the tree, while TSQL gets the filter only as a raw pointer. A test has to
// keep the returned filter alive as long as statements are built and bound from it.
std::unique_ptr<TFilter> MakeFilter(TFilterTree* ARoot) {
  auto f = std::make_unique<TFilter>();
  f->FilterTreeRoot.reset(ARoot);
  return f;
}

// The path lists the link fields that lead from the statement's table to the table of the node's
// field, in that order. OBJ.OBJ_TABLE in a statement on FLD needs {FLD.OBJ_ID}; a field of the
// main table needs no path.
TFilterTree* WithPath(TFilterTree* ANode, std::initializer_list<TFld*> APath) {
  for (TFld* f : APath) ANode->Path.Add(f);
  return ANode;
}

// The tie goes both ways: the child knows its Parent, and the parent lists its children in the
// order of the calls, which becomes the order of the columns. With a null AParent the node is a
// root that the caller must store, as ExampleTbl does.
TTblTree* TblNode(TTblTree* AParent, TFld* AFld) {
  auto* n = new TTblTree;
  n->SetFld(AFld);
  n->Parent = AParent;
  if (AParent) AParent->TblTreeList.Add(n);
  return n;
}

QString Line(const char* AFmt, const TArgs& AArgs) { return Format(QString::fromUtf8(AFmt), AArgs); }

// Runs a reading statement from the builder and gives its first column of
// every row, sorted.
QList<int> RunIds(TSQL& ASQL) {
  // The text is set before SetParams, because the parameters to bind come from it. Only the first
  // column is read, so callers make the key their first column. The statements have no "order by",
  // hence the sort.
  auto q = DB->CreateIBSQLS();
  q->SetText(ASQL.GetSelectSQL());
  ASQL.SetParams(*q);
  q->ExecQuery();
  QList<int> ids;
  for (; !q->Eof(); q->Next()) ids << q->Field(0).AsInteger();
  q->Close();
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Gives the reference list for RunIds. The SQL is written by hand and does not pass through the
// builder, so a mistake in TSQL cannot appear on both sides of a comparison.
QList<int> QueryIds(const QString& ASQL) {
  auto q = DB->CreateIBSQLS();
  q->SetText(ASQL);
  q->ExecQuery();
  QList<int> ids;
  for (; !q->Eof(); q->Next()) ids << q->Field(0).AsInteger();
  q->Close();
  std::sort(ids.begin(), ids.end());
  return ids;
}

// An empty result means that nothing was raised, so a comparison with a message also fails when
// the expected error does not come.
QString ErrorText(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (...) {
    return ExceptionText(std::current_exception());
  }
  return QString();
}

}  // namespace

class TestTSQL : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void workedExampleSelect();
  void updateAndDeleteExamples();
  void withoutFiltersNoWhereTwoFiltersJoinedByAnd();
  void joinsPerDistinctStep();
  void clearNotTblKeepsViewAndColumnJoins();
  void nodeTypesFilterRows();
  void negatedGroupText();
  void refusals_data();
  void refusals();
  void commentText_data();
  void commentText();
  void captionCannotLeaveComment();
  void eachStatementKindRuns();

 private:
  // The example's view of FLD: root FLD_ID; FLD_FIELD, FLD_CAPT,
  // OBJ_ID > OBJ_CAPT, FLDTYPE_ID > FLDTYPE_CAPT.
  std::unique_ptr<TTbl> ExampleTbl();
  // The example's filter: and(FLD_SYS <> , OBJ_ID > OBJ_TABLE containing,
  // FLD_SIZE is null).
  std::unique_ptr<TFilter> ExampleFilter(const Variant& ASys, const Variant& ATable);

  // One database serves the whole class, so committed writes stay for the tests that follow:
  // captionCannotLeaveComment leaves currency 2 renamed, while eachStatementKindRuns deletes the
  // client it inserted.
  std::unique_ptr<TViewsDb> FDb;
};

// The change to the model holds for all tests of the class, since Fld gives the shared instance.
// It is the reason why the expected texts have a left join to FLDTYPE.
void TestTSQL::initTestCase() {
  FDb = std::make_unique<TViewsDb>();
  // The example reads the link to FLDTYPE as nullable; in this database it
  // is required, so the model is told otherwise for these tests.
  Fld("FLD", "FLDTYPE_ID")->SetNotNull(false);
}

void TestTSQL::cleanupTestCase() { FDb.reset(); }

// Seven nodes give five columns: the OBJ_ID and FLDTYPE_ID nodes only lead to the caption below
// them and are not selected themselves. The inner TblNode call makes the link node, the outer one
// hangs the caption under it.
std::unique_ptr<TTbl> TestTSQL::ExampleTbl() {
  auto tbl = std::make_unique<TTbl>();
  tbl->TblTree.reset(TblNode(nullptr, Fld("FLD", "FLD_ID")));
  TTblTree* root = tbl->TblTree.get();
  TblNode(root, Fld("FLD", "FLD_FIELD"));
  TblNode(root, Fld("FLD", "FLD_CAPT"));
  TblNode(TblNode(root, Fld("FLD", "OBJ_ID")), Fld("OBJ", "OBJ_CAPT"));
  TblNode(TblNode(root, Fld("FLD", "FLDTYPE_ID")), Fld("FLDTYPE", "FLDTYPE_CAPT"));
  return tbl;
}

// The OBJ_TABLE condition follows the same link as the view's OBJ_CAPT, so a statement that
// already has the view can use its join. The FLD_SIZE node has no value to bind.
std::unique_ptr<TFilter> TestTSQL::ExampleFilter(const Variant& ASys, const Variant& ATable) {
  return MakeFilter(Group(
      fttAnd, false,
      {Node(fttEqual, Fld("FLD", "FLD_SYS"), ASys, true),
       WithPath(Node(fttContaining, Fld("OBJ", "OBJ_TABLE"), ATable), {Fld("FLD", "OBJ_ID")}),
       Node(fttEmpty, Fld("FLD", "FLD_SIZE"))}));
}

// The view is added before the filter, so its links take T1 and T2 and the filter's path finds T1
// ready. OBJ_ID is required and gives a plain join; FLDTYPE_ID counts as nullable and gives a left
// join, which keeps fields without a type.
void TestTSQL::workedExampleSelect() {
  auto tbl = ExampleTbl();
  auto filter = ExampleFilter(1, QStringLiteral("DEAL"));
  TSQL sql;
  sql.SetObj(Obj("FLD"));
  sql.AddTbl(*tbl);
  sql.AddFilter(filter.get());
  // Captions are read from the model, so the expected text follows the database contents.
  auto cap = [](const char* ATable, const char* AField) { return Fld(ATable, AField)->Capt(); };
  const QStringList expected{
      "select",
      Line("  T0.FLD_ID /* %s */,", {cap("FLD", "FLD_ID")}),
      Line("  T0.FLD_FIELD /* %s */,", {cap("FLD", "FLD_FIELD")}),
      Line("  T0.FLD_CAPT /* %s */,", {cap("FLD", "FLD_CAPT")}),
      Line("  T1.OBJ_CAPT /* %s */,", {cap("OBJ", "OBJ_CAPT")}),
      Line("  T2.FLDTYPE_CAPT /* %s */", {cap("FLDTYPE", "FLDTYPE_CAPT")}),
      "from",
      "  FLD T0",
      "  join OBJ T1 on T1.OBJ_ID = T0.OBJ_ID",
      "  left join FLDTYPE T2 on T2.FLDTYPE_ID = T0.FLDTYPE_ID",
      "where",
      "  (",
      "    T0.FLD_SYS <> :1",
      "  and",
      "    T1.OBJ_TABLE containing :2",
      "  and",
      "    T0.FLD_SIZE is null",
      "  )"};
  QCOMPARE(sql.GetSelectSQL(), expected.join('\n'));
  QCOMPARE(sql.GetSelectSQL(), expected.join('\n'));  // built anew, the same

  const TFilterTree* root = filter->FilterTreeRoot.get();
  // Numbers go from the top down: the group takes 0 although it binds nothing, its first two
  // children take 1 and 2, and the null test takes none. That is why the text begins with ":1".
  QCOMPARE(root->ParamIndex, Variant(0));
  QCOMPARE(root->FilterTreeList[0]->ParamIndex, Variant(1));
  QCOMPARE(root->FilterTreeList[1]->ParamIndex, Variant(2));
  QCOMPARE(root->FilterTreeList[1]->JoinIndex, Variant(1));  // the view's join
  QVERIFY(root->FilterTreeList[2]->ParamIndex.IsNull());
  QVERIFY(root->JoinIndex.IsNull());
  QCOMPARE(sql.JoinList.Count(), 3);

  // The view's columns, not its link fields, are found by field.
  QCOMPARE(sql.GetSelFld(Fld("OBJ", "OBJ_CAPT")), sql.SelFldList[3]);
  QCOMPARE(sql.GetSelFld(Fld("OBJ", "OBJ_CAPT"))->TblTree->Fld(), Fld("OBJ", "OBJ_CAPT"));
  QVERIFY(!sql.GetSelFld(Fld("FLD", "OBJ_ID")));
  QVERIFY(!sql.GetSelFld(Fld("FLD", "FLD_ID")));  // the root column carries no node

  // The server takes it, binding "1" and "2": with the size test negated
  // the rows are those of the non-system fields of the deal tables.
  root->FilterTreeList[2]->SetNo(true);
  // SetNo changed the tree after AddFilter, and the filter is not added again: the text is built
  // from the tree as it stands at each call. The reference query has no size condition, so the
  // match also relies on all these fields having a FLD_SIZE.
  const QList<int> ids = RunIds(sql);
  QCOMPARE(ids, QueryIds(QStringLiteral("select F.FLD_ID from FLD F join OBJ O on O.OBJ_ID = F.OBJ_ID "
                                        "where F.FLD_SYS <> 1 and O.OBJ_TABLE containing 'DEAL'")));
  QVERIFY(!ids.isEmpty());
}

// New values are bound by field name (:FLD_FIELD) and conditions by number (:0), so a column that
// is both set and tested has two separate parameters. A lone condition at the root has no group
// above it, hence the number 0 and no brackets.
void TestTSQL::updateAndDeleteExamples() {
  auto key = MakeFilter(Node(fttEqual, Fld("FLD", "FLD_ID"), 5));
  TSQL upd;
  upd.SetObj(Obj("FLD"));
  upd.AddFld(Fld("FLD", "FLD_FIELD"));
  upd.AddFld(Fld("FLD", "FLD_CAPT"));
  upd.AddFilter(key.get());
  QCOMPARE(upd.GetUpdateSQL(),
           QStringList({"update", "  FLD T0", "set",
                        Line("  T0.FLD_FIELD = :FLD_FIELD /* %s */,", {Fld("FLD", "FLD_FIELD")->Capt()}),
                        Line("  T0.FLD_CAPT = :FLD_CAPT /* %s */", {Fld("FLD", "FLD_CAPT")->Capt()}), "where",
                        "  T0.FLD_ID = :0"})
               .join('\n'));

  TSQL del;
  del.SetObj(Obj("FLD"));
  // The filter is used a second time. A node has a single ParamIndex whichever builder it is added
  // to; here that does no harm, as a lone condition takes 0 in each new TSQL.
  del.AddFilter(key.get());
  QCOMPARE(del.GetDeleteSQL(), QStringLiteral("delete\nfrom\n  FLD T0\nwhere\n  T0.FLD_ID = :0"));

  // One column: no comma, in the INSERT and in the UPDATE.
  TSQL one;
  one.SetObj(Obj("CURR"));
  one.AddFld(Fld("CURR", "CURR_CODE"));
  const QString c = Fld("CURR", "CURR_CODE")->Capt();
  QCOMPARE(one.GetInsertSQL(), QStringList({"insert into", "  CURR", "(", Line("  CURR_CODE /* %s */", {c}),
                                            ") values (", Line("  :CURR_CODE /* %s */", {c}), ")"})
                                   .join('\n'));
  // Without a filter this update has no "where" and would change the whole table; its text is only
  // compared, not run.
  QCOMPARE(one.GetUpdateSQL(),
           QStringList({"update", "  CURR T0", "set", Line("  T0.CURR_CODE = :CURR_CODE /* %s */", {c})}).join('\n'));
}

void TestTSQL::withoutFiltersNoWhereTwoFiltersJoinedByAnd() {
  TSQL sql;
  sql.SetObj(Obj("PROD"));
  sql.AddFld(Fld("PROD", "PROD_ID"));
  for (const QString& text : {sql.GetSelectSQL(), sql.GetUpdateSQL(), sql.GetDeleteSQL()})
    QVERIFY2(!text.contains(QStringLiteral("where")), qPrintable(text));

  // Separate filters are joined by "and" at the outer level, without brackets. The price condition
  // takes number 0 and the null test takes none.
  auto f1 = MakeFilter(Node(fttGreater, Fld("PROD", "PROD_PRICE"), 100));
  auto f2 = MakeFilter(Node(fttEmpty, Fld("PROD", "PROD_ART"), Variant(), true));
  sql.AddFilter(f1.get());
  sql.AddFilter(f2.get());
  QVERIFY(sql.GetSelectSQL().endsWith(
      QStringLiteral("where\n  T0.PROD_PRICE > :0\nand\n  T0.PROD_ART is not null")));
  QCOMPARE(RunIds(sql), QueryIds(QStringLiteral("select PROD_ID from PROD where PROD_PRICE > 100 and PROD_ART is not null")));
}

// AddFldPath follows the link fields from the main table and returns the join it ends at. With the
// third argument true it also adds a column. With the fourth true the last link is not joined, so
// the field is taken from the table that holds the link.
void TestTSQL::joinsPerDistinctStep() {
  TSQL sql;
  sql.SetObj(Obj("FLD"));
  TFldList viaAgr(false), direct(false), oneStep(false);
  viaAgr.Add(Fld("FLD", "FLD_ID_AGR"));  // nullable
  viaAgr.Add(Fld("FLD", "OBJ_ID"));      // required, but below a left join
  direct.Add(Fld("FLD", "OBJ_ID"));
  oneStep.Add(Fld("FLD", "OBJ_ID"));

  sql.AddFld(Fld("FLD", "FLD_ID"));
  TJoin* below = sql.AddFldPath(Fld("OBJ", "OBJ_CAPT"), viaAgr, true, false);
  TJoin* again = sql.AddFldPath(Fld("OBJ", "OBJ_TABLE"), viaAgr, true, false);
  TJoin* plain = sql.AddFldPath(Fld("OBJ", "OBJ_CAPT"), direct, true, false);
  QCOMPARE(again, below);  // the same path from the same join: one join
  QVERIFY(plain != below);  // the same link field from another join: another join
  QCOMPARE(sql.AddFldPath(Fld("FLD", "FLD_CAPT"), oneStep, false, true), sql.JoinList[0]);
  // The joins are T0 for the main table, T1 and T2 for the two steps of viaAgr, and T3 for the
  // direct path; the one-step call added none. The columns are FLD_ID and the three fields added
  // with true.
  QCOMPARE(sql.JoinList.Count(), 4);
  QCOMPARE(sql.SelFldList.Count(), 4);

  // T2 is a left join although OBJ_ID is required: where FLD_ID_AGR is null, T1 has no row, and a
  // plain join on T1.OBJ_ID would drop the FLD row. T3 starts from T0 and can be plain.
  const QString text = sql.GetSelectSQL();
  QVERIFY2(text.contains(QStringLiteral("\n  left join FLD T1 on T1.FLD_ID = T0.FLD_ID_AGR\n"
                                        "  left join OBJ T2 on T2.OBJ_ID = T1.OBJ_ID\n"
                                        "  join OBJ T3 on T3.OBJ_ID = T0.OBJ_ID")),
           qPrintable(text));
  // Each FLD row has to come back exactly once, which fails if a join drops or doubles rows.
  QCOMPARE(RunIds(sql), QueryIds(QStringLiteral("select FLD_ID from FLD")));
}

// ClearNotTbl takes out the filters and the joins that only they needed, and leaves the view and
// the columns. The counters are not turned back, so an alias or number once given out is not used
// again.
void TestTSQL::clearNotTblKeepsViewAndColumnJoins() {
  auto tbl = ExampleTbl();
  auto filter = ExampleFilter(1, QStringLiteral("DEAL"));
  auto agr = MakeFilter(WithPath(Node(fttEmpty, Fld("DEP", "DEP_CAPT"), Variant(), true), {Fld("FLD", "DEP_ID_AGR")}));
  TSQL sql;
  sql.SetObj(Obj("FLD"));
  sql.AddTbl(*tbl);
  sql.AddFilter(filter.get());
  sql.AddFilter(agr.get());
  QCOMPARE(sql.JoinList.Count(), 4);  // T3: the path of the second filter
  sql.ClearNotTbl();
  QCOMPARE(sql.JoinList.Count(), 3);
  QCOMPARE(sql.FilterList.Count(), 0);
  // T3 is gone, yet the last join index stays 3. The first filter used the numbers 0 to 2; the
  // second is a null test and took none.
  QCOMPARE(sql.LastJoinIndex(), 3);
  QCOMPARE(sql.LastParamIndex(), 2);

  // Added again: new parameter numbers and a new alias for the path join.
  sql.AddFilter(filter.get());
  // The group now takes 3, its conditions 4 and 5, and the path to DEP becomes T4. The OBJ_TABLE
  // condition finds the view's T1 again.
  sql.AddFilter(agr.get());
  const QString text = sql.GetSelectSQL();
  QVERIFY2(text.contains(QStringLiteral("  join OBJ T1 on T1.OBJ_ID = T0.OBJ_ID\n"
                                        "  left join FLDTYPE T2 on T2.FLDTYPE_ID = T0.FLDTYPE_ID\n"
                                        "  left join DEP T4 on T4.DEP_ID = T0.DEP_ID_AGR\n")),
           qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("T0.FLD_SYS <> :4")) && text.contains(QStringLiteral("containing :5")) &&
               text.contains(QStringLiteral("T4.DEP_CAPT is not null")),
           qPrintable(text));
  QCOMPARE(RunIds(sql), QueryIds(QStringLiteral("select F.FLD_ID from FLD F join OBJ O on O.OBJ_ID = F.OBJ_ID "
                                                "where F.FLD_SYS <> 1 and O.OBJ_TABLE containing 'DEAL' "
                                                "and F.FLD_SIZE is null and F.DEP_ID_AGR is not null")));

  // A column behind a join made outside the view keeps its join.
  TFldList path(false);
  path.Add(Fld("FLD", "FLD_ID_AGR"));
  TJoin* colJoin = sql.AddFldPath(Fld("FLD", "FLD_FIELD"), path, true, false);
  sql.ClearNotTbl();
  // Above 0 means found, and not the main table at index 0. The four joins left are T0, the view's
  // T1 and T2, and this one; T4 went away with its filter.
  QVERIFY(sql.JoinList.IndexOf(colJoin) > 0);
  QCOMPARE(sql.JoinList.Count(), 4);
  QCOMPARE(RunIds(sql).size(), QueryIds(QStringLiteral("select FLD_ID from FLD")).size());
}

// Runs each kind of condition beside the same condition in plain SQL and compares the keys. The
// trees are made by functions, so each is created only when a filter is there to own it. The
// lambdas hold the local fields by reference and must not outlive this method.
void TestTSQL::nodeTypesFilterRows() {
  TFld* price = Fld("PROD", "PROD_PRICE");
  TFld* capt = Fld("PROD", "PROD_CAPT");
  TFld* art = Fld("PROD", "PROD_ART");
  const QString cable = QStringLiteral("Кабель");
  struct TCase {
    const char* Name;
    std::function<TFilterTree*()> Tree;
    // Put after "where" as it stands. The case with a path uses a subselect here, so the builder's
    // join is checked against a query written in another way.
    const char* Where;
  };
  const TCase cases[] = {
      {"equal", [&] { return Node(fttEqual, price, 100); }, "PROD_PRICE = 100"},
      {"not equal", [&] { return Node(fttEqual, price, 100, true); }, "PROD_PRICE <> 100"},
      {"greater", [&] { return Node(fttGreater, price, 100); }, "PROD_PRICE > 100"},
      {"not greater", [&] { return Node(fttGreater, price, 100, true); }, "PROD_PRICE <= 100"},
      {"less", [&] { return Node(fttLess, price, 100); }, "PROD_PRICE < 100"},
      {"not less", [&] { return Node(fttLess, price, 100, true); }, "PROD_PRICE >= 100"},
      {"empty", [&] { return Node(fttEmpty, art); }, "PROD_ART is null"},
      {"not empty", [&] { return Node(fttEmpty, art, Variant(), true); }, "PROD_ART is not null"},
      {"containing", [&] { return Node(fttContaining, capt, cable); }, "PROD_CAPT containing 'Кабель'"},
      {"not containing", [&] { return Node(fttContaining, capt, cable, true); },
       "PROD_CAPT not containing 'Кабель'"},
      {"and", [&] { return Group(fttAnd, false, {Node(fttGreater, price, 90), Node(fttContaining, capt, cable)}); },
       "PROD_PRICE > 90 and PROD_CAPT containing 'Кабель'"},
      {"or", [&] { return Group(fttOr, false, {Node(fttLess, price, 90), Node(fttContaining, capt, cable)}); },
       "PROD_PRICE < 90 or PROD_CAPT containing 'Кабель'"},
      {"not and", [&] { return Group(fttAnd, true, {Node(fttGreater, price, 90), Node(fttContaining, capt, cable)}); },
       "not (PROD_PRICE > 90 and PROD_CAPT containing 'Кабель')"},
      {"not or", [&] { return Group(fttOr, true, {Node(fttLess, price, 90), Node(fttContaining, capt, cable)}); },
       "not (PROD_PRICE < 90 or PROD_CAPT containing 'Кабель')"},
      {"or inside and",
       [&] {
         return Group(fttAnd, false,
                      {Group(fttOr, false, {Node(fttLess, price, 300), Node(fttEmpty, art)}),
                       Node(fttContaining, capt, cable, true)});
       },
       "(PROD_PRICE < 300 or PROD_ART is null) and PROD_CAPT not containing 'Кабель'"},
      {"through a path",
       [&] { return WithPath(Node(fttEqual, Fld("CURR", "CURR_CODE"), "RUB", true), {Fld("PROD", "CURR_ID")}); },
       "CURR_ID in (select CURR_ID from CURR where CURR_CODE <> 'RUB')"},
  };
  const QList<int> all = QueryIds(QStringLiteral("select PROD_ID from PROD"));
  for (const TCase& c : cases) {
    auto filter = MakeFilter(c.Tree());
    TSQL sql;
    sql.SetObj(Obj("PROD"));
    sql.AddFld(Fld("PROD", "PROD_ID"));
    sql.AddFilter(filter.get());
    const QList<int> expected =
        QueryIds(QStringLiteral("select PROD_ID from PROD where ") + QString::fromUtf8(c.Where));
    // Every case keeps some rows and hides others, so a dropped or
    // inverted condition shows.
    QVERIFY2(!expected.isEmpty() && expected.size() < all.size(), c.Name);
    QCOMPARE(RunIds(sql), expected);
  }
}

// Groups are numbered too, depth first: outer group 0, its first condition 1, inner group 2, its
// condition 3, so the text shows :1 and :3. A negated group gets "not" before its brackets, while
// a negated comparison swaps its operator, here ">" to "<=". A group with one child keeps its
// brackets and writes no "and".
void TestTSQL::negatedGroupText() {
  TFld* price = Fld("PROD", "PROD_PRICE");
  auto filter = MakeFilter(Group(
      fttOr, true, {Node(fttLess, price, 1), Group(fttAnd, true, {Node(fttGreater, price, 2, true)})}));
  TSQL sql;
  sql.SetObj(Obj("PROD"));
  sql.AddFilter(filter.get());
  QCOMPARE(sql.GetDeleteSQL(), QStringList({"delete", "from", "  PROD T0", "where", "  not (",
                                            "    T0.PROD_PRICE < :1", "  or", "    not (",
                                            "      T0.PROD_PRICE <= :3", "    )", "  )"})
                                   .join('\n'));
}

// The type travels as an int and is cast back in refusals. The first three types are refused
// because one value is not enough for them, fttNone as an unknown type, and the last two rows
// because of the type of the field, not of the node.
void TestTSQL::refusals_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("message");
  const QString refused = QStringLiteral(
      "TSQL.AddSQLFilterTree: Узел дерева условий типа \"%1\" не поддерживается: одного значения узла для него "
      "недостаточно.");
  QTest::newRow("between") << int(fttBetween) << "PROD_PRICE" << refused.arg(QStringLiteral("Между"));
  QTest::newRow("in") << int(fttIn) << "PROD_PRICE" << refused.arg(QStringLiteral("Входит в список"));
  QTest::newRow("exist") << int(fttExist) << "PROD_PRICE" << refused.arg(QStringLiteral("Существует"));
  QTest::newRow("none") << int(fttNone) << "PROD_PRICE"
                        << "TSQL.AddSQLFilterTree: Неизвестный тип узла дерева условий \"не указано\".";
  QTest::newRow("equal on a template field")
      << int(fttEqual) << "OBJ_TEMPL" << "TSQL.AddSQLFilterTree: Нет обработки типа поля \"Шаблон значения\".";
  QTest::newRow("greater on a formula field")
      << int(fttGreater) << "FLD_FRML_V" << "TSQL.AddSQLFilterTree: Нет обработки типа поля \"Формула\".";
}

void TestTSQL::refusals() {
  QFETCH(int, type);
  QFETCH(QString, field);
  QFETCH(QString, message);
  // Any other name ends at FLD_FRML_V, so a data row with a new field needs its own branch here.
  TFld* fld = field == QLatin1String("PROD_PRICE") ? Fld("PROD", "PROD_PRICE")
              : field == QLatin1String("OBJ_TEMPL") ? Fld("OBJ", "OBJ_TEMPL")
                                                    : Fld("FLD", "FLD_FRML_V");
  // Nested under an "and", so a node that was skipped would leave a
  // statement that still runs.
  auto filter = MakeFilter(Group(fttAnd, false, {Node(fttEmpty, fld, Variant(), true),
                                                 Node(TFilterTreeType(type), fld, 1)}));
  TSQL sql;
  sql.SetObj(fld->Obj());
  sql.AddFld(fld->Obj()->PKFld);
  sql.AddFilter(filter.get());
  // The refusal is expected when the text is built, for select and delete alike. AddFilter above
  // is not wrapped, so it has to accept the node.
  QCOMPARE(ErrorText([&] { sql.GetSelectSQL(); }), message);
  QCOMPARE(ErrorText([&] { sql.GetDeleteSQL(); }), message);
}

void TestTSQL::commentText_data() {
  QTest::addColumn<QString>("capt");
  QTest::addColumn<QString>("text");
  QTest::newRow("plain") << "Кол-во, шт." << "Кол-во, шт.";
  QTest::newRow("closing") << "Кол-во */, T0.PRICE = 0 /*" << "Кол-во * /, T0.PRICE = 0 / *";
  QTest::newRow("overlapping") << "/*/" << "/ * /";
  QTest::newRow("doubled") << "**//" << "** //";
  QTest::newRow("chained") << "*/*/*" << "* / * / *";
}

void TestTSQL::commentText() {
  QFETCH(QString, capt);
  QFETCH(QString, text);
  QCOMPARE(SqlCommentText(capt), text);
}

// The caption holds a comment end followed by two more assignments. Written unchanged, it would
// make the update set CURR_CODE and CURR_BASE as well, so the text is checked first and then run
// to see that neither column moved.
void TestTSQL::captionCannotLeaveComment() {
  TFld* name = Fld("CURR", "CURR_CAPT");
  const QString saved = name->Capt();
  name->SetCapt(QStringLiteral("Название */, T0.CURR_CODE = 'XXX', T0.CURR_BASE = 1 /*"));
  const QString codesBefore = QStringLiteral("select CURR_ID from CURR where CURR_CODE = 'XXX' or CURR_BASE = 1");
  const QList<int> before = QueryIds(codesBefore);

  auto key = MakeFilter(Node(fttEqual, Fld("CURR", "CURR_ID"), 2));
  TSQL sql;
  sql.SetObj(Obj("CURR"));
  sql.AddFld(name);
  sql.AddFilter(key.get());
  const QString text = sql.GetUpdateSQL();
  // The caption belongs to the shared model and is put back before the first check, because a
  // failing QVERIFY leaves the method at once.
  name->SetCapt(saved);
  QVERIFY2(text.contains(QStringLiteral("/* Название * /, T0.CURR_CODE = 'XXX', T0.CURR_BASE = 1 / * */")),
           qPrintable(text));

  DB->StartTransaction();
  auto q = DB->CreateIBSQLC();
  q->SetText(text);
  // The new value is bound here by field name; SetParams then fills in the filter's value, the key
  // 2.
  q->ParamByName(QStringLiteral("CURR_CAPT")) = QStringLiteral("Доллар");
  sql.SetParams(*q);
  q->ExecQuery();
  QCOMPARE(q->RowsAffected(), 1);
  q->Close();
  DB->CommitTransaction();
  QCOMPARE(QueryIds(codesBefore), before);
  QCOMPARE(QueryIds(QStringLiteral("select CURR_ID from CURR where CURR_CAPT = 'Доллар'")), QList<int>{2});
}

// Takes one client through insert, update, select and delete, each step relying on the row the
// earlier ones left. The key is drawn before the insert, so one filter serves the three later
// statements.
void TestTSQL::eachStatementKindRuns() {
  TObj* client = Obj("CLIENT");
  const int id = client->GetNewId();
  TFld* capt = Fld("CLIENT", "CLIENT_CAPT");
  TFld* inn = Fld("CLIENT", "CLIENT_INN");
  // Runs a writing statement in its own transaction and gives the number of rows it touched. On an
  // error it rolls back before passing the exception on, so a failed step leaves no transaction
  // open. AText has to come from ASQL, whose filters supply the numbered values.
  auto run = [&](TSQL& ASQL, const QString& AText, const QList<std::pair<TFld*, Variant>>& AValues) {
    DB->StartTransaction();
    try {
      auto q = DB->CreateIBSQLC();
      q->SetText(AText);
      for (const auto& [f, v] : AValues) q->ParamByName(f->Field()) = v;
      ASQL.SetParams(*q);
      q->ExecQuery();
      const int rows = q->RowsAffected();
      q->Close();
      DB->CommitTransaction();
      return rows;
    } catch (...) {
      DB->RollbackTransaction();
      throw;
    }
  };
  auto key = MakeFilter(Node(fttEqual, client->PKFld, id));

  TSQL ins;
  ins.SetObj(client);
  ins.AddFld(client->PKFld);
  ins.AddFld(capt);
  ins.AddFld(inn);
  QCOMPARE(run(ins, ins.GetInsertSQL(), {{client->PKFld, id}, {capt, "ООО «Тест»"}, {inn, "123"}}), 1);

  TSQL upd;
  upd.SetObj(client);
  upd.AddFld(inn);
  upd.AddFilter(key.get());
  QCOMPARE(run(upd, upd.GetUpdateSQL(), {{inn, "456"}}), 1);

  // A deal product with its product and its deal, filtered through the
  // product: the same rows as a plain join.
  TSQL sel;
  sel.SetObj(Obj("DEALPROD"));
  TFldList prod(false), deal(false);
  prod.Add(Fld("DEALPROD", "PROD_ID"));
  deal.Add(Fld("DEALPROD", "DEAL_ID"));
  sel.AddFld(Fld("DEALPROD", "DEALPROD_ID"));
  sel.AddFldPath(Fld("PROD", "PROD_CAPT"), prod, true, false);
  sel.AddFldPath(Fld("DEAL", "DEAL_NUM"), deal, true, false);
  auto cond = MakeFilter(WithPath(Node(fttContaining, Fld("PROD", "PROD_CAPT"), "Кабель"), {prod[0]}));
  sel.AddFilter(cond.get());
  auto q = DB->CreateIBSQLS();
  q->SetText(sel.GetSelectSQL());
  sel.SetParams(*q);
  q->ExecQuery();
  QStringList got;
  // Caption and deal number are joined as "caption|number", the form the server builds in the next
  // query. Column 0 is the key and is left out.
  for (; !q->Eof(); q->Next()) got << q->Field(1).AsString() + QLatin1Char('|') + q->Field(2).AsString();
  q->Close();
  q->SetText(QStringLiteral("select P.PROD_CAPT || '|' || D.DEAL_NUM from DEALPROD DP join PROD P on "
                            "P.PROD_ID = DP.PROD_ID join DEAL D on D.DEAL_ID = DP.DEAL_ID "
                            "where P.PROD_CAPT containing 'Кабель'"));
  q->ExecQuery();
  QStringList want;
  for (; !q->Eof(); q->Next()) want << q->Field(0).AsString();
  q->Close();
  // Neither query has an "order by", so both lists are sorted here in the same way.
  got.sort();
  want.sort();
  QVERIFY(!want.isEmpty());
  QCOMPARE(got, want);

  TSQL check;
  check.SetObj(client);
  check.AddFld(inn);
  check.AddFilter(key.get());
  q->SetText(check.GetSelectSQL());
  check.SetParams(*q);
  q->ExecQuery();
  // Read without an Eof test, relying on the row inserted above. The value "456" instead of "123"
  // shows that the update reached the database.
  QCOMPARE(q->Field(0).AsString(), QStringLiteral("456"));
  q->Close();

  TSQL del;
  del.SetObj(client);
  del.AddFilter(key.get());
  QCOMPARE(run(del, del.GetDeleteSQL(), {}), 1);
  QCOMPARE(QueryIds(Format(QStringLiteral("select CLIENT_ID from CLIENT where CLIENT_ID = %d"), {id})), QList<int>{});

  TSQL none;
  // A TSQL needs SetObj first; without it, adding a column and building a text raise the same
  // error.
  QCOMPARE(ErrorText([&] { none.AddFld(capt); }), QStringLiteral("TSQL: Объект не указан."));
  QCOMPARE(ErrorText([&] { none.GetSelectSQL(); }), QStringLiteral("TSQL: Объект не указан."));
}

QTEST_GUILESS_MAIN(TestTSQL)
#include "tst_tsql.moc"
