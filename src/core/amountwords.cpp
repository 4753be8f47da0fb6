/*
 * Spells numbers and sums of money in Russian by cutting the value into groups of three digits.
 * Each group is put into words on its own and followed by the name of its scale, in the form and
 * gender that the group calls for. A sum is first rounded to whole kopecks, then split; the rubles
 * take the word path, and the kopecks stay digits with a matching noun.
 */
#include "amountwords.h"

#include <QStringList>
#include <array>

namespace {

// The index is the number itself, up to 19. The empty entries here and in the two tables below are
// placeholders that AppendTriad does not reach.
const std::array<const char*, 20> Units = {
    "",           "один",        "два",        "три",          "четыре",      "пять",         "шесть",
    "семь",       "восемь",      "девять",     "десять",       "одиннадцать", "двенадцать",   "тринадцать",
    "четырнадцать", "пятнадцать", "шестнадцать", "семнадцать", "восемнадцать", "девятнадцать"};
const std::array<const char*, 10> Tens = {"",         "",          "двадцать",   "тридцать",  "сорок",
                                          "пятьдесят", "шестьдесят", "семьдесят", "восемьдесят", "девяносто"};
const std::array<const char*, 10> Hundreds = {"",          "сто",        "двести",    "триста",    "четыреста",
                                              "пятьсот",  "шестьсот",   "семьсот",   "восемьсот", "девятьсот"};

// The scales above a thousand: the forms for 1, 2–4 and 5 of them.
struct TScale {
  const char* One;
  const char* Few;
  const char* Many;
  // Thousands are feminine and the larger scales masculine: "две тысячи" but "два миллиона".
  bool Feminine;
};
// The index is the power of a thousand. Seven entries cover the whole range of quint64, which ends
// a little above 18 quintillion.
const std::array<TScale, 7> Scales = {{
    {"", "", "", false},
    {"тысяча", "тысячи", "тысяч", true},
    {"миллион", "миллиона", "миллионов", false},
    {"миллиард", "миллиарда", "миллиардов", false},
    {"триллион", "триллиона", "триллионов", false},
    {"квадриллион", "квадриллиона", "квадриллионов", false},
    {"квинтиллион", "квинтиллиона", "квинтиллионов", false},
}};

// 1..999 in words.
void AppendTriad(QStringList& AWords, int AValue, bool AFeminine) {
  // 342 gives "триста", "сорок" and then "два", or "две" in the feminine.
  if (AValue >= 100) AWords << QString::fromUtf8(Hundreds[size_t(AValue / 100)]);
  const int rest = AValue % 100;
  if (rest >= 20) {
    AWords << QString::fromUtf8(Tens[size_t(rest / 10)]);
    const int u = rest % 10;
    if (u == 1 && AFeminine) AWords << QStringLiteral("одна");
    else if (u == 2 && AFeminine) AWords << QStringLiteral("две");
    else if (u > 0) AWords << QString::fromUtf8(Units[size_t(u)]);
  } else if (rest == 1 && AFeminine) {
    AWords << QStringLiteral("одна");
  } else if (rest == 2 && AFeminine) {
    AWords << QStringLiteral("две");
  } else if (rest > 0) {
    AWords << QString::fromUtf8(Units[size_t(rest)]);
  }
}

}  // namespace

QString PluralForm(quint64 AValue, const QString& AOne, const QString& AFew, const QString& AMany) {
  const quint64 rest100 = AValue % 100;
  const quint64 rest10 = AValue % 10;
  // Tested before the last digit, which would mislead here: 112 takes AMany, while 122 takes AFew.
  if (rest100 >= 11 && rest100 <= 14) return AMany;
  if (rest10 == 1) return AOne;
  if (rest10 >= 2 && rest10 <= 4) return AFew;
  return AMany;
}

QString NumberInWords(quint64 AValue, bool AFeminine) {
  if (AValue == 0) return QStringLiteral("ноль");
  std::array<int, Scales.size()> triads{};
  // The lowest group comes first: 45680 gives 680 at index 0 and 45 at index 1.
  for (size_t i = 0; i < triads.size(); ++i, AValue /= 1000) triads[i] = int(AValue % 1000);
  QStringList words;
  for (size_t i = triads.size(); i-- > 0;) {
    const int t = triads[i];
    // An empty group drops its scale name too, so 1000000 is "один миллион" with no thousands.
    if (t == 0) continue;
    AppendTriad(words, t, i == 0 ? AFeminine : Scales[i].Feminine);
    if (i > 0)
      words << PluralForm(quint64(t), QString::fromUtf8(Scales[i].One), QString::fromUtf8(Scales[i].Few),
                          QString::fromUtf8(Scales[i].Many));
  }
  return words.join(QLatin1Char(' '));
}

QString AmountInWords(Currency AValue) {
  const bool negative = AValue.Units < 0;
  // The magnitude as unsigned: the most negative value has no positive twin.
  const quint64 units = negative ? quint64(0) - quint64(AValue.Units) : quint64(AValue.Units);
  constexpr quint64 perKopeck = quint64(Currency::Scale) / 100;
  // Rounding comes before the split so that it can carry: 1 ruble 99.5 kopecks becomes 200
  // kopecks, that is 2 rubles 00.
  const quint64 kopecksAll = units / perKopeck + (units % perKopeck >= perKopeck / 2 ? 1 : 0);
  const quint64 rubles = kopecksAll / 100;
  const int kopecks = int(kopecksAll % 100);
  QString text = NumberInWords(rubles, false) + QLatin1Char(' ') +
                 PluralForm(rubles, QStringLiteral("рубль"), QStringLiteral("рубля"), QStringLiteral("рублей")) +
                 QLatin1Char(' ') + QString::number(kopecks).rightJustified(2, QLatin1Char('0')) + QLatin1Char(' ') +
                 PluralForm(quint64(kopecks), QStringLiteral("копейка"), QStringLiteral("копейки"),
                            QStringLiteral("копеек"));
  // A negative sum that rounds to zero gets no minus. The word is added before the capital letter
  // is set, so that it receives it.
  if (negative && kopecksAll > 0) text = QStringLiteral("минус ") + text;
  text[0] = text[0].toUpper();
  return text;
}
