/*
 * Converts, compares and calculates with a value that is null or one of six types, held in FData.
 * The As conversions return a result or throw; apart from AsString, they throw on null. The binary
 * operators instead return null when an operand is null, then let KindOf choose the kind to
 * calculate in and convert both sides to it. Text is read and written with the locale's decimal
 * separator and short date format, with a point and ISO dates accepted on input.
 */
#include "variant.h"

#include <QLocale>
#include <cmath>
#include <limits>

#include "decimal.h"

EVariantError::EVariantError(const QString& AMsg) : std::runtime_error(AMsg.toStdString()) {}

Variant::Variant(const QDate& AValue) {
  // An invalid date is not stored; the value stays as default-constructed.
  if (AValue.isValid()) FData = AValue;
}

// Bool and String do not count, although AsInt64 and AsDouble can convert them. Equality and
// Compare rely on this to keep Int 1 apart from Bool true.
bool Variant::IsNumeric() const {
  Type t = VType();
  return t == Type::Int || t == Type::Real || t == Type::Currency;
}

QString Variant::TypeName() const {
  switch (VType()) {
    case Type::Null: return QStringLiteral("Null");
    case Type::Int: return QStringLiteral("Integer");
    case Type::Real: return QStringLiteral("Double");
    case Type::Currency: return QStringLiteral("Currency");
    case Type::String: return QStringLiteral("String");
    case Type::Bool: return QStringLiteral("Boolean");
    case Type::Date: return QStringLiteral("Date");
  }
  return {};
}

void Variant::RaiseConvert(const char* ATarget) const {
  // Null is tested first because it has no text worth quoting. Both paths throw, which is why
  // callers can end with this call and return nothing.
  if (IsNull()) throw EVariantError(QStringLiteral("Variant is null"));
  throw EVariantError(QStringLiteral("Значение \"%1\" (%2) не может быть преобразовано в тип %3.")
                          .arg(AsString(), TypeName(), QString::fromLatin1(ATarget)));
}

bool IsDbDate(const QDate& ADate) {
  // QDate can hold years outside 1 to 9999, so validity alone is not enough.
  return ADate.isValid() && ADate >= QDate(1, 1, 1) && ADate <= QDate(9999, 12, 31);
}

QString FloatToStr(double AValue) {
  // General format: the exponent form only for very large or small values.
  return QString::number(AValue, 'g', 15).replace('.', LocaleDecimalSeparator());
}

// Parses a number written with either the locale's separator or a point.
static bool ParseDouble(const QString& AText, double& AResult) {
  QString t = AText.trimmed();
  if (t.isEmpty()) return false;
  t.replace(LocaleDecimalSeparator(), '.');
  bool ok = false;
  AResult = t.toDouble(&ok);
  return ok && std::isfinite(AResult);
}

QString Variant::AsString() const {
  switch (VType()) {
    case Type::Null: return QString();
    case Type::Int: return QString::number(std::get<qint64>(FData));
    case Type::Real: return FloatToStr(std::get<double>(FData));
    case Type::Currency: return CurrToStr(std::get<Currency>(FData));
    case Type::String: return std::get<QString>(FData);
    // These words do not follow the locale, and AsBoolean reads them back in either case.
    case Type::Bool: return std::get<bool>(FData) ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Date: return QLocale().toString(std::get<QDate>(FData), QLocale::ShortFormat);
  }
  return QString();
}

qint64 Variant::AsInt64() const {
  switch (VType()) {
    case Type::Int: return std::get<qint64>(FData);
    case Type::Real: {
      double d = std::get<double>(FData);
      // The bound lies just under 2^63, about 9.223e18, so llround cannot overflow. NaN fails the
      // comparison too and ends in the error. Halves round away from zero: 2.5 gives 3.
      if (std::fabs(d) < 9.2e18) return std::llround(d);
      break;
    }
    case Type::Currency: {
      qint64 u = std::get<Currency>(FData).Units;
      // Half away from zero.
      return u >= 0 ? (u + Currency::Scale / 2) / Currency::Scale : -((-u + Currency::Scale / 2) / Currency::Scale);
    }
    case Type::Bool: return std::get<bool>(FData) ? 1 : 0;
    case Type::String: {
      bool ok = false;
      // Only whole numbers pass: "1.5" throws here, though AsDouble accepts it.
      qint64 v = std::get<QString>(FData).trimmed().toLongLong(&ok);
      if (ok) return v;
      break;
    }
    default: break;
  }
  RaiseConvert("Integer");
}

