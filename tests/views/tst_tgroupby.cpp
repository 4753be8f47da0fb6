// A grid's rows grouped by the engine: the group lines (count and sums of
// the columns marked "Суммировать в итогах") against SQL written by hand,
// for text, link, date by month and year and two levels, under a search and
// a group tree; "(пусто)"; the order by count; the model a screen at a
// time under QAbstractItemModelTester; the figures of a chart.
#include <QAbstractItemModelTester>
#include <QTest>

#include <map>

#include "tchartdata.h"
#include "tfld.h"
#include "tgroupby.h"
#include "tgroupmodel.h"
#include "tobj.h"
#include "tobjlink.h"
#include "ttbl.h"
#include "ttblquery.h"
#include "viewsdb.h"

namespace {

// Gives the object's description held by DB; the callers use the result unchecked, so the table
// must be known there.
TObj* Obj(const QString& ATable) { return DB->ObjList->GetObjByTable(ATable); }

// A view's statement as a grid shows it.
struct TView {
  // Declared before Query and so destroyed after it, as Query is prepared from it.
  TTbl Tbl;
  TTblQuery Query;
  // Prepares the statement but does not open it: a search text or a tree group has to be set
  // first, and the test then calls Open itself.
  explicit TView(const QString& ATable) {
    Tbl.LoadByUser(Obj(ATable), nullptr, DB->CurrentUserId, true);
    Query.Prepare(Tbl);
  }
  // Gives the index of the first column showing the field. A missing field ends the whole run
  // through qFatal, which never returns, so no caller has to handle a bad index.
  int Column(const QString& AField) const {
    for (int c = 0; c < Query.ColumnCount(); ++c)
      if (Query.ColumnFld(c)->Field() == AField) return c;
    qFatal("no column %s", qPrintable(AField));
  }
};

// Every group line of the last level, read through the model as a view
// would (fetchMore until nothing is left): "key|key" → "count:sum;sum".
std::map<QString, QString> Leaves(TGroupModel& AModel, int ASums, const QModelIndex& AParent = QModelIndex()) {
  // Goes down recursively and records a group only if its children are not groups themselves. The
  // map sorts by key, so the order of the lines in the model plays no part in the comparison.
  std::map<QString, QString> r;
  while (AModel.canFetchMore(AParent)) AModel.fetchMore(AParent);
  for (int i = 0; i < AModel.rowCount(AParent); ++i) {
    const QModelIndex g = AModel.index(i, 0, AParent);
    // A row that is no group is a record, so there are no group lines to collect at this level.
    if (!AModel.IsGroup(g)) break;
    // One fetch is enough to see what kind of children the group has; if they are groups, the
    // recursive call fetches the rest.
    AModel.fetchMore(g);
    if (AModel.rowCount(g) > 0 && AModel.IsGroup(AModel.index(0, 0, g))) {
      // merge keeps an entry that is already there, but the keys include those of the upper
      // levels, so equal texts under different parents do not clash.
      r.merge(Leaves(AModel, ASums, g));
      continue;
    }
    QStringList keys, sums;
    // A null key is written as "-", here and in Expected, to keep it apart from an empty text.
    for (const Variant& k : AModel.Keys(g)) keys << (k.IsNull() ? QStringLiteral("-") : k.AsString());
    for (int s = 0; s < ASums; ++s) sums << CurrToStr(AModel.Sum(g, s));
    // With no summed columns the text ends at the colon: a group of five rows gives "5:".
    r[keys.join(QLatin1Char('|'))] = QStringLiteral("%1:%2").arg(AModel.GroupCount(g)).arg(sums.join(QLatin1Char(';')));
  }
  return r;
}

// The same from SQL: the keys, the count, the sums.
std::map<QString, QString> Expected(const QString& ASQL, int AKeys, int ASums) {
  std::map<QString, QString> r;
  auto q = DB->CreateIBSQLS();
  q->SetText(ASQL);
  // The statement must select the keys, then the count, then the sums. With two keys and two sums,
  // the count is field 2 and the sums are fields 3 and 4.
  q->ForEachRow([&] {
    QStringList keys, sums;
    for (int i = 0; i < AKeys; ++i) keys << (q->Field(i).IsNull() ? QStringLiteral("-") : q->Field(i).AsString());
    for (int i = 0; i < ASums; ++i) sums << CurrToStr(q->Field(AKeys + 1 + i).AsCurrency());
    r[keys.join(QLatin1Char('|'))] = QStringLiteral("%1:%2").arg(q->Field(AKeys).AsInt64()).arg(sums.join(QLatin1Char(';')));
  });
  return r;
}

// Left joins keep the deals that have no client, currency or user, so the counts cover them too.
// The text begins and ends with a space because it is pasted between other pieces.
const char* const DealFrom =
    " from DEAL d left join CLIENT c on c.CLIENT_ID = d.CLIENT_ID left join CURR r on r.CURR_ID = d.CURR_ID "
    "left join USR u on u.USR_ID = d.USR_ID ";
// Turns year and month into one number, March 2024 into 202403, which is the form of key expected
// from a group by month.
const char* const Month = "extract(year from d.DEAL_DATE) * 100 + extract(month from d.DEAL_DATE)";

}  // namespace

