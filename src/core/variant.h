#pragma once

#include <QDate>
#include <QString>
#include <compare>
#include <cstdint>
#include <stdexcept>
#include <variant>

#include <QMetaType>

// Fixed-point money: a 64-bit count of ten-thousandths.
struct Currency {
  static constexpr qint64 Scale = 10000;
  qint64 Units = 0;

  static Currency FromUnits(qint64 AUnits) { return Currency{AUnits}; }
  static Currency FromInt(qint64 AValue);
  // Nearest ten-thousandth, a half going away from zero; raises on overflow.
  static Currency FromDouble(double AValue);
  double ToDouble() const { return double(Units) / Scale; }
  auto operator<=>(const Currency&) const = default;
};

// A failed conversion or operation of a variant ("Variant is null", a text
// that is no number, a type that does not convert).
class EVariantError : public std::runtime_error {
 public:
  explicit EVariantError(const QString& AMsg);
  QString Message() const { return QString::fromUtf8(what()); }
};

// The one value type of the system: null, integer, real, fixed-point
// currency, string, Boolean or date.
class Variant {
 public:
  enum class Type { Null, Int, Real, Currency, String, Bool, Date };

  Variant() = default;
  Variant(int AValue) : FData(qint64(AValue)) {}
  Variant(qint64 AValue) : FData(AValue) {}
  Variant(double AValue) : FData(AValue) {}
  Variant(Currency AValue) : FData(AValue) {}
  Variant(const QString& AValue) : FData(AValue) {}
  Variant(const char* AValue) : FData(QString::fromUtf8(AValue)) {}
  Variant(bool AValue) : FData(AValue) {}
  Variant(const QDate& AValue);

  static Variant Null() { return Variant(); }

  Type VType() const { return Type(FData.index()); }
  bool IsNull() const { return VType() == Type::Null; }
  bool IsNumeric() const;  // integer, real or currency
  QString TypeName() const;

  // Conversions. AsString of null is the empty string; every other
  // conversion of null raises "Variant is null".
  QString AsString() const;
  int AsInteger() const;  // 32-bit; a real or currency is rounded
  qint64 AsInt64() const;
  // The value as a whole number, never rounded: a fraction, or a text that
  // is no integer, raises.
  qint64 AsWholeInt64() const;
  // Whether the value is a number with a fractional part.
  bool HasFraction() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  bool AsBoolean() const;
  QDate AsDate() const;

  // Null in, null out; + of two strings joins them; integer, real and
  // currency mix as numbers (integer with integer stays integer, currency
  // with integer or currency stays currency, anything with real is real;
  // division is always real).
  friend Variant operator+(const Variant& A, const Variant& B);
  friend Variant operator-(const Variant& A, const Variant& B);
  friend Variant operator*(const Variant& A, const Variant& B);
  friend Variant operator/(const Variant& A, const Variant& B);
  Variant operator-() const;

  // Exact equality as stored data compares: null equals only null, numbers
  // compare by value whatever their kind, strings exactly.
  friend bool operator==(const Variant& A, const Variant& B);
  // Ordering: null sorts before everything; numbers by value, strings by
  // code points, dates and Booleans in their order; mixed kinds raise.
  static int Compare(const Variant& A, const Variant& B);

 private:
  std::variant<std::monostate, qint64, double, Currency, QString, bool, QDate> FData;
  [[noreturn]] void RaiseConvert(const char* ATarget) const;
};

// The value brought to ADecimals (0..4) places, a half going away from
// zero: exactly for integers and currency, through a double otherwise.
Currency RoundHalfAway(const Variant& AValue, int ADecimals);

// Whether the database engine can keep the date: 01.01.0001 to
// 31.12.9999.
bool IsDbDate(const QDate& ADate);

// Decimal separator of the user's locale (QLocale's default).
QChar LocaleDecimalSeparator();
// Shortest general text of a number: no thousands separator, the locale's
// decimal separator, no trailing zeros.
QString FloatToStr(double AValue);
QString CurrToStr(Currency AValue);
// AValue rounded to ADecimals (0..4) places, with every one of them shown
// and the locale's group separator: "45 680,00".
QString CurrToGroupedStr(Currency AValue, int ADecimals);
Q_DECLARE_METATYPE(Variant)
