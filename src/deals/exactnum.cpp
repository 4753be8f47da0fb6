#include "exactnum.h"

#include <QRegularExpression>
#include <algorithm>

bool TextToCurrency(const QString& AText, int ADecimals, Currency& AValue, bool* AIsEmpty) {
  QString t = AText;
  t.remove(QLatin1Char(' '));
  t.remove(QChar(0x00A0));
  t.remove(QChar(0x202F));
  if (AIsEmpty) *AIsEmpty = t.isEmpty();
  if (t.isEmpty()) return false;
  t.replace(LocaleDecimalSeparator(), QLatin1Char('.'));
  static const QRegularExpression re(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
  const QRegularExpressionMatch m = re.match(t);
  if (!m.hasMatch()) return false;
  const QString whole = m.captured(2);
  QString frac = m.captured(3);
  if (whole.isEmpty() && frac.isEmpty()) return false;
  // At most 14 whole digits: the value stays far inside the 64-bit units.
  QString digits = whole;
  while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
  if (digits.size() > 14) return false;
  qint64 units = 0;
  for (QChar c : digits) units = units * 10 + c.digitValue();
  // Four places of the type, the fifth one decides the rounding.
  frac = frac.leftJustified(5, QLatin1Char('0'));
  for (int i = 0; i < 4; ++i) units = units * 10 + frac.at(i).digitValue();
  // Rounding to ADecimals places; the digits beyond the fourth only matter
  // when the fourth place is kept.
  const int d = std::clamp(ADecimals, 0, 4);
  qint64 step = 1;
  for (int i = d; i < 4; ++i) step *= 10;
  if (step > 1) {
    const qint64 r = units % step;
    units -= r;
    if (2 * r >= step) units += step;
  } else {
    if (frac.at(4).digitValue() >= 5) ++units;
  }
  AValue = Currency::FromUnits(m.captured(1) == QLatin1String("-") ? -units : units);
  return true;
}

Currency VarToCurr(const Variant& AValue) {
  if (AValue.IsNull()) return Currency();
  return AValue.AsCurrency();
}