class TestTGroupBy : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { FDb = std::make_unique<TViewsDb>(); }
  void cleanupTestCase() { FDb.reset(); }

  // Slots run in the order declared here, on one database that nothing restores in between. This
  // test must come before emptyValuesAndOrderByCount, which sets each DEAL_NOTE to null: the
  // "text" row would then find a single group and fail its check for more than one.
  void subtotalsAreTheSumsOfSQL_data();
  void subtotalsAreTheSumsOfSQL();
  void additiveColumnsAndBadLevels();
  void emptyValuesAndOrderByCount();
  void aScreenAtATimeUnderTheTester();
  void chartFigures();

 private:
  std::unique_ptr<TViewsDb> FDb;
};

void TestTGroupBy::subtotalsAreTheSumsOfSQL_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<QStringList>("levels");  // "FIELD" or "FIELD/period"
  // Normally the search text; the word "tree" makes the test show one tree group instead.
  QTest::addColumn<QString>("search");
  QTest::addColumn<QString>("sql");
  // How many columns the engine should add up, and so how many sums the statement must select
  // after the count.
  QTest::addColumn<int>("sums");
  const QString from = QString::fromLatin1(DealFrom);
  const QString month = QString::fromLatin1(Month);
  QTest::newRow("link by its text") << "DEAL" << QStringList{"CLIENT_CAPT"} << ""
                                    << "select c.CLIENT_CAPT, count(*), sum(d.DEAL_SUM), sum(d.DEAL_PAID)" + from +
                                           "group by 1" << 2;
  QTest::newRow("text") << "DEAL" << QStringList{"DEAL_NOTE"} << ""
                        << "select d.DEAL_NOTE, count(*), sum(d.DEAL_SUM), sum(d.DEAL_PAID)" + from + "group by 1" << 2;
  // The number after the slash is cast to TGroupPeriod, so it has to agree with the SQL: 2 goes
  // with year and month, 4 with the year alone.
  QTest::newRow("date by month") << "DEAL" << QStringList{"DEAL_DATE/2"} << ""
                                 << "select " + month + ", count(*), sum(d.DEAL_SUM), sum(d.DEAL_PAID)" + from +
                                        "group by 1" << 2;
  QTest::newRow("date by year") << "DEAL" << QStringList{"DEAL_DATE/4"} << ""
                                << "select extract(year from d.DEAL_DATE), count(*), sum(d.DEAL_SUM), sum(d.DEAL_PAID)" +
                                       from + "group by 1" << 2;
  QTest::newRow("client, then month") << "DEAL" << QStringList{"CLIENT_CAPT", "DEAL_DATE/2"} << ""
                                      << "select c.CLIENT_CAPT, " + month +
                                             ", count(*), sum(d.DEAL_SUM), sum(d.DEAL_PAID)" + from + "group by 1, 2"
                                      << 2;
  // The condition names the fields the search is expected to look in: deal number, client,
  // currency code, user name and note. In Firebird, containing ignores case.
  QTest::newRow("month under a search")
      << "DEAL" << QStringList{"DEAL_DATE/2"} << "ООО"
      << "select " + month + ", count(*), sum(d.DEAL_SUM), sum(d.DEAL_PAID)" + from +
             "where d.DEAL_NUM containing 'ООО' or c.CLIENT_CAPT containing 'ООО' or r.CURR_CODE containing 'ООО' or "
             "u.USR_NAME containing 'ООО' or d.DEAL_NOTE containing 'ООО' group by 1" << 2;
  QTest::newRow("deal products by product")
      << "DEALPROD" << QStringList{"PROD_CAPT"} << ""
      << "select p.PROD_CAPT, count(*), sum(x.DEALPROD_SHIP), sum(x.DEALPROD_PAY), sum(x.DEALPROD_PAID), "
         "sum(x.DEALPROD_SHPD) from DEALPROD x join PROD p on p.PROD_ID = x.PROD_ID group by 1" << 4;
  // No column is summed here, so the counts alone are compared. The statement picks the group with
  // the highest key, just as the test does for the view.
  QTest::newRow("products of a tree group by currency")
      << "PROD" << QStringList{"CURR_CODE"} << "tree"
      << "select r.CURR_CODE, count(*) from PROD p left join CURR r on r.CURR_ID = p.CURR_ID where p.PRODGRP_ID = "
         "(select max(PRODGRP_ID) from PRODGRP) group by 1" << 0;
}