bool Variant::HasFraction() const {
  switch (VType()) {
    case Type::Real: {
      const double d = std::get<double>(FData);
      // NaN differs from itself and would look like a fraction; it is left for AsInt64 to refuse.
      return std::isfinite(d) && d != std::trunc(d);
    }
    case Type::Currency: return std::get<Currency>(FData).Units % Currency::Scale != 0;
    // Text is not examined, since AsInt64 itself rejects text with a fraction.
    default: return false;
  }
}

qint64 Variant::AsWholeInt64() const {
  // This must come before AsInt64, which would silently round 2.5 to 3.
  if (HasFraction()) throw EVariantError(QStringLiteral("Число %1 не целое.").arg(AsString()));
  return AsInt64();
}

int Variant::AsInteger() const {
  qint64 v = AsInt64();
  // The test is made on 64 bits, before the cast: 2147483648 throws instead of wrapping to a
  // negative number.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    throw EVariantError(QStringLiteral("Число %1 не помещается в целый тип.").arg(v));
  return int(v);
}

double Variant::AsDouble() const {
  switch (VType()) {
    case Type::Int: return double(std::get<qint64>(FData));
    case Type::Real: return std::get<double>(FData);
    case Type::Currency: return std::get<Currency>(FData).ToDouble();
    case Type::Bool: return std::get<bool>(FData) ? 1.0 : 0.0;
    case Type::String: {
      double d;
      if (ParseDouble(std::get<QString>(FData), d)) return d;
      break;
    }
    default: break;
  }
  RaiseConvert("Double");
}

Currency Variant::AsCurrency() const {
  switch (VType()) {
    case Type::Int: return Currency::FromInt(std::get<qint64>(FData));
    case Type::Real: return Currency::FromDouble(std::get<double>(FData));
    case Type::Currency: return std::get<Currency>(FData);
    case Type::Bool: return Currency::FromInt(std::get<bool>(FData) ? 1 : 0);
    case Type::String: {
      Currency c;
      // Text goes straight to the decimal parser and does not pass through a double as in
      // AsDouble.
      if (DecimalFromText(std::get<QString>(FData), CurrencyDecimals, c)) return c;
      break;
    }
    default: break;
  }
  RaiseConvert("Currency");
}

bool Variant::AsBoolean() const {
  switch (VType()) {
    case Type::Bool: return std::get<bool>(FData);
    case Type::Int: return std::get<qint64>(FData) != 0;
    case Type::Real: return std::get<double>(FData) != 0.0;
    case Type::Currency: return std::get<Currency>(FData).Units != 0;
    case Type::String: {
      QString s = std::get<QString>(FData).trimmed();
      // Words are tried before numbers: "TRUE" is true, "0" is false, "2" is true, and "yes"
      // throws.
      if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
      if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
      double d = 0;
      if (ParseDouble(s, d)) return d != 0.0;
      break;
    }
    default: break;
  }
  RaiseConvert("Boolean");
}

QDate Variant::AsDate() const {
  switch (VType()) {
    case Type::Date: return std::get<QDate>(FData);
    case Type::String: {
      const QString s = std::get<QString>(FData).trimmed();
      QDate d = QLocale().toDate(s, QLocale::ShortFormat);
      // ISO form is tried only when the locale's short format does not match, so the locale wins
      // where a text fits both.
      if (!d.isValid()) d = QDate::fromString(s, Qt::ISODate);
      if (d.isValid()) return d;
      break;
    }
    default: break;
  }
  RaiseConvert("Date");
}

