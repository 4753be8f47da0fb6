#include <QTest>
#include <vector>

#include "errors.h"
#include "trowcache.h"

// The compact row cache: every value back as it went in, whatever the mix
// of types, texts and changes of rows.
class TestTRowCache : public QObject {
  Q_OBJECT
 private slots:
  void valuesComeBackExactly_data();
  void valuesComeBackExactly();
  void typeChangesKeepEarlierValues();
  void texts();
  void rowChanges();
  void stagedRowsShowOnPublish();
  void outOfRange();
  void compact();
};

namespace {

// Equal and of the same kind: Variant's own == compares numbers by value.
bool Same(const Variant& A, const Variant& B) { return A.VType() == B.VType() && A == B; }

QString Show(const TRow& ARow) {
  QStringList s;
  for (const Variant& v : ARow) s << v.TypeName() + QLatin1Char(':') + v.AsString();
  return s.join(QStringLiteral(", "));
}

void CheckRows(const TRowCache& ACache, const std::vector<TRow>& AExpected) {
  QCOMPARE(ACache.Count(), int(AExpected.size()));
  for (size_t r = 0; r < AExpected.size(); ++r) {
    const TRow got = ACache[r];
    bool same = got.size() == AExpected[r].size();
    for (size_t c = 0; same && c < got.size(); ++c) same = Same(got[c], AExpected[r][c]);
    QVERIFY2(same, qPrintable(QStringLiteral("row %1: %2, expected %3").arg(r).arg(Show(got), Show(AExpected[r]))));
  }
}

}  // namespace

void TestTRowCache::valuesComeBackExactly_data() {
  QTest::addColumn<QList<Variant>>("column");
  const QString longText(5000, QChar(0x0416));
  QTest::newRow("integers") << QList<Variant>{Variant(qint64(1) << 62), Variant(-7), Variant(), Variant(0)};
  QTest::newRow("reals") << QList<Variant>{Variant(0.1), Variant(), Variant(-1e300)};
  QTest::newRow("sums") << QList<Variant>{Variant(Currency::FromUnits(-12345)), Variant(Currency::FromUnits(0))};
  QTest::newRow("dates") << QList<Variant>{Variant(QDate(1, 1, 1)), Variant(QDate(9999, 12, 31)), Variant()};
  QTest::newRow("Booleans") << QList<Variant>{Variant(true), Variant(false), Variant()};
  QTest::newRow("texts") << QList<Variant>{Variant(QString()), Variant(QStringLiteral("Болт М6")), Variant(),
                                           Variant(longText), Variant(QStringLiteral("Болт М6"))};
  QTest::newRow("nulls first") << QList<Variant>{Variant(), Variant(), Variant(QStringLiteral("x"))};
  QTest::newRow("only nulls") << QList<Variant>{Variant(), Variant()};
  QTest::newRow("mixed kinds") << QList<Variant>{Variant(1), Variant(1.5), Variant(QStringLiteral("1")),
                                                 Variant(Currency::FromUnits(10000)), Variant(true)};
  QTest::newRow("a date no engine keeps") << QList<Variant>{Variant(QDate(2024, 2, 29)),
                                                           Variant(QDate::fromJulianDay(qint64(1) << 40))};
}

void TestTRowCache::valuesComeBackExactly() {
  QFETCH(QList<Variant>, column);
  // The column under test between a key and a text, so that its slot has
  // neighbours on both sides.
  TRowCache cache;
  std::vector<TRow> rows;
  for (int i = 0; i < column.size(); ++i) {
    rows.push_back({Variant(i), column[i], Variant(QStringLiteral("after %1").arg(i))});
    cache.Append(rows.back());
  }
  CheckRows(cache, rows);
}

void TestTRowCache::typeChangesKeepEarlierValues() {
  // Enough rows for several blocks, then a value of another kind: the
  // column is rebuilt under every row, the rows around it untouched.
  TRowCache cache;
  std::vector<TRow> rows;
  for (int i = 0; i < 5000; ++i) {
    rows.push_back({Variant(i), i % 3 ? Variant(i * 2) : Variant(), Variant(QDate(2020, 1, 1).addDays(i % 400))});
    cache.Append(rows.back());
  }
  rows.push_back({Variant(5000), Variant(Currency::FromUnits(5)), Variant()});
  cache.Append(rows.back());
  cache.SetValue(7, 2, Variant(QStringLiteral("no date")));
  rows[7][2] = Variant(QStringLiteral("no date"));
  CheckRows(cache, rows);
  // What was put is kept whole afterwards as well.
  cache.SetValue(8, 1, Variant(2.25));
  rows[8][1] = Variant(2.25);
  CheckRows(cache, rows);
}

