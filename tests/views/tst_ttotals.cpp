// The totals line's figures without a window: the columns marked
// "Суммировать в итогах", the way to a record's currency, the statement
// with only the joins it needs, per currency, and the figures changed by
// one row's values.
#include <QTest>

#include <map>
#include <memory>

#include "tfilter.h"
#include "tfld.h"
#include "tobj.h"
#include "tsql.h"
#include "ttbl.h"
#include "ttotals.h"
#include "viewsdb.h"

namespace {

TObj* Obj(const QString& ATable) { return DB->ObjList->GetObjByTable(ATable); }

// The builder of an object's default view.
struct TView {
  TTbl Tbl;
  TSQL SQL;
  // Indexes into SQL.SelFldList. Each one is also the position of the field in a row returned by
  // the grid's statement.
  std::vector<int> Tags;  // every selected field but the key, as grid columns
  // Owns the filters, because SQL.AddFilter is given only a bare pointer. A filter has to stay
  // alive for as long as statements are built and bound from SQL.
  std::vector<std::unique_ptr<TFilter>> Filters;

  // Loads the view for an object rather than a link, so the link argument is null. SetObj comes
  // before AddTbl, and the tags are read last, once the selected fields are known.
  explicit TView(const QString& ATable) {
    Tbl.LoadByUser(Obj(ATable), nullptr, DB->CurrentUserId, true);
    SQL.SetObj(Obj(ATable));
    SQL.AddTbl(Tbl);
    // Field 0 is the key, which Rows() reads from column 0, so the tags start at 1: six selected
    // fields give the tags 1 to 5.
    for (int i = 1; i < SQL.SelFldList.Count(); ++i) Tags.push_back(i);
  }
  // Rows where AField of the base object equals AValue.
  void Where(const QString& AField, const Variant& AValue) {
    // Builds a filter of a single node. The field is looked up on the base object, so AField has
    // to be one of its own fields, not one of a joined object.
    auto f = std::make_unique<TFilter>();
    auto* n = new TFilterTree;
    n->SetFilterTreeType(fttEqual);
    n->SetFld(SQL.Obj()->GetFldByField(AField));
    n->SetValue(AValue);
    // From here the filter owns the node. SQL gets the filter's address next, and moving the
    // unique_ptr into Filters leaves that address unchanged.
    f->FilterTreeRoot.reset(n);
    SQL.AddFilter(f.get());
    Filters.push_back(std::move(f));
  }
  void Search(const QString& AText) {
    std::vector<int> texts;
    // Passes on the positions of the string fields only, so a search text is never matched against
    // numbers, money or dates.
    for (int i = 0; i < SQL.SelFldList.Count(); ++i)
      if (SQL.SelFldList.Items(i)->Fld->FldType() == ftString) texts.push_back(i);
    SQL.SetSearch(texts, AText);
  }
  std::vector<std::vector<Variant>> Run(const QString& AText) const {
    auto q = DB->CreateIBSQLS();
    q->SetText(AText);
    // The text comes first because the parameters are set on the statement that carries it. The
    // grid's statement and the totals statement both pass here, so a filter or search gives the
    // two the same values.
    SQL.SetParams(*q);
    std::vector<std::vector<Variant>> rows;
    q->ForEachRow([&] {
      std::vector<Variant> r;
      for (int i = 0; i < q->FieldCount(); ++i) r.push_back(q->Field(i));
      rows.push_back(std::move(r));
    });
    return rows;
  }
  // The grid's rows by key.
  std::map<int, TRow> Rows() {
    // A key that came back twice would take up one entry, so the size of the map is the number of
    // distinct records, not of returned rows.
    std::map<int, TRow> rows;
    for (auto& r : Run(SQL.GetSelectSQL())) rows[r[0].AsInteger()] = r;
    return rows;
  }
  // A full count from the database with the filters and search set so far. SetColumns has to come
  // first, as the statement is made for the columns it picks. The tests of Adjust() use the result
  // as their reference.
  TTotals Count() {
    TTotals t;
    t.SetColumns(SQL, Tags);
    t.Read(Run(t.SQL(SQL)));
    return t;
  }
};

QString Captions(const TTotals& ATotals) {
  QStringList c;
  // A money column gets a "$" after its caption, so "Количество,Сумма$" means a plain sum followed
  // by a sum per currency.
  for (const auto& col : ATotals.Columns) c << col.Fld->Capt() + (col.Money ? QStringLiteral("$") : QString());
  return c.join(QLatin1Char(','));
}

// "RUB:12:345.67" for each group: currency, rows, sum of the column ACol.
QStringList Groups(const TTotals& ATotals, size_t ACol) {
  // ACol is a position in Columns and Sums, not a grid tag: for deal products 0 is "Количество"
  // and 1 is "Сумма".
  QStringList g;
  for (const auto& x : ATotals.Groups)
    g << QStringLiteral("%1:%2:%3").arg(x.CurrText).arg(x.Rows).arg(CurrToStr(x.Sums[ACol]));
  return g;
}

}  // namespace

