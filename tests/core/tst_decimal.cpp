/*
 * Checks money arithmetic on Currency, which counts ten-thousandths, so 15,5 is 155000 units. Data
 * tables feed the rounding, product and quotient tests row by row; products and quotients start as
 * texts that are parsed, calculated and compared as text again. A result must come from one
 * rounding of the exact value, with halves going away from zero, and a value that does not fit
 * must raise EVariantError.
 */
#include <QLocale>
#include <QTest>

#include "decimal.h"
#include "variant.h"

// The one exact decimal module: rounding half away from zero once, exact
// products, divisions at a named scale, texts read digit by digit.
class TestDecimal : public QObject {
  Q_OBJECT
 private slots:
  // Runs before each test function and data row, so the decimal comma in the expected texts does
  // not depend on the machine's locale.
  void init() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  void rounding_data();
  void rounding();
  void products_data();
  void products();
  void quotients_data();
  void quotients();
  void overflowRefused();
  void texts();
};

// With 2 decimals the rounding step is 100 units: 155250 lies halfway between 155200 and 155300
// and goes up, 155249 stays below.
void TestDecimal::rounding_data() {
  QTest::addColumn<qint64>("units");
  QTest::addColumn<int>("decimals");
  QTest::addColumn<qint64>("rounded");
  QTest::newRow("half up") << qint64(155250) << 2 << qint64(155300);
  QTest::newRow("below half") << qint64(155249) << 2 << qint64(155200);
  QTest::newRow("negative half away") << qint64(-155250) << 2 << qint64(-155300);
  QTest::newRow("to whole") << qint64(25000) << 0 << qint64(30000);
  QTest::newRow("three places") << qint64(10005) << 3 << qint64(10010);
  QTest::newRow("four places kept") << qint64(12345) << 4 << qint64(12345);
  // Adding half a step of 50 to the largest qint64 would overflow, yet the rounded value, ending
  // in 800 instead of 807, still fits.
  QTest::newRow("largest") << std::numeric_limits<qint64>::max() << 2 << qint64(9223372036854775800);
}

void TestDecimal::rounding() {
  QFETCH(qint64, units);
  QFETCH(int, decimals);
  QFETCH(qint64, rounded);
  QCOMPARE(RoundCurrency(Currency::FromUnits(units), decimals).Units, rounded);
}

void TestDecimal::products_data() {
  QTest::addColumn<QString>("a");
  QTest::addColumn<QString>("b");
  QTest::addColumn<int>("decimals");
  QTest::addColumn<QString>("product");
  QTest::newRow("1,5 x 10,35") << "1,5" << "10,35" << 2 << "15,53";
  QTest::newRow("0,5 x 1,15") << "0,5" << "1,15" << 2 << "0,58";
  // Rounded at four places first, 4,95495 would carry into 4,96.
  QTest::newRow("once, not twice") << "1,001" << "4,95" << 2 << "4,95";
  QTest::newRow("negative") << "-0,5" << "1,15" << 2 << "-0,58";
  QTest::newRow("four places") << "0,0001" << "0,5" << 4 << "0,0001";
}

void TestDecimal::products() {
  QFETCH(QString, a);
  QFETCH(QString, b);
  QFETCH(int, decimals);
  QFETCH(QString, product);
  Currency x, y;
  // Read at four places, the full scale of Currency, so that factors such as 1,001 reach the
  // multiplication unrounded.
  QVERIFY(DecimalFromText(a, 4, x));
  QVERIFY(DecimalFromText(b, 4, y));
  QCOMPARE(CurrToStr(MulCurrency(x, y, decimals)), product);
  // The exact product is rounded only in ToCurrency and must agree with MulCurrency on the same
  // row.
  QCOMPARE(CurrToStr((TExactDec::Of(x) * TExactDec::Of(y)).ToCurrency(decimals)), product);
}

void TestDecimal::quotients_data() {
  QTest::addColumn<QString>("a");
  QTest::addColumn<QString>("b");
  QTest::addColumn<int>("decimals");
  QTest::addColumn<QString>("quotient");
  QTest::newRow("thirds") << "10" << "3" << 2 << "3,33";
  QTest::newRow("two thirds") << "2" << "3" << 2 << "0,67";
  QTest::newRow("half away") << "0,01" << "2" << 2 << "0,01";
  QTest::newRow("negative half away") << "-0,01" << "2" << 2 << "-0,01";
  QTest::newRow("by a rate") << "100" << "3,1416" << 4 << "31,8309";
  QTest::newRow("negative divisor") << "1" << "-3" << 4 << "-0,3333";
}

void TestDecimal::quotients() {
  QFETCH(QString, a);
  QFETCH(QString, b);
  QFETCH(int, decimals);
  QFETCH(QString, quotient);
  Currency x, y;
  QVERIFY(DecimalFromText(a, 4, x));
  QVERIFY(DecimalFromText(b, 4, y));
  // Div already rounds at the named scale, so ToCurrency with the same decimals has nothing left
  // to round.
  QCOMPARE(CurrToStr(TExactDec::Div(TExactDec::Of(x), TExactDec::Of(y), decimals).ToCurrency(decimals)), quotient);
}

void TestDecimal::overflowRefused() {
  const Currency big = Currency::FromUnits(std::numeric_limits<qint64>::max());
  QVERIFY_THROWS_EXCEPTION(EVariantError, MulCurrency(big, big, 2));
  // A zero divisor is refused with the same exception class as an overflow.
  QVERIFY_THROWS_EXCEPTION(EVariantError, TExactDec::Div(TExactDec::Of(big), TExactDec::OfInt(0), 2));
  QVERIFY_THROWS_EXCEPTION(EVariantError, Currency::FromDouble(1e300));
  QVERIFY_THROWS_EXCEPTION(EVariantError, Variant(big) * Variant(big));
}

void TestDecimal::texts() {
  // A double of a floating-point field is taken as its shortest text.
  QCOMPARE(DoubleToCurrency(1.005, 2).Units, qint64(10100));
  // Rounded at four places first, 1.00495 would become 1.0050 and then 1.01.
  QCOMPARE(DoubleToCurrency(1.00495, 2).Units, qint64(10000));
  QCOMPARE(Currency::FromDouble(0.1).Units, qint64(1000));
  // Stored texts round once; typed texts are refused (see the deals test).
  Currency c;
  QVERIFY(DecimalFromText(QStringLiteral("2,00049"), 3, c));
  // Below half at three places; going through 2,0005 would give 2,001.
  QCOMPARE(c.Units, qint64(20000));
  QCOMPARE(Variant(QStringLiteral("1,00005")).AsCurrency().Units, qint64(10001));
  // The Russian group separator is a no-break space here, replaced so that the expected text can
  // use a plain one.
  QCOMPARE(CurrToGroupedStr(Currency::FromUnits(456800000), 2).replace(QChar(0x00A0), QLatin1Char(' ')),
           QStringLiteral("45 680,00"));
  QCOMPARE(CurrToStr(Currency::FromUnits(-155000)), QStringLiteral("-15,5"));
}

QTEST_GUILESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