void TestTGroupBy::subtotalsAreTheSumsOfSQL() {
  QFETCH(QString, table);
  QFETCH(QStringList, levels);
  QFETCH(QString, search);
  QFETCH(QString, sql);
  QFETCH(int, sums);
  TView v(table);
  // The mode, the link field and the group are set before Open, so that the groups are counted
  // within the tree group and not over the whole table.
  if (search == QStringLiteral("tree")) {
    v.Query.SetParentMode(TTblQuery::TParentMode::TreeGroup);
    v.Query.SetParentFld(Obj(table)->GetObjTreeLink()->ChildFld());
    v.Query.SetTreeGroup(FDb->IntValue(QStringLiteral("select max(PRODGRP_ID) from PRODGRP")), false);
  } else {
    v.Query.SetSearchText(search);
  }
  v.Query.Open();
  TGroupBy g(v.Query);
  std::vector<TGroupLevel> l;
  for (const QString& s : levels) {
    // "DEAL_DATE/2" gives the column of DEAL_DATE with period 2; a name without a slash gives
    // gpNone.
    const QStringList p = s.split(QLatin1Char('/'));
    l.push_back({v.Column(p[0]), p.size() > 1 ? TGroupPeriod(p[1].toInt()) : gpNone});
  }
  g.SetLevels(l);
  QCOMPARE(int(g.Sums().Columns.size()), sums);
  TGroupModel m(g);
  m.FetchBatch = 7;  // several screens
  const auto expected = Expected(sql, int(levels.size()), sums);
  // A single group would prove little about grouping, so more than one is required, except in the
  // tree group, whose products may share one currency.
  QVERIFY(expected.size() > 1 || search == QStringLiteral("tree"));
  QVERIFY(!expected.empty());
  const auto got = Leaves(m, sums);
  // Prints the lines before the checks below, because a failed comparison of maps does not show
  // their contents. A key found only in the SQL result is not printed and shows up as a difference
  // in size.
  if (got != expected) {
    for (const auto& [k, s] : got) qDebug() << "got" << k << s << "expected" << (expected.count(k) ? expected.at(k) : QString());
  }
  QCOMPARE(got.size(), expected.size());
  QVERIFY(got == expected);
}

void TestTGroupBy::additiveColumnsAndBadLevels() {
  TView v(QStringLiteral("DEALPROD"));
  v.Query.Open();
  TGroupBy g(v.Query);
  g.SetLevels({{v.Column(QStringLiteral("PROD_CAPT")), gpNone}});
  QStringList summed;
  for (const auto& c : g.Sums().Columns) summed << c.Fld->Field();
  // The price is not added up; amounts and quantities are.
  QCOMPARE(summed.join(QLatin1Char(',')),
           QStringLiteral("DEALPROD_SHIP,DEALPROD_PAY,DEALPROD_PAID,DEALPROD_SHPD"));

  const int prod = v.Column(QStringLiteral("PROD_CAPT"));
  // One level more than the allowed three. Each refusal is matched by a fragment of its message,
  // and QVERIFY2 prints the full text if the fragment is absent.
  const QString four = ErrorOf([&] { g.SetLevels({{prod, gpNone}, {0, gpNone}, {2, gpNone}, {3, gpNone}}); });
  QVERIFY2(four.contains(QStringLiteral("не более чем по 3")), qPrintable(four));
  const QString twice = ErrorOf([&] { g.SetLevels({{prod, gpNone}, {prod, gpNone}}); });
  QVERIFY2(twice.contains(QStringLiteral("уже сгруппированы")), qPrintable(twice));
  // A period needs a date column, and this one holds text.
  const QString period = ErrorOf([&] { g.SetLevels({{prod, gpMonth}}); });
  QVERIFY2(period.contains(QStringLiteral("не дата")), qPrintable(period));
  // What was refused changed nothing.
  QCOMPARE(int(g.Levels().size()), 1);
}

