/*
 * Checks how TCurrRateTable finds the rate of a currency on a date: null input first, then the
 * base currency, then the latest stored rate not after the date. Each test makes a table of its
 * own over a new fixture, so what the table remembers starts empty. Count() and the captured debug
 * messages show whether a call was answered from memory or by a query.
 */
#include <QTest>

#include "editfixture.h"
#include "tcurrratetable.h"

// Currency rates by date.
class TestCurrRate : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup() { FFix.reset(); }
  void nullGivesNullWithoutBase();
  void baseCurrencyIsOne();
  void latestRateNotAfterDate_data();
  void latestRateNotAfterDate();
  void fetchedOncePerCurrencyAndDate();
  void noRateBeforeFirst();
  void noBaseCurrency();

 private:
  std::unique_ptr<TEditFixture> FFix;
};

void TestCurrRate::init() {
  FFix = std::make_unique<TEditFixture>(QStringList{
      QStringLiteral("insert into CURR (CURR_ID, CURR_CAPT, CURR_CODE, CURR_BASE) values (50, 'Тестовая', 'TST', 0)"),
      QStringLiteral("insert into CURRATE (CURRATE_ID, CURR_ID, CURRATE_DATE, CURRATE_VALUE) "
                     "values (9001, 50, '2026-03-01', 2.5)"),
      QStringLiteral("insert into CURRATE (CURRATE_ID, CURR_ID, CURRATE_DATE, CURRATE_VALUE) "
                     "values (9002, 50, '2026-03-16', 3.1234)")});
}

void TestCurrRate::nullGivesNullWithoutBase() {
  // With no base currency, a call with real arguments throws. Null arguments must return null
  // before the base is even looked up, which is why its code is still null at the end.
  FFix->Db->Exec({QStringLiteral("update CURR set CURR_BASE = 0")});
  TCurrRateTable t;
  QVERIFY(t.GetRate(Variant(), Variant(QDate(2026, 3, 15))).IsNull());
  QVERIFY(t.GetRate(Variant(50), Variant()).IsNull());
  QVERIFY(t.BaseValuteCode.IsNull());
}

void TestCurrRate::baseCurrencyIsOne() {
  TCurrRateTable t;
  const int base = FFix->Scalar(QStringLiteral("select CURR_ID from CURR where CURR_BASE = 1")).AsInteger();
  // The date lies long before the rates added in init. The base currency needs no rate row: the
  // answer is 1 and no entry is kept for it.
  QCOMPARE(t.GetRate(Variant(base), Variant(QDate(1990, 1, 1))), Variant(1));
  QCOMPARE(t.BaseValuteCode, Variant(base));
  QCOMPARE(t.Count(), 0);
}

void TestCurrRate::latestRateNotAfterDate_data() {
  QTest::addColumn<QDate>("date");
  QTest::addColumn<qint64>("units");
  QTest::newRow("on the day") << QDate(2026, 3, 1) << qint64(25000);
  // The day before the next rate starts, so the older 2.5 still applies.
  QTest::newRow("two weeks later") << QDate(2026, 3, 15) << qint64(25000);
  QTest::newRow("the next rate") << QDate(2026, 3, 16) << qint64(31234);
  QTest::newRow("long after") << QDate(2027, 1, 1) << qint64(31234);
}

void TestCurrRate::latestRateNotAfterDate() {
  QFETCH(QDate, date);
  QFETCH(qint64, units);
  TCurrRateTable t;
  const Variant r = t.GetRate(Variant(50), Variant(date));
  QCOMPARE(r.VType(), Variant::Type::Currency);
  QCOMPARE(r.AsCurrency().Units, units);
}

void TestCurrRate::fetchedOncePerCurrencyAndDate() {
  TCurrRateTable t;
  for (int i = 0; i < 3; ++i) t.GetRate(Variant(50), Variant(QDate(2026, 3, 15)));
  // Both dates lead to the same rate of 1 March, yet the date asked for is part of the key, so
  // this call sends a second statement and adds a second entry.
  t.GetRate(Variant(50), Variant(QDate(2026, 3, 14)));
  QCOMPARE(FFix->CountDebug(QStringLiteral("Запрошен курс для валюты с кодом \"50\"")), 2);
  QCOMPARE(t.Count(), 2);
}

void TestCurrRate::noRateBeforeFirst() {
  TCurrRateTable t;
  const QDate date(2026, 2, 28);
  try {
    t.GetRate(Variant(50), Variant(date));
    QFAIL("a rate before the first one");
  } catch (const ExceptionPos& e) {
    QCOMPARE(e.Message(), QStringLiteral("Курс не найден для валюты с кодом \"50\" на дату \"%1\".")
                              .arg(QLocale().toString(date, QLocale::ShortFormat)));
  }
  // A failed lookup leaves no entry behind.
  QCOMPARE(t.Count(), 0);
}

void TestCurrRate::noBaseCurrency() {
  FFix->Db->Exec({QStringLiteral("update CURR set CURR_BASE = 0")});
  TCurrRateTable t;
  // The second attempt must fail like the first: the failure may not leave a state in which a
  // later call gets through.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      t.GetRate(Variant(50), Variant(QDate(2026, 3, 15)));
      QFAIL("no base currency accepted");
    } catch (const ExceptionPos& e) {
      QCOMPARE(e.Message(), QStringLiteral("Невозможно получить курс, т.к. не указана базовая валюта."));
    }
    QVERIFY(t.BaseValuteCode.IsNull());
  }
}

QTEST_GUILESS_MAIN(TestCurrRate)
#include "tst_currrate.moc"