class TestTTotals : public QObject {
  Q_OBJECT
 private slots:
  // A new database for each test and each data row, since the adjusting test updates and deletes
  // deal products.
  void init() { FDb = std::make_unique<TViewsDb>(); }
  void cleanup() { FDb.reset(); }

  void summedColumnsFollowTheFlag_data();
  void summedColumnsFollowTheFlag();
  void perCurrencyOverOnlyTheJoinsNeeded();
  void oneCurrencyShowsOneFigure();
  void adjustedByARowEqualsACount();

 private:
  std::unique_ptr<TViewsDb> FDb;
};

void TestTTotals::summedColumnsFollowTheFlag_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<QString>("columns");  // "$": money, per currency
  QTest::addColumn<QString>("path");
  QTest::newRow("deal products: no price") << "DEALPROD" << "Количество,Сумма$,Оплачено$,Отгружено"
                                           << "DEAL_ID,CURR_ID";
  QTest::newRow("deals: own currency") << "DEAL" << "Сумма$,Оплачено$" << "CURR_ID";
  // The price is not summed, so there is no money column and SetColumns leaves the path empty,
  // although a product does have a currency.
  QTest::newRow("products: a price only") << "PROD" << "" << "";
  QTest::newRow("payments") << "DEALPAYM" << "Сумма$" << "DEAL_ID,CURR_ID";
  QTest::newRow("clients: no number") << "CLIENT" << "" << "";
}

void TestTTotals::summedColumnsFollowTheFlag() {
  QFETCH(QString, table);
  QFETCH(QString, columns);
  QFETCH(QString, path);
  TView v(table);
  TTotals t;
  t.SetColumns(v.SQL, v.Tags);
  QCOMPARE(Captions(t), columns);
  QStringList p;
  for (TFld* f : t.CurrPath) p << f->Field();
  // The path is compared as field names in the order they are followed: "DEAL_ID,CURR_ID" goes
  // from the deal product to its deal, and from there to the currency.
  QCOMPARE(p.join(QLatin1Char(',')), path);
  // The path is found whatever columns a view shows.
  QStringList all;
  // FindCurrPath needs only the object. That is why PROD gives CURR_ID here and an empty path
  // above, while CLIENT has no way to a currency in either case.
  for (TFld* f : TTotals::FindCurrPath(Obj(table))) all << f->Field();
  QCOMPARE(all.join(QLatin1Char(',')), table == QStringLiteral("CLIENT") ? QString()
                                       : table == QStringLiteral("PROD") ? QStringLiteral("CURR_ID")
                                                                         : path);
}