void TestTGroupBy::emptyValuesAndOrderByCount() {
  TView v(QStringLiteral("DEAL"));
  v.Query.Open();
  TGroupBy g(v.Query);
  const int note = v.Column(QStringLiteral("DEAL_NOTE"));
  // Done before SetLevels and the first fetch, so the groups are read from the changed rows: with
  // no notes left, the deals form one group.
  FDb->Exec({QStringLiteral("update DEAL set DEAL_NOTE = null")});
  g.SetLevels({{note, gpNone}});
  TGroupModel m(g);
  m.fetchMore(QModelIndex());
  QCOMPARE(m.rowCount(), 1);
  // The caption is followed by the count in brackets, so 12 deals would give "(пусто) (12)".
  QCOMPARE(m.Text(m.index(0, 0)), QStringLiteral("(пусто) (%1)").arg(FDb->IntValue(QStringLiteral("select count(*) from DEAL"))));
  // A group with two currencies shows both; ordered by count, largest first.
  g.SetLevels({{v.Column(QStringLiteral("CLIENT_CAPT")), gpNone}});
  g.Order = TGroupBy::goCount;
  g.Desc = true;
  // The levels and the order were changed on g after m was made; the model takes them up by
  // reading again from the start.
  m.Reload();
  while (m.canFetchMore(QModelIndex())) m.fetchMore(QModelIndex());
  QVERIFY(m.rowCount() > 2);
  // Neighbours may be equal, since clients can have the same number of deals.
  for (int i = 1; i < m.rowCount(); ++i) QVERIFY(m.GroupCount(m.index(i - 1, 0)) >= m.GroupCount(m.index(i, 0)));
  const int sumColumn = v.Column(QStringLiteral("DEAL_SUM"));
  // Looks for a client with deals in at least two currencies. The data may have none; the text is
  // then empty and the check below is skipped.
  const QString multi = FDb->Value(QStringLiteral(
      "select first 1 c.CLIENT_CAPT from DEAL d join CLIENT c on c.CLIENT_ID = d.CLIENT_ID group by 1 "
      "having count(distinct d.CURR_ID) > 1")).AsString();
  // Amounts in different currencies are not added together: the cell lists one sum per currency,
  // parted by "; ".
  if (!multi.isEmpty())
    for (int i = 0; i < m.rowCount(); ++i)
      if (m.Keys(m.index(i, 0)).back().AsString() == multi)
        QVERIFY2(m.Text(m.index(i, sumColumn)).contains(QStringLiteral("; ")), qPrintable(m.Text(m.index(i, sumColumn))));
}

void TestTGroupBy::aScreenAtATimeUnderTheTester() {
  // 300 distinct texts: the groups come a screen at a time.
  QStringList fill;
  // The number is padded to three digits, as in "Клиент 007", so the captions sort as the numbers
  // do.
  for (int i = 0; i < 300; ++i)
    fill << QStringLiteral("insert into CLIENT (CLIENT_ID, CLIENT_CAPT) values (%1, 'Клиент %2')")
                .arg(900000 + i)
                .arg(i, 3, 10, QLatin1Char('0'));
  FDb->Exec(fill);
  TView v(QStringLiteral("CLIENT"));
  v.Query.Open();
  TGroupBy g(v.Query);
  g.SetLevels({{v.Column(QStringLiteral("CLIENT_CAPT")), gpNone}});
  TGroupModel m(g);
  m.FetchBatch = 40;
  // Attached before the test's own first fetch, so it watches the later inserts and the reload,
  // and reports a breach as a test failure. Declared after m, it is destroyed first.
  QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
  // (The tester itself fetches a screen or more.)
  const int before = m.rowCount();
  // Fewer than 300 rows with more to fetch shows that the model did not read the groups in one go.
  QVERIFY(before < 300 && m.canFetchMore(QModelIndex()));
  m.fetchMore(QModelIndex());
  QCOMPARE(m.rowCount(), before + 40);
  QVERIFY(m.canFetchMore(QModelIndex()));
  // A group's rows once it is expanded.
  const QModelIndex first = m.index(0, 0);
  QVERIFY(m.hasChildren(first));
  m.fetchMore(first);
  // One fetch brings in the group's rows. The cast is there because QCOMPARE wants both sides of
  // one type and GroupCount is 64-bit.
  QCOMPARE(qint64(m.rowCount(first)), m.GroupCount(first));
  // A record has an id to open it by; a group line answers with null.
  QVERIFY(!m.RecId(m.index(0, 0, first)).IsNull());
  QVERIFY(m.RecId(first).IsNull());
  // Asked from column 1, the parent is still the index in column 0, as Qt expects of tree models.
  QCOMPARE(m.parent(m.index(0, 1, first)), first);
  // Read again from the start.
  const QString firstText = m.Text(first);
  QVERIFY(firstText.endsWith(QStringLiteral(" (1)")));
  // The index is asked for anew after this, and only the saved text is compared, because indexes
  // from before a reload are not to be relied on.
  m.Reload();
  m.fetchMore(QModelIndex());
  QCOMPARE(m.Text(m.index(0, 0)), firstText);
}