namespace {

// The order matters: KindOf takes the larger of two kinds, so Int with Currency gives Currency,
// and Real wins over both.
enum class NumKind { Int, Currency, Real };

NumKind KindOf(const Variant& A, const Variant& B) {
  using T = Variant::Type;
  auto k = [](const Variant& v) {
    switch (v.VType()) {
      case T::Int: return NumKind::Int;
      case T::Currency: return NumKind::Currency;
      case T::Real: return NumKind::Real;
      // Text takes part as Real, so "2" times Int 3 gives Real 6. Whether the text is a number
      // shows only later, in AsDouble.
      case T::String: return NumKind::Real;
      default:
        throw EVariantError(QStringLiteral("Недопустимая операция над значением типа %1.").arg(v.TypeName()));
    }
  };
  return std::max(k(A), k(B));
}

bool AddOverflows(qint64 a, qint64 b, qint64& r) { return __builtin_add_overflow(a, b, &r); }
bool SubOverflows(qint64 a, qint64 b, qint64& r) { return __builtin_sub_overflow(a, b, &r); }

[[noreturn]] void Overflow() { throw EVariantError(QStringLiteral("Переполнение при вычислении.")); }

}  // namespace

Variant operator+(const Variant& A, const Variant& B) {
  // Null is handled before KindOf, which would throw on it. Null plus a Bool is therefore null,
  // not an error.
  if (A.IsNull() || B.IsNull()) return Variant();
  // Two texts are joined, not added: "2" + "3" gives "23", while "2" - "3" gives Real -1. Text
  // with a number is added as Real.
  if (A.VType() == Variant::Type::String && B.VType() == Variant::Type::String)
    return Variant(std::get<QString>(A.FData) + std::get<QString>(B.FData));
  qint64 r;
  switch (KindOf(A, B)) {
    case NumKind::Int:
      if (AddOverflows(A.AsInt64(), B.AsInt64(), r)) Overflow();
      return Variant(r);
    case NumKind::Currency:
      // Both sides count units of the same scale, so the counts add directly: Int 2 and Currency
      // 1.5 give 3.5.
      if (AddOverflows(A.AsCurrency().Units, B.AsCurrency().Units, r)) Overflow();
      return Variant(Currency::FromUnits(r));
    case NumKind::Real: return Variant(A.AsDouble() + B.AsDouble());
  }
  return Variant();
}

Variant operator-(const Variant& A, const Variant& B) {
  if (A.IsNull() || B.IsNull()) return Variant();
  qint64 r;
  switch (KindOf(A, B)) {
    case NumKind::Int:
      if (SubOverflows(A.AsInt64(), B.AsInt64(), r)) Overflow();
      return Variant(r);
    case NumKind::Currency:
      if (SubOverflows(A.AsCurrency().Units, B.AsCurrency().Units, r)) Overflow();
      return Variant(Currency::FromUnits(r));
    case NumKind::Real: return Variant(A.AsDouble() - B.AsDouble());
  }
  return Variant();
}

Variant operator*(const Variant& A, const Variant& B) {
  if (A.IsNull() || B.IsNull()) return Variant();
  switch (KindOf(A, B)) {
    case NumKind::Int: {
      qint64 r;
      if (__builtin_mul_overflow(A.AsInt64(), B.AsInt64(), &r)) Overflow();
      return Variant(r);
    }
    case NumKind::Currency: {
      // Multiplying the unit counts directly would carry the scale twice, hence the separate
      // helper.
      return Variant(MulCurrency(A.AsCurrency(), B.AsCurrency(), CurrencyDecimals));
    }
    case NumKind::Real: return Variant(A.AsDouble() * B.AsDouble());
  }
  return Variant();
}

