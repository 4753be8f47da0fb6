// The statement a grid shows, without a window: its conditions (parent
// record, group of a tree with the root also showing rows without a group,
// search, order), the rows fetched a batch at a time, and a statement run
// again and put in place of the shown one.
#include <QTest>

#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"
#include "tsql.h"
#include "ttbl.h"
#include "ttblquery.h"
#include "viewsdb.h"

namespace {

TObj* Obj(const QString& ATable) { return DB->ObjList->GetObjByTable(ATable); }

// Every key the query gives, fetched a few rows at a time.
QList<int> Keys(TTblQuery& AQuery) {
  QList<int> keys;
  AQuery.Open();
  while (AQuery.Stage(3) > 0) AQuery.Rows.Publish();
  for (int i = 0; i < AQuery.Rows.Count(); ++i) keys << AQuery.Rows.Value(i, 0).AsInteger();
  return keys;
}

QList<int> Ints(const QString& ASQL) {
  QList<int> r;
  for (const Variant& v : TViewsDb::Column(ASQL)) r << v.AsInteger();
  return r;
}

}  // namespace

class TestTTblQuery : public QObject {
  Q_OBJECT
 private slots:
  void init() { FDb = std::make_unique<TViewsDb>(); }
  void cleanup() { FDb.reset(); }

  void conditionsGiveTheRowsOfSQL_data();
  void conditionsGiveTheRowsOfSQL();
  void freshStatementReplacesTheRows();

 private:
  std::unique_ptr<TViewsDb> FDb;
};

void TestTTblQuery::conditionsGiveTheRowsOfSQL_data() {
  QTest::addColumn<QString>("mode");
  QTest::addColumn<QString>("search");
  QTest::addColumn<QString>("expected");  // the keys, in order
  QTest::newRow("all, by name") << "" << ""
                                << "select PROD_ID from PROD order by PROD_CAPT, PROD_ID";
  QTest::newRow("search") << "" << "кабель"
                          << "select PROD_ID from PROD where PROD_CAPT containing 'кабель' or PROD_ART "
                             "containing 'кабель' or PROD_UNIT containing 'кабель' order by PROD_CAPT, PROD_ID";
  QTest::newRow("a group") << "group" << ""
                           << "select PROD_ID from PROD where PRODGRP_ID = (select max(PRODGRP_ID) from PRODGRP) "
                              "order by PROD_CAPT, PROD_ID";
  QTest::newRow("the root: also no group") << "root" << ""
                                           << "select PROD_ID from PROD where PRODGRP_ID = (select min(PRODGRP_LFT) "
                                              "from PRODGRP) or PRODGRP_ID is null order by PROD_CAPT, PROD_ID";
  QTest::newRow("no group") << "none" << "" << "select PROD_ID from PROD where PRODGRP_ID is null order by PROD_CAPT, PROD_ID";
}

void TestTTblQuery::conditionsGiveTheRowsOfSQL() {
  QFETCH(QString, mode);
  QFETCH(QString, search);
  QFETCH(QString, expected);
  // A product without a group, shown only under the root or "no group".
  FDb->Exec({QStringLiteral("update PROD set PRODGRP_ID = null where PROD_ID = (select min(PROD_ID) from PROD)")});
  TTbl tbl;
  tbl.LoadByUser(Obj(QStringLiteral("PROD")), nullptr, DB->CurrentUserId, true);
  TTblQuery q;
  q.Prepare(tbl);
  QCOMPARE(q.ColumnFld(0)->Field(), QStringLiteral("PROD_CAPT"));
  q.SetSort(0, false);
  q.SetSearchText(search);
  if (!mode.isEmpty()) {
    q.SetParentMode(TTblQuery::TParentMode::TreeGroup);
    q.SetParentFld(Obj(QStringLiteral("PROD"))->GetObjTreeLink()->ChildFld());
    const int root = FDb->IntValue(QStringLiteral("select PRODGRP_ID from PRODGRP where PRODGRP_LFT = "
                                                  "(select min(PRODGRP_LFT) from PRODGRP)"));
    const int last = FDb->IntValue(QStringLiteral("select max(PRODGRP_ID) from PRODGRP"));
    if (mode == QStringLiteral("group")) q.SetTreeGroup(last, false);
    if (mode == QStringLiteral("root")) q.SetTreeGroup(root, true);
    if (mode == QStringLiteral("none")) q.SetTreeGroup(Variant(), false);
    expected.replace(QStringLiteral("(select min(PRODGRP_LFT) from PRODGRP)"), QString::number(root));
  }
  const QList<int> want = Ints(expected);
  QVERIFY(!want.isEmpty());
  QCOMPARE(Keys(q), want);
  QVERIFY(q.Shown());
  QVERIFY(!q.CanFetch());
  q.Close();
  QVERIFY(!q.Shown());
  QCOMPARE(q.Rows.Count(), 0);
}

void TestTTblQuery::freshStatementReplacesTheRows() {
  TTbl tbl;
  tbl.LoadByUser(Obj(QStringLiteral("DEALPROD")), nullptr, DB->CurrentUserId, true);
  TTblQuery q;
  q.Prepare(tbl);
  q.Open();
  q.Stage(5);
  q.Rows.Publish();
  QCOMPARE(q.Rows.Count(), 5);
  // Sorted by the last column, descending: run apart, then put in place.
  q.SetSort(q.ColumnCount() - 1, true);
  TTblQuery::TFresh f = q.Fresh();
  QCOMPARE(q.Rows.Count(), 5);  // the rows shown stay meanwhile
  TTblQuery::Run(f, 4);
  const QString text = f.Query->Text();
  q.Adopt(f);
  QCOMPARE(q.Rows.Count(), 4);
  const int tag = q.ColumnTags().back();
  const QString field = q.SelectSQL->SelFldList.Items(tag)->Fld->Field();
  const QList<int> want =
      Ints(QStringLiteral("select first 6 DEALPROD_ID from DEALPROD order by %1 desc, DEALPROD_ID desc").arg(field));
  for (int i = 0; i < 4; ++i) QCOMPARE(q.Rows.Value(i, 0).AsInteger(), want[i]);
  // The cursor goes on after the first rows.
  QCOMPARE(q.Stage(2), 2);
  q.Rows.Publish();
  QCOMPARE(q.Rows.Value(5, 0).AsInteger(), want[5]);
  // Back to the view's order and again to this one: the prepared statement
  // of the same text is taken again.
  q.SetSort(-1, false);
  TTblQuery::TFresh back = q.Fresh();
  TTblQuery::Run(back, 1);
  q.Adopt(back);
  q.SetSort(q.ColumnCount() - 1, true);
  TTblQuery::TFresh again = q.Fresh();
  QCOMPARE(again.Query->Text(), text);
  q.Drop(again);
}

QTEST_GUILESS_MAIN(TestTTblQuery)
#include "tst_ttblquery.moc"