void TestTRowCache::texts() {
  // One column that repeats a few names and one whose every text is new:
  // past the sample the new ones are packed, across many chunks.
  TRowCache cache;
  std::vector<TRow> rows;
  const QStringList names{QStringLiteral("Кабель ВВГ 3x2,5"), QStringLiteral("Автомат 16 А"), QString()};
  for (int i = 0; i < 30000; ++i) {
    rows.push_back({Variant(names[i % names.size()]), Variant(QStringLiteral("Сделка № %1 от клиента").arg(i))});
    cache.Append(rows.back());
  }
  CheckRows(cache, rows);
  // The repeated names are kept once: far less than a text each.
  TRowCache repeated;
  for (int i = 0; i < 30000; ++i) repeated.Append({Variant(names[i % 2])});
  QVERIFY2(repeated.HeapBytes() < 30000 * 8, qPrintable(QString::number(repeated.HeapBytes())));
}

void TestTRowCache::rowChanges() {
  TRowCache cache;
  std::vector<TRow> rows;
  for (int i = 0; i < 700; ++i) {
    rows.push_back({Variant(i), Variant(QStringLiteral("t%1").arg(i)), Variant(i % 2 == 0)});
    cache.Append(rows.back());
  }
  // Inserted first, in the middle across a block's end, and last.
  for (int at : {0, 255, 256, 500, int(rows.size())}) {
    const TRow r{Variant(9000 + at), Variant(QStringLiteral("new")), Variant()};
    cache.Insert(at, r);
    rows.insert(rows.begin() + at, r);
  }
  CheckRows(cache, rows);
  for (int at : {0, 300, -1}) {
    if (at < 0) at = int(rows.size()) - 1;  // the last
    cache.Remove(at);
    rows.erase(rows.begin() + at);
  }
  CheckRows(cache, rows);
  // A refreshed row replaces every value; a shorter one leaves nulls.
  cache.Replace(10, {Variant(77), Variant(1.5), Variant(true)});
  rows[10] = {Variant(77), Variant(1.5), Variant(true)};
  cache.Replace(11, {Variant(78)});
  rows[11] = {Variant(78), Variant(), Variant()};
  CheckRows(cache, rows);
  // The row read in a range-for and by at(), as the callers do.
  int n = 0;
  for (const TRow& r : cache) n += r[0] == rows[size_t(n)][0] ? 1 : 0;
  QCOMPARE(n, int(rows.size()));
  QVERIFY(Same(cache.at(10).at(1), Variant(1.5)));
  // Into an empty cache a row is inserted with its own columns.
  TRowCache empty;
  empty.Insert(0, {Variant(1), Variant(QStringLiteral("a"))});
  CheckRows(empty, {{Variant(1), Variant(QStringLiteral("a"))}});
  cache.Clear();
  QCOMPARE(cache.Count(), 0);
  cache.Append({Variant(QStringLiteral("other columns"))});
  CheckRows(cache, {{Variant(QStringLiteral("other columns"))}});
}

void TestTRowCache::stagedRowsShowOnPublish() {
  TRowCache cache;
  cache.Append({Variant(1)});
  const TRow staged{Variant(2)};
  cache.Stage(1, [&](int c) -> const Variant& { return staged[size_t(c)]; });
  cache.Stage(1, [&](int c) -> const Variant& { return staged[size_t(c)]; });
  QCOMPARE(cache.Count(), 1);
  QCOMPARE(cache.Staged(), 2);
  int seen = 0;
  for (const TRow& r : cache) seen += int(r.size());
  QCOMPARE(seen, 1);
  // No row may move while others wait to be shown.
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, cache.Remove(0));
  cache.Publish();
  CheckRows(cache, {{Variant(1)}, {Variant(2)}, {Variant(2)}});
}

void TestTRowCache::outOfRange() {
  TRowCache cache;
  cache.Append({Variant(1), Variant(2)});
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, cache.at(1));
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, cache.at(0).at(2));
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, cache.SetValue(0, 2, Variant(3)));
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, cache.SetValue(-1, 0, Variant(3)));
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, cache.Insert(2, {Variant(1)}));
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, cache.Append({Variant(1), Variant(2), Variant(3)}));
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, cache.Replace(0, {Variant(1), Variant(2), Variant(3)}));
  // A refused row changes nothing.
  CheckRows(cache, {{Variant(1), Variant(2)}});
  QVERIFY(cache[0][5].IsNull());  // an unchecked read past the columns is null
}

void TestTRowCache::compact() {
  // A line of a deal as the grid selects it: keys, a number, a sum, a
  // date, a Boolean, a deal's number and a product's name that repeat.
  TRowCache cache;
  size_t raw = 0;
  const int rows = 20000;
  for (int i = 0; i < rows; ++i) {
    const QString deal = QStringLiteral("%1").arg(100000 + i / 3);
    const QString product = QStringLiteral("Товар номер %1").arg(i % 50);
    cache.Append({Variant(i), Variant(i / 3), Variant(i % 7), Variant(Currency::FromUnits(i * 1000)),
                  Variant(QDate(2024, 1, 1).addDays(i % 365)), Variant(i % 2 == 0), Variant(deal),
                  Variant(product)});
    raw += 8 * 4 + 4 + 1 + size_t(deal.toUtf8().size() + product.toUtf8().size());
  }
  const double ratio = double(cache.HeapBytes()) / double(raw);
  QVERIFY2(ratio <= 2.0, qPrintable(QString::number(ratio)));
}

QTEST_GUILESS_MAIN(TestTRowCache)
#include "tst_trowcache.moc"