void TestTTotals::perCurrencyOverOnlyTheJoinsNeeded() {
  TView v(QStringLiteral("DEALPROD"));
  TTotals t;
  t.SetColumns(v.SQL, v.Tags);
  const QString sql = t.SQL(v.SQL);
  // The product is not joined, the deal (for its currency) once, through
  // the grid's own join.
  QVERIFY2(!sql.contains(QStringLiteral("join PROD ")), qPrintable(sql));
  QCOMPARE(sql.count(QStringLiteral("join DEAL ")), 1);
  t.Read(v.Run(sql));
  // An independent count to compare with, written without the builder. It is ordered by currency
  // code, so the groups of the totals have to come in that order too.
  const QString byHand = QStringLiteral(
      "select c.CURR_CODE, count(*), sum(p.DEALPROD_PAY) from DEALPROD p join DEAL d on d.DEAL_ID = p.DEAL_ID "
      "join CURR c on c.CURR_ID = d.CURR_ID %1 group by 1 order by 1");
  QStringList expected;
  for (const auto& r : v.Run(byHand.arg(QString())))
    expected << QStringLiteral("%1:%2:%3").arg(r[0].AsString(), r[1].AsString(), CurrToStr(r[2].AsCurrency()));
  // With a single currency the comparison below would say nothing about the split into groups.
  QVERIFY(expected.size() > 1);
  QCOMPARE(Groups(t, 1), expected);
  QCOMPARE(t.Rows, FDb->Value(QStringLiteral("select count(*) from DEALPROD")).AsInt64());
  // A money column per currency, a quantity as one figure.
  const QString text = t.Text({QStringLiteral("Сделка"), QStringLiteral("Продукт"), QStringLiteral("Количество"),
                               QStringLiteral("Цена"), QStringLiteral("Сумма")});
  // The comma after the code shows that a second currency follows within the same column.
  QVERIFY2(text.contains(QStringLiteral("Сумма: ") + CurrToGroupedStr(t.Groups[0].Sums[1], 2) + QLatin1Char(' ') +
                         t.Groups[0].CurrText + QStringLiteral(", ")),
           qPrintable(text));
  // The quantity is taken from Sums, the figure over all groups. The semicolon right after it
  // shows that no currency code was added.
  QVERIFY2(text.contains(QStringLiteral("Количество: ") + CurrToGroupedStr(t.Sums[0], 3) + QLatin1Char(';')),
           qPrintable(text));
  // The caption of the price is handed to Text() like the others, yet it must not appear, since
  // the column is not summed.
  QVERIFY(!text.contains(QStringLiteral("Цена")));

  // A search on the product's name needs the product, and counts what the
  // grid shows.
  v.Search(QStringLiteral("кабель"));
  // The columns set before the search still hold. Only the statement is built again, now with the
  // search condition and the join it needs.
  const QString searched = t.SQL(v.SQL);
  QVERIFY2(searched.contains(QStringLiteral("join PROD ")), qPrintable(searched));
  t.Read(v.Run(searched));
  const auto rows = v.Rows();
  QVERIFY(!rows.empty());
  QCOMPARE(t.Rows, qint64(rows.size()));
  Currency pay;
  // SelFld is the position of the column among the selected fields, so it also finds the value in
  // a grid row. Adding Units keeps the sum exact.
  for (const auto& [id, r] : rows) pay.Units += r[size_t(t.Columns[1].SelFld)].AsCurrency().Units;
  QCOMPARE(t.Sums[1], pay);
}

