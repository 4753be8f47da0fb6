/*
 * Both functions round the magnitude in whole units and put the sign back last, so 1.005 and
 * -1.005 round to values of equal size.
 */
#include "rounding.h"

#include <QLocale>
#include <QString>

namespace {
qint64 Pow10(int AExp) {
  qint64 r = 1;
  while (AExp-- > 0) r *= 10;
  return r;
}
}  // namespace

Currency RoundDecimal(double AValue, int AScale, bool* AOk) {
  QString s = QString::number(AValue, 'f', QLocale::FloatingPointShortest);
  const bool neg = s.startsWith(QLatin1Char('-'));
  if (neg) s.remove(0, 1);
  const qsizetype dot = s.indexOf(QLatin1Char('.'));
  const QString ip = dot < 0 ? s : s.left(dot);
  QString fp = dot < 0 ? QString() : s.mid(dot + 1);
  // Pads to AScale + 1 digits, so fp.at(AScale), the digit that decides the rounding, exists even
  // for a whole number.
  fp = fp.leftJustified(AScale + 1, QLatin1Char('0'));
  const bool ok = ip.size() <= 18 - AScale;
  if (AOk) *AOk = ok;
  if (!ok) return Currency{};
  qint64 units = ip.toLongLong() * Pow10(AScale) + (AScale ? fp.left(AScale).toLongLong() : 0);
  if (fp.at(AScale) >= QLatin1Char('5')) ++units;
  units *= Pow10(4 - AScale);
  return Currency::FromUnits(neg ? -units : units);
}

Currency RoundCurrency(Currency AValue, int AScale) {
  const qint64 step = Pow10(4 - AScale);
  const qint64 u = AValue.Units;
  // At scale 2 step is 100: 12350 units become 12400 and 12349 become 12300. At scale 4 step is 1
  // and nothing changes.
  const qint64 mag = ((u < 0 ? -u : u) + step / 2) / step * step;
  return Currency::FromUnits(u < 0 ? -mag : mag);
}
