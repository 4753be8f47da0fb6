/*
 * Turns text, doubles and integers into the fixed-point Currency, computes on exact decimals and
 * formats amounts. Text is cut up by SplitNumber and counted into units by DigitsToUnits; a double
 * takes the same path through its shortest decimal text. Arithmetic runs on TExactDec, whose value
 * is Units·10^-Scale in 128 bits, and comes back through ToCurrency, which rounds and then checks
 * the 64-bit range. DigitsToUnits and DivRoundHalfAway both send a half away from zero and have to
 * agree, or an amount would depend on its route. Arithmetic that does not fit raises
 * EVariantError, while the text readers report by their return value.
 */
#include "decimal.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "variant.h"

namespace {

[[noreturn]] void Overflow() { throw EVariantError(QStringLiteral("Переполнение при вычислении.")); }

// Zero or a negative exponent gives 1. The loop has no overflow check: 10^38 is the last power
// that fits, so callers must not ask for more.
__int128 Pow10(int AExp) {
  __int128 r = 1;
  while (AExp-- > 0) r *= 10;
  return r;
}

__int128 MulChecked(__int128 A, __int128 B) {
  __int128 r;
  if (__builtin_mul_overflow(A, B, &r)) Overflow();
  return r;
}

// The two values at the larger of their scales.
void Align(TExactDec& A, TExactDec& B) {
  // Scaling up the value with fewer places is exact: {15, 1} beside {225, 2} becomes {150, 2}, and
  // the units can then be added as integers.
  if (A.Scale < B.Scale) {
    A.Units = MulChecked(A.Units, Pow10(B.Scale - A.Scale));
    A.Scale = B.Scale;
  } else if (B.Scale < A.Scale) {
    B.Units = MulChecked(B.Units, Pow10(A.Scale - B.Scale));
    B.Scale = A.Scale;
  }
}

qint64 ToInt64(__int128 AValue) {
  if (AValue > std::numeric_limits<qint64>::max() || AValue < std::numeric_limits<qint64>::min()) Overflow();
  return qint64(AValue);
}

// The parts of a number's text: sign, whole digits and fraction digits, or
// false when the text is no number. Blanks (group separators) are dropped.
bool SplitNumber(const QString& AText, bool& ANeg, QString& AWhole, QString& AFrac, bool& AEmpty) {
  QString t = AText;
  t.remove(QLatin1Char(' '));
  t.remove(QChar(0x00A0));
  t.remove(QChar(0x202F));
  t = t.trimmed();
  AEmpty = t.isEmpty();
  if (AEmpty) return false;
  t.replace(LocaleDecimalSeparator(), QLatin1Char('.'));
  static const QRegularExpression re(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
  const QRegularExpressionMatch m = re.match(t);
  if (!m.hasMatch()) return false;
  ANeg = m.captured(1) == QLatin1String("-");
  AWhole = m.captured(2);
  AFrac = m.captured(3);
  // The pattern lets both digit groups be empty, so a lone sign or point gets this far and is
  // refused here; ".5" and "5." pass.
  if (AWhole.isEmpty() && AFrac.isEmpty()) return false;
  while (AWhole.size() > 1 && AWhole.startsWith(QLatin1Char('0'))) AWhole.remove(0, 1);
  return true;
}

// Counted after SplitNumber has removed leading zeros. Fourteen digits with four decimals make at
// most 10^18 units even after rounding up, so the casts to qint64 in the text readers cannot
// overflow.
constexpr int MaxWholeDigits = 14;

// Whole and fraction digits as a count of 10^-ADecimals, the fraction
// rounded once, a half going away from zero.
__int128 DigitsToUnits(const QString& AWhole, const QString& AFrac, int ADecimals) {
  __int128 units = 0;
  for (QChar c : AWhole) units = units * 10 + c.digitValue();
  // Missing places are filled with zeros: "12" and "3" at four places give 123000.
  for (int i = 0; i < ADecimals; ++i) units = units * 10 + (i < AFrac.size() ? AFrac.at(i).digitValue() : 0);
  // The first dropped digit decides alone: "12" and "345" at two places give 1234, and the 5 makes
  // it 1235. Callers apply the sign afterwards, so adding one here moves away from zero for
  // negative numbers too.
  if (AFrac.size() > ADecimals && AFrac.at(ADecimals).digitValue() >= 5) ++units;
  return units;
}

}  // namespace

Currency Currency::FromInt(qint64 AValue) {
  // Compared by division before multiplying, because a signed overflow would already be undefined
  // behaviour.
  if (AValue > std::numeric_limits<qint64>::max() / Scale || AValue < std::numeric_limits<qint64>::min() / Scale)
    throw EVariantError(QStringLiteral("Переполнение при преобразовании числа %1 в денежный тип.").arg(AValue));
  return Currency{AValue * Scale};
}

Currency Currency::FromDouble(double AValue) { return DoubleToCurrency(AValue, CurrencyDecimals); }

Currency DoubleToCurrency(double AValue, int ADecimals) {
  Currency c;
  // The shortest text that reads back as the same double keeps the digits a person would expect:
  // 1.005 is stored slightly below that value, yet its text rounds to 1.01 at two places.
  QString text = QString::number(AValue, 'f', QLocale::FloatingPointShortest);
  text.replace(QLatin1Char('.'), LocaleDecimalSeparator());
  if (!std::isfinite(AValue) || std::fabs(AValue) >= 9.2e14 || !DecimalFromText(text, ADecimals, c))
    throw EVariantError(QStringLiteral("Переполнение при преобразовании числа %1 в денежный тип.").arg(AValue));
  return c;
}

TExactDec TExactDec::Rounded(int ADecimals) const {
  if (ADecimals >= Scale) return {MulChecked(Units, Pow10(ADecimals - Scale)), ADecimals};
  // {12345, 4} at two places is 12345 / 100, giving 123; {12350, 4} is exactly a half and gives
  // 124.
  return {DivRoundHalfAway(Units, Pow10(Scale - ADecimals)), ADecimals};
}

Currency TExactDec::ToCurrency(int ADecimals) const {
  const TExactDec r = Rounded(ADecimals);
  // Currency counts in four places, so the rounded units are scaled back up: 1.23 at two places is
  // 123 and becomes 12300.
  return Currency::FromUnits(ToInt64(MulChecked(r.Units, Pow10(CurrencyDecimals - ADecimals))));
}

TExactDec operator+(const TExactDec& A, const TExactDec& B) {
  TExactDec a = A, b = B;
  Align(a, b);
  if (__builtin_add_overflow(a.Units, b.Units, &a.Units)) Overflow();
  return a;
}

TExactDec operator-(const TExactDec& A, const TExactDec& B) {
  TExactDec a = A, b = B;
  Align(a, b);
  if (__builtin_sub_overflow(a.Units, b.Units, &a.Units)) Overflow();
  return a;
}

TExactDec operator*(const TExactDec& A, const TExactDec& B) {
  // Multiplying the units adds the scales, so nothing is lost before the one rounding below.
  TExactDec r{MulChecked(A.Units, B.Units), A.Scale + B.Scale};
  // Places beyond the eighteenth decide nothing a field can hold.
  return r.Scale > 18 ? r.Rounded(18) : r;
}

TExactDec TExactDec::Div(const TExactDec& A, const TExactDec& B, int ADecimals) {
  if (B.Units == 0) throw EVariantError(QStringLiteral("Деление на ноль."));
  // A.Units·10^-A.Scale / (B.Units·10^-B.Scale) in units of 10^-ADecimals.
  __int128 num = A.Units, den = B.Units;
  // The power of ten goes to whichever side keeps it whole. For 1 / 3 at two places with both
  // scales 4, the shift is 2: 1000000 / 30000 gives 33, that is 0.33.
  const int shift = ADecimals + B.Scale - A.Scale;
  if (shift >= 0)
    num = MulChecked(num, Pow10(shift));
  else
    den = MulChecked(den, Pow10(-shift));
  return {DivRoundHalfAway(num, den), ADecimals};
}

Currency VarToCurr(const Variant& AValue) { return AValue.IsNull() ? Currency() : AValue.AsCurrency(); }

__int128 DivRoundHalfAway(__int128 ANum, __int128 ADen) {
  // A positive divisor leaves the sign of the result in ANum, which the rounding step needs when
  // the quotient is 0.
  if (ADen < 0) {
    ANum = -ANum;
    ADen = -ADen;
  }
  __int128 q = ANum / ADen;
  const __int128 r = ANum % ADen;
  const __int128 absR = r < 0 ? -r : r;
  // Same test as 2·absR >= ADen, but without a doubling that could overflow. For -5 / 2 the
  // quotient is -2 and the remainder 1 in size, so the result is -3.
  if (absR >= ADen - absR) q += ANum < 0 ? -1 : 1;
  return q;
}

Currency RoundCurrency(Currency AValue, int ADecimals) {
  return TExactDec::Of(AValue).ToCurrency(ADecimals);
}

Currency MulCurrency(Currency A, Currency B, int ADecimals) {
  return (TExactDec::Of(A) * TExactDec::Of(B)).ToCurrency(ADecimals);
}

TDecimalRead ReadDecimal(const QString& AText, int ADecimals, Currency& AValue) {
  bool neg = false, empty = false;
  QString whole, frac;
  if (!SplitNumber(AText, neg, whole, frac, empty)) return empty ? TDecimalRead::Empty : TDecimalRead::NotNumber;
  if (whole.size() > MaxWholeDigits) return TDecimalRead::TooLarge;
  // Zeros after the last digit the field holds change nothing.
  while (frac.size() > ADecimals && frac.endsWith(QLatin1Char('0'))) frac.chop(1);
  // Past this point the fraction fits the field, so DigitsToUnits only pads it and never rounds.
  // AValue is left untouched on every refusal.
  if (frac.size() > ADecimals) return TDecimalRead::TooManyDecimals;
  const qint64 units = qint64(DigitsToUnits(whole, frac, CurrencyDecimals));
  AValue = Currency::FromUnits(neg ? -units : units);
  return TDecimalRead::Ok;
}

QString DecimalReadMessage(TDecimalRead ARead, const QString& AText, int ADecimals) {
  switch (ARead) {
    case TDecimalRead::Ok: return QString();
    case TDecimalRead::Empty: return QStringLiteral("Не указано число.");
    case TDecimalRead::NotNumber: return QStringLiteral("\"%1\" не является правильным числом.").arg(AText.trimmed());
    case TDecimalRead::TooManyDecimals: return QStringLiteral("Не более %1 знаков после запятой").arg(ADecimals);
    case TDecimalRead::TooLarge:
      return QStringLiteral("Число \"%1\" слишком велико: допускается не более %2 цифр до запятой.")
          .arg(AText.trimmed())
          .arg(MaxWholeDigits);
  }
  return QString();
}

bool DecimalFromText(const QString& AText, int ADecimals, Currency& AValue) {
  bool neg = false, empty = false;
  QString whole, frac;
  if (!SplitNumber(AText, neg, whole, frac, empty) || whole.size() > MaxWholeDigits) return false;
  const __int128 units = DigitsToUnits(whole, frac, ADecimals) * Pow10(CurrencyDecimals - ADecimals);
  AValue = Currency::FromUnits(qint64(neg ? -units : units));
  return true;
}

QChar LocaleDecimalSeparator() {
  QString point = QLocale().decimalPoint();
  return point.isEmpty() ? QChar('.') : point.at(0);
}

QString CurrToStr(Currency AValue) {
  const qint64 units = AValue.Units;
  const bool neg = units < 0;
  // Subtracting in unsigned arithmetic gives the right magnitude even for the smallest qint64,
  // which has no positive counterpart.
  const quint64 abs = neg ? quint64(0) - quint64(units) : quint64(units);
  QString s = QString::number(abs / Currency::Scale);
  if (const quint64 frac = abs % Currency::Scale) {
    // Padding to four digits keeps the leading zeros: 10500 units leave 500, written "0500" and
    // cut to "05", so the text reads 1.05 and not 1.5.
    QString f = QStringLiteral("%1").arg(frac, CurrencyDecimals, 10, QChar('0'));
    while (f.endsWith('0')) f.chop(1);
    s += LocaleDecimalSeparator() + f;
  }
  return neg ? QStringLiteral("-") + s : s;
}

QString CurrToGroupedStr(Currency AValue, int ADecimals) {
  // Rounding comes before the split so that a carry reaches the whole part: 1.999 at two places
  // becomes 2.00. The sign is taken afterwards, so -0.001 shows no minus.
  const qint64 units = RoundCurrency(AValue, ADecimals).Units;
  const bool neg = units < 0;
  const quint64 abs = neg ? quint64(0) - quint64(units) : quint64(units);
  QString s = QLocale().toString(qulonglong(abs / Currency::Scale));
  if (ADecimals > 0) {
    quint64 frac = abs % Currency::Scale;
    // Drops only zeros, as the value is already rounded: 1.25 at two places leaves 2500, which
    // becomes 25.
    for (int i = ADecimals; i < CurrencyDecimals; ++i) frac /= 10;
    s += LocaleDecimalSeparator() + QStringLiteral("%1").arg(frac, ADecimals, 10, QChar('0'));
  }
  return neg ? QStringLiteral("-") + s : s;
}