void TestTGroupBy::chartFigures() {
  TView v(QStringLiteral("DEAL"));
  v.Query.Open();
  TChartData c;
  c.Load(v.Query, v.Column(QStringLiteral("DEAL_DATE")), gpMonth, v.Column(QStringLiteral("DEAL_SUM")));
  // Per currency, as SQL adds them up.
  const auto expected =
      Expected(QStringLiteral("select %1, r.CURR_CODE, count(*), sum(d.DEAL_SUM)%2group by 1, 2")
                   .arg(QString::fromLatin1(Month), QString::fromLatin1(DealFrom)),
               2, 1);
  std::map<QString, QString> got;
  // Values runs parallel to Series, with one series per currency. A month without deals in some
  // currency holds a zero there but has no row in the SQL result, so zeros are left out.
  for (const auto& p : c.Points)
    for (int s = 0; s < c.Series.size(); ++s)
      if (p.Values[size_t(s)].Units != 0)
        got[p.Key.AsString() + QLatin1Char('|') + c.Series[s]] = CurrToStr(p.Values[size_t(s)]);
  std::map<QString, QString> want;
  // Drops the count, which the chart does not carry: "3:150" becomes "150".
  for (const auto& [k, v] : expected) want[k] = v.section(QLatin1Char(':'), 1);
  QCOMPARE(got, want);
  QVERIFY(!c.Points.empty());
  // A month is labelled with two digits and the year, like "03.2024".
  QVERIFY2(c.Points.front().Text.contains(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d{4}$"))),
           qPrintable(c.Points.front().Text));
  // A pie can show one series, so deals in several currencies must give a reason for refusal.
  QVERIFY(!c.PieRefusal().isEmpty() || c.Series.size() == 1);

  // Many categories: the 20 largest and "прочие", nothing lost.
  TChartData many;
  many.Series = {QString()};
  Currency total;
  // The values are 1 to 1000 and add up to 500500.
  for (int i = 1; i <= 1000; ++i) {
    many.Points.push_back({QString::number(i), Variant(i), {Currency::FromInt(i)}});
    total.Units += Currency::FromInt(i).Units;
  }
  many.KeepLargest();
  QCOMPARE(int(many.Points.size()), TChartData::MaxCategories + 1);
  // The 20 largest are 981 to 1000. That 981 stands first shows that the kept points stay in their
  // old order and are not sorted by size.
  QCOMPARE(many.Points.front().Text, QStringLiteral("981"));
  QCOMPARE(many.Points.back().Text, QStringLiteral("прочие"));
  Currency sum;
  for (const auto& p : many.Points) sum.Units += p.Values[0].Units;
  // The kept points make 19810, so the last one must hold the other 480690 to reach the total.
  QCOMPARE(sum, total);
  QVERIFY(many.PieRefusal().isEmpty());
  // A slice cannot be negative, so one such value is enough to refuse the pie that was allowed
  // just before.
  many.Points[3].Values[0] = Currency::FromInt(-5);
  QVERIFY(many.PieRefusal().contains(QStringLiteral("отрицательные")));
}

// Runs the tests with a core application and no GUI. The .moc file is included below because the
// Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_GUILESS_MAIN(TestTGroupBy)
#include "tst_tgroupby.moc"
