/*
 * Pins down the rules of Variant and Format: conversions, nulls, result types of arithmetic,
 * ordering, and the placeholders of format strings. The arithmetic and format cases are tables of
 * rows run through a single check, while the others assert directly. Expected texts use a decimal
 * comma, so they depend on the Russian locale set in init.
 */
#include <QLocale>
#include <QTest>

#include "format.h"
#include "variant.h"

class TestVariant : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls init before each test function and each data row, so the results do not depend
  // on the locale of the machine.
  void init() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  void conversions();
  void nullRules();
  void arithmetic_data();
  void arithmetic();
  void comparisons();
  void format_data();
  void format();
  void formatErrors();
};

void TestVariant::conversions() {
  QCOMPARE(Variant().AsString(), QString());
  QCOMPARE(Variant(42).AsString(), QStringLiteral("42"));
  QCOMPARE(Variant(12.5).AsString(), QStringLiteral("12,5"));
  // Currency counts ten-thousandths: 31400 units are 3,14, and -5 units are -0,0005.
  QCOMPARE(Variant(Currency::FromUnits(31400)).AsString(), QStringLiteral("3,14"));
  QCOMPARE(Variant(Currency::FromUnits(-5)).AsString(), QStringLiteral("-0,0005"));
  QCOMPARE(Variant(QStringLiteral("Привет")).AsString(), QStringLiteral("Привет"));
  // Halves round away from zero, to 3 and -3. Rounding to even would give 2 and -2.
  QCOMPARE(Variant(2.5).AsInteger(), 3);
  QCOMPARE(Variant(-2.5).AsInteger(), -3);
  QCOMPARE(Variant(Currency::FromUnits(25000)).AsInteger(), 3);
  QCOMPARE(Variant(QStringLiteral(" 17 ")).AsInteger(), 17);
  QCOMPARE(Variant(QStringLiteral("1,5")).AsDouble(), 1.5);
  QCOMPARE(Variant(1).AsBoolean(), true);
  QCOMPARE(Variant(0).AsBoolean(), false);
  QCOMPARE(Variant(0.1).AsCurrency().Units, qint64(1000));
  QCOMPARE(Variant(QDate(2026, 3, 1)).AsDate(), QDate(2026, 3, 1));
  // An invalid date becomes null at construction and is not kept as a date.
  QVERIFY(Variant(QDate()).IsNull());
  QVERIFY_THROWS_EXCEPTION(EVariantError, Variant(QStringLiteral("abc")).AsInteger());
  // Two to the 40th does not fit a 32-bit integer. Plain truncation would quietly give 0, so the
  // conversion has to throw.
  QVERIFY_THROWS_EXCEPTION(EVariantError, Variant(qint64(1) << 40).AsInteger());
  QVERIFY_THROWS_EXCEPTION(EVariantError, Variant(1e30).AsCurrency());
  QVERIFY_THROWS_EXCEPTION(EVariantError, Variant(QDate(2026, 1, 1)).AsDouble());
}

void TestVariant::nullRules() {
  try {
    Variant().AsInteger();
    QFAIL("null converted to an integer");
  } catch (const EVariantError& e) {
    QCOMPARE(e.Message(), QStringLiteral("Variant is null"));
  }
  QVERIFY_THROWS_EXCEPTION(EVariantError, Variant().AsBoolean());
  QVERIFY((Variant() + Variant(1)).IsNull());
  QVERIFY((Variant(1) * Variant()).IsNull());
  // The null test comes before the test for a zero divisor: null / 0 is null, while 1 / 0 throws,
  // as comparisons() checks.
  QVERIFY((Variant() / Variant(0)).IsNull());
  // Unlike in SQL, null equals null. It differs from 0 and also from an empty string, which stays
  // a string value.
  QVERIFY(Variant() == Variant());
  QVERIFY(!(Variant() == Variant(0)));
  QVERIFY(!(Variant(QString()) == Variant()));
}

void TestVariant::arithmetic_data() {
  QTest::addColumn<Variant>("a");
  QTest::addColumn<Variant>("b");
  QTest::addColumn<char>("op");
  QTest::addColumn<Variant>("result");
  // The type is listed apart from the result because == compares numbers across types: an Int 2
  // equals a Real 2.0, so a wrong type would slip through.
  QTest::addColumn<int>("type");
  using T = Variant::Type;
  const Currency c15 = Currency::FromUnits(15000), c2 = Currency::FromUnits(20000);
  QTest::newRow("int+int") << Variant(2) << Variant(3) << '+' << Variant(5) << int(T::Int);
  // The integer is scaled first: 2 becomes 20000 units, and with 15000 that makes 35000, or 3.5.
  QTest::newRow("int+curr") << Variant(2) << Variant(c15) << '+' << Variant(Currency::FromUnits(35000)) << int(T::Currency);
  // A product of units has to be divided by 10000 once: 15000 * 20000 / 10000 = 30000, which is 3.
  QTest::newRow("curr*curr") << Variant(c15) << Variant(c2) << '*' << Variant(Currency::FromUnits(30000)) << int(T::Currency);
  // 1 * 5000 / 10000 is half a unit, which rounds up to 1 and is not cut to 0.
  QTest::newRow("curr*curr rounds") << Variant(Currency::FromUnits(1)) << Variant(Currency::FromUnits(5000)) << '*'
                                    << Variant(Currency::FromUnits(1)) << int(T::Currency);
  // Real wins over Currency when the two meet, as Currency wins over Int above.
  QTest::newRow("curr-real") << Variant(c15) << Variant(0.25) << '-' << Variant(1.25) << int(T::Real);
  QTest::newRow("int/int is real") << Variant(7) << Variant(2) << '/' << Variant(3.5) << int(T::Real);
  QTest::newRow("strings join") << Variant("ab") << Variant("вг") << '+' << Variant("abвг") << int(T::String);
  QTest::newRow("int*int") << Variant(-4) << Variant(5) << '*' << Variant(-20) << int(T::Int);
}