Variant operator/(const Variant& A, const Variant& B) {
  if (A.IsNull() || B.IsNull()) return Variant();
  // Only the exception matters. AsDouble alone would let a Bool through as 1 or 0.
  KindOf(A, B);  // refuses non-numbers
  double d = B.AsDouble();
  // Without this test a double division would yield infinity or NaN instead of an error.
  if (d == 0.0) throw EVariantError(QStringLiteral("Деление на ноль."));
  // The result is Real even for two integers: 6 / 4 gives 1.5.
  return Variant(A.AsDouble() / d);
}

Variant Variant::operator-() const {
  switch (VType()) {
    case Type::Null: return Variant();
    case Type::Int: return Variant(-std::get<qint64>(FData));
    case Type::Real: return Variant(-std::get<double>(FData));
    case Type::Currency: return Variant(Currency::FromUnits(-std::get<Currency>(FData).Units));
    // Text is refused here, although the binary operators accept a number written as text.
    default: throw EVariantError(QStringLiteral("Недопустимая операция над значением типа %1.").arg(TypeName()));
  }
}

bool operator==(const Variant& A, const Variant& B) {
  // Two nulls are equal, unlike in SQL, and null equals nothing else.
  if (A.IsNull() || B.IsNull()) return A.IsNull() && B.IsNull();
  if (A.IsNumeric() && B.IsNumeric()) {
    if (A.VType() == Variant::Type::Real || B.VType() == Variant::Type::Real) return A.AsDouble() == B.AsDouble();
    // Integers are compared as integers, because a double cannot tell all neighbours apart above
    // 2^53.
    if (A.VType() == Variant::Type::Int && B.VType() == Variant::Type::Int) return A.AsInt64() == B.AsInt64();
    return A.AsCurrency() == B.AsCurrency();
  }
  // Values of different types are unequal here without an error: Int 1 is not equal to "1".
  // Compare throws for the same pair.
  return A.FData == B.FData;
}

int Variant::Compare(const Variant& A, const Variant& B) {
  // Null sorts before other values: null against 5 gives 0 - 1 = -1, and two nulls give 0.
  if (A.IsNull() || B.IsNull()) return int(!A.IsNull()) - int(!B.IsNull());
  auto sign = [](auto c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
  if (A.IsNumeric() && B.IsNumeric()) {
    if (A.VType() == Type::Real || B.VType() == Type::Real) {
      double a = A.AsDouble(), b = B.AsDouble();
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    if (A.VType() == Type::Int && B.VType() == Type::Int) {
      qint64 a = A.AsInt64(), b = B.AsInt64();
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    Currency a = A.AsCurrency(), b = B.AsCurrency();
    return a < b ? -1 : (a > b ? 1 : 0);
  }
  if (A.VType() != B.VType())
    throw EVariantError(QStringLiteral("Значения типов %1 и %2 несравнимы.").arg(A.TypeName(), B.TypeName()));
  switch (A.VType()) {
    // QString::compare may return any positive or negative number, so it is reduced to -1, 0 or 1.
    // The order is by character code and case-sensitive, not by locale.
    case Type::String: return sign(std::get<QString>(A.FData).compare(std::get<QString>(B.FData)));
    case Type::Bool: return int(std::get<bool>(A.FData)) - int(std::get<bool>(B.FData));
    case Type::Date: {
      QDate a = std::get<QDate>(A.FData), b = std::get<QDate>(B.FData);
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    default: return 0;
  }
}

Currency RoundHalfAway(const Variant& AValue, int ADecimals) {
  // Real and text values are passed on with ADecimals without going through AsCurrency first,
  // since rounding twice can change the result: 0.0449 to three places is 0.045 and then 0.05 to
  // two, but 0.04 directly.
  if (AValue.VType() == Variant::Type::Real) return DoubleToCurrency(AValue.AsDouble(), ADecimals);
  if (AValue.VType() == Variant::Type::String) {
    Currency c;
    if (DecimalFromText(AValue.AsString(), ADecimals, c)) return c;
  }
  // Integers, currency and booleans arrive here, as does text the parser refused. Null and dates
  // make AsCurrency throw.
  return RoundCurrency(AValue.AsCurrency(), ADecimals);
}
