/*
 * Checks the spelling of money in Russian words and the choice among three plural forms. The
 * functions ending in _data fill a table, and Qt Test runs the function of the same name once for
 * each row. Amounts travel through the table as whole fixed-point units, so no floating-point
 * rounding can blur the border cases.
 */
#include <QTest>
#include <limits>

#include "amountwords.h"

// Money in Russian words, worked out from the fixed-point value.
class TestAmountWords : public QObject {
  Q_OBJECT
 private slots:
  void amountInWords_data();
  void amountInWords();
  void pluralForms_data();
  void pluralForms();
};

namespace {

// A rouble is 10000 units and a kopeck 100, so Rub(3, 11) is 31100. A negative amount needs the
// minus on both parts: Rub(-1501, -50) is -15015000.
Currency Rub(qint64 ARubles, qint64 AKopecks = 0) { return Currency::FromUnits(ARubles * 10000 + AKopecks * 100); }

}  // namespace

void TestAmountWords::amountInWords_data() {
  QTest::addColumn<qint64>("units");
  QTest::addColumn<QString>("words");
  auto add = [](const char* AName, Currency AValue, const char* AWords) {
    QTest::newRow(AName) << AValue.Units << QString::fromUtf8(AWords);
  };
  add("0", Rub(0), "Ноль рублей 00 копеек");
  add("1", Rub(1), "Один рубль 00 копеек");
  add("2", Rub(2), "Два рубля 00 копеек");
  add("5", Rub(5), "Пять рублей 00 копеек");
  // The numbers 11 to 14 take the plural of five in spite of their last digit; from 21 on the last
  // digit decides again.
  add("11", Rub(11), "Одиннадцать рублей 00 копеек");
  add("12", Rub(12), "Двенадцать рублей 00 копеек");
  add("14", Rub(14), "Четырнадцать рублей 00 копеек");
  add("19", Rub(19), "Девятнадцать рублей 00 копеек");
  add("21", Rub(21), "Двадцать один рубль 00 копеек");
  add("22", Rub(22), "Двадцать два рубля 00 копеек");
  add("25", Rub(25), "Двадцать пять рублей 00 копеек");
  add("111", Rub(111), "Сто одиннадцать рублей 00 копеек");
  // The word for thousand is feminine and takes "одна" and "две", while roubles and millions take
  // "один" and "два". After a round thousand the rouble stands in the form used with five.
  add("1000", Rub(1000), "Одна тысяча рублей 00 копеек");
  add("2000", Rub(2000), "Две тысячи рублей 00 копеек");
  add("5000", Rub(5000), "Пять тысяч рублей 00 копеек");
  add("11000", Rub(11000), "Одиннадцать тысяч рублей 00 копеек");
  add("21000", Rub(21000), "Двадцать одна тысяча рублей 00 копеек");
  add("45680", Rub(45680), "Сорок пять тысяч шестьсот восемьдесят рублей 00 копеек");
  add("1000000", Rub(1000000), "Один миллион рублей 00 копеек");
  add("2000000", Rub(2000000), "Два миллиона рублей 00 копеек");
  add("1000000000", Rub(1000000000), "Один миллиард рублей 00 копеек");
  add("1001001", Rub(1001001), "Один миллион одна тысяча один рубль 00 копеек");
  // Kopecks stay as two digits, but their noun still agrees with the number: 01, 02 and 11 give
  // three different endings.
  add("kopeck 01", Rub(0, 1), "Ноль рублей 01 копейка");
  add("kopecks 02", Rub(3, 2), "Три рубля 02 копейки");
  add("kopecks 11", Rub(3, 11), "Три рубля 11 копеек");
  add("kopecks 99", Rub(7, 99), "Семь рублей 99 копеек");
  // Ten-thousandths round to kopecks, a half away from zero.
  add("half kopeck up", Currency::FromUnits(10050), "Один рубль 01 копейка");
  // 10049 units are 100.49 kopecks and drop to 100, where the 10050 of the row before rise to 101.
  add("below half down", Currency::FromUnits(10049), "Один рубль 00 копеек");
  // 9999.5 kopecks become 10000, which is 100 roubles. Rounding has to come before the split, or
  // the result would be 99 roubles and 100 kopecks.
  add("99.995 carries", Currency::FromUnits(999950), "Сто рублей 00 копеек");
  add("negative", Rub(-1501, -50), "Минус одна тысяча пятьсот один рубль 50 копеек");
  // Rounds to zero, and zero carries no minus, so the sign counts only after rounding.
  add("negative below a kopeck", Currency::FromUnits(-40), "Ноль рублей 00 копеек");
  add("largest", Currency::FromUnits(std::numeric_limits<qint64>::max()),
      "Девятьсот двадцать два триллиона триста тридцать семь миллиардов двести три миллиона шестьсот восемьдесят "
      "пять тысяч четыреста семьдесят семь рублей 58 копеек");
  // The smallest qint64 has no positive counterpart, so simply negating it would overflow.
  add("smallest", Currency::FromUnits(std::numeric_limits<qint64>::min()),
      "Минус девятьсот двадцать два триллиона триста тридцать семь миллиардов двести три миллиона шестьсот "
      "восемьдесят пять тысяч четыреста семьдесят семь рублей 58 копеек");
}

void TestAmountWords::amountInWords() {
  QFETCH(qint64, units);
  QFETCH(QString, words);
  QCOMPARE(AmountInWords(Currency::FromUnits(units)), words);
}

void TestAmountWords::pluralForms_data() {
  QTest::addColumn<quint64>("n");
  QTest::addColumn<QString>("form");
  // The last two digits are looked at before the last one: 111 and 112 take the form of five,
  // while 101 and 1000001 take the form of one. Zero also takes the form of five.
  const std::pair<quint64, const char*> cases[] = {{0, "штук"},   {1, "штука"},   {2, "штуки"},   {4, "штуки"},
                                                   {5, "штук"},   {11, "штук"},   {12, "штук"},   {14, "штук"},
                                                   {21, "штука"}, {22, "штуки"},  {111, "штук"},  {112, "штук"},
                                                   {101, "штука"}, {1000001, "штука"}};
  for (const auto& [n, form] : cases) QTest::newRow(qPrintable(QString::number(n))) << n << QString::fromUtf8(form);
}

void TestAmountWords::pluralForms() {
  QFETCH(quint64, n);
  QFETCH(QString, form);
  QCOMPARE(PluralForm(n, QStringLiteral("штука"), QStringLiteral("штуки"), QStringLiteral("штук")), form);
}

// Nothing here needs an application object, so none is created.
QTEST_APPLESS_MAIN(TestAmountWords)
#include "tst_amountwords.moc"