void TestVariant::arithmetic() {
  QFETCH(Variant, a);
  QFETCH(Variant, b);
  QFETCH(char, op);
  QFETCH(Variant, result);
  QFETCH(int, type);
  // Any character other than plus, minus and asterisk ends up as a division.
  Variant r = op == '+' ? a + b : op == '-' ? a - b : op == '*' ? a * b : a / b;
  QCOMPARE(int(r.VType()), type);
  QVERIFY2(r == result, qPrintable(r.AsString()));
}

void TestVariant::comparisons() {
  QVERIFY(Variant(2) == Variant(2.0));
  QVERIFY(Variant(Currency::FromUnits(20000)) == Variant(2));
  QVERIFY(!(Variant("2") == Variant(2)));
  // Null sorts before other values, negative numbers included.
  QCOMPARE(Variant::Compare(Variant(), Variant(-5)), -1);
  QCOMPARE(Variant::Compare(Variant(3), Variant(2.5)), 1);
  QCOMPARE(Variant::Compare(Variant("Б"), Variant("А")), 1);
  QCOMPARE(Variant::Compare(Variant(QDate(2026, 1, 2)), Variant(QDate(2026, 1, 1))), 1);
  // Ordering a string against a number throws, whereas == on the same kind of pair just answers
  // false.
  QVERIFY_THROWS_EXCEPTION(EVariantError, Variant::Compare(Variant("a"), Variant(1)));
  QVERIFY_THROWS_EXCEPTION(EVariantError, Variant(1) / Variant(0));
  // The 64-bit sum is checked for overflow and does not wrap round to a negative number.
  QVERIFY_THROWS_EXCEPTION(EVariantError, Variant(std::numeric_limits<qint64>::max()) + Variant(1));
  QVERIFY_THROWS_EXCEPTION(EVariantError, Variant("a") + Variant(1));
}

void TestVariant::format_data() {
  QTest::addColumn<QString>("fmt");
  QTest::addColumn<QList<Variant>>("args");
  QTest::addColumn<QString>("result");
  QTest::newRow("s d") << "Поле \"%s\" номер %d" << QList<Variant>{"Имя", 7} << "Поле \"Имя\" номер 7";
  QTest::newRow("g") << "курс %g" << QList<Variant>{Variant(1.25)} << "курс 1,25";
  // A whole amount prints without a decimal part.
  QTest::newRow("g whole") << "%g" << QList<Variant>{Variant(Currency::FromInt(3))} << "3";
  QTest::newRow("percent") << "100%% и %s" << QList<Variant>{"x"} << "100% и x";
  // Indexes start at 0. The two plain %s take arguments 0 and 1, then %1:s takes the second one
  // again.
  QTest::newRow("index") << "alter table %s add constraint PK_%s primary key (%1:s)"
                         << QList<Variant>{"GOODS", "GOODS_ID"}
                         << "alter table GOODS add constraint PK_GOODS_ID primary key (GOODS_ID)";
  // An index also moves the position for the next plain placeholder: after %2:s the following %s
  // takes argument 3, "D", and not argument 1.
  QTest::newRow("index then next") << "%0:s_%2:s %s %1:s" << QList<Variant>{"A", "B", "C", "D"} << "A_C D B";
}

void TestVariant::format() {
  QFETCH(QString, fmt);
  QFETCH(QList<Variant>, args);
  QFETCH(QString, result);
  QCOMPARE(Format(fmt, args), result);
}

void TestVariant::formatErrors() {
  // The three refusals are too few arguments, an unknown letter, and a percent sign with nothing
  // after it.
  QVERIFY_THROWS_EXCEPTION(EVariantError, Format(QStringLiteral("%s %s"), {"one"}));
  QVERIFY_THROWS_EXCEPTION(EVariantError, Format(QStringLiteral("%x"), {1}));
  QVERIFY_THROWS_EXCEPTION(EVariantError, Format(QStringLiteral("tail %"), {}));
}

QTEST_GUILESS_MAIN(TestVariant)
#include "tst_variant.moc"