void TestTTotals::oneCurrencyShowsOneFigure() {
  TView v(QStringLiteral("DEALPROD"));
  // Taking the deal from DEALPROD makes sure that it has at least one product.
  const int deal = FDb->IntValue(QStringLiteral("select min(DEAL_ID) from DEALPROD"));
  v.Where(QStringLiteral("DEAL_ID"), deal);
  const TTotals t = v.Count();
  // All rows belong to one deal and so share its currency, however many products the deal has.
  QCOMPARE(t.Groups.size(), size_t(1));
  QCOMPARE(t.Groups[0].CurrText, FDb->Value(QStringLiteral("select c.CURR_CODE from DEAL d join CURR c on "
                                                            "c.CURR_ID = d.CURR_ID where d.DEAL_ID = %1")
                                                 .arg(deal))
                                     .AsString());
  const QString text = t.Text({QString(), QString(), QString(), QString(), QStringLiteral("Сумма")});
  QVERIFY2(text.contains(QStringLiteral("Сумма: ") + CurrToGroupedStr(t.Sums[1], 2) + QLatin1Char(';')),
           qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("строк: %1").arg(t.Rows)), qPrintable(text));
}

void TestTTotals::adjustedByARowEqualsACount() {
  TView v(QStringLiteral("DEALPROD"));
  // Counted once here and from then on changed only by Adjust(), so an error in the first step
  // would carry over into the second.
  TTotals t = v.Count();
  auto rows = v.Rows();
  // Neither paid nor shipped: the engine lets it go.
  const int id = FDb->IntValue(
      QStringLiteral("select min(DEALPROD_ID) from DEALPROD where DEALPROD_PAID = 0 and DEALPROD_SHPD = 0"));
  auto currOf = [&](int AId) {
    // The record's key is put into the text in place of ":ID", as Run() binds only the parameters
    // of the view's own statement. The row returned holds the currency's key, then its code.
    const auto r = v.Run(v.SQL.GetCurrencySQL(t.CurrPath, t.CurrText).replace(QStringLiteral(":ID"), QString::number(AId)));
    return std::make_pair(r.at(0)[0], r.at(0)[1].AsString());
  };
  // A row changed.
  const auto [curr, code] = currOf(id);
  // A copy, because the map is replaced after the update and the old values are still needed for
  // Adjust().
  const TRow before = rows[id];
  FDb->Exec({QStringLiteral("update DEALPROD set DEALPROD_SHIP = DEALPROD_SHIP + 2, DEALPROD_PAY = DEALPROD_PAY + "
                            "12.34 where DEALPROD_ID = %1")
                 .arg(id)});
  rows = v.Rows();
  // The old row goes out and the new one comes in under the same currency: the row count stays,
  // and only the sums move by the differences.
  t.Adjust(&before, curr, &rows[id], curr, code);
  TTotals counted = v.Count();
  QCOMPARE(t.Rows, counted.Rows);
  QCOMPARE(t.Sums, counted.Sums);
  QCOMPARE(Groups(t, 1), Groups(counted, 1));
  // A row gone.
  const TRow gone = rows[id];
  FDb->Exec({QStringLiteral("delete from DEALPROD where DEALPROD_ID = %1").arg(id)});
  // A null new row stands for a deletion, so its currency and code are left empty.
  t.Adjust(&gone, curr, nullptr, Variant(), QString());
  counted = v.Count();
  QCOMPARE(t.Rows, counted.Rows);
  QCOMPARE(t.Sums, counted.Sums);
  QCOMPARE(Groups(t, 1), Groups(counted, 1));
  // The last row of a currency takes the currency from the line.
  TView one(QStringLiteral("DEALPROD"));
  const int other = FDb->IntValue(QStringLiteral("select min(DEALPROD_ID) from DEALPROD"));
  one.Where(QStringLiteral("DEALPROD_ID"), other);
  TTotals single = one.Count();
  QCOMPARE(single.Groups.size(), size_t(1));
  // Copied out of a temporary map. at() throws if the filtered view does not return the record.
  const TRow last = one.Rows().at(other);
  single.Adjust(&last, single.Groups[0].CurrKey, nullptr, Variant(), QString());
  QCOMPARE(single.Rows, qint64(0));
  // The group has to disappear once its last row is gone, not stay on the line with a zero.
  QVERIFY(single.Groups.empty());
}

QTEST_GUILESS_MAIN(TestTTotals)
#include "tst_ttotals.moc"
