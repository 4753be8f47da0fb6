#pragma once

#include <QString>
#include <QtGlobal>

#include "variant.h"

// Every parsing, formatting and rounding of the fixed-point type Currency
// (a 64-bit count of ten-thousandths, declared with the variant) is in this
// file and decimal.cpp; no value passes through binary floating point on
// the way.
constexpr int CurrencyDecimals = 4;

// An exact decimal of any scale up to 18: what formulas compute with. A
// product keeps every digit of its operands; only a division and the final
// store round, each to a scale named by the caller.
struct TExactDec {
  __int128 Units = 0;
  int Scale = 0;

  static TExactDec Of(Currency AValue) { return {AValue.Units, CurrencyDecimals}; }
  static TExactDec OfInt(qint64 AValue) { return {AValue, 0}; }
  // Brought to ADecimals (0..18) places once, a half going away from zero.
  TExactDec Rounded(int ADecimals) const;
  // Rounded to ADecimals (0..4) places as the fixed-point type; raises on
  // overflow.
  Currency ToCurrency(int ADecimals) const;
  friend TExactDec operator+(const TExactDec& A, const TExactDec& B);
  friend TExactDec operator-(const TExactDec& A, const TExactDec& B);
  friend TExactDec operator*(const TExactDec& A, const TExactDec& B);
  // A / B to ADecimals places, a half away from zero; raises for B = 0.
  static TExactDec Div(const TExactDec& A, const TExactDec& B, int ADecimals);
};

// How a typed number was read.
enum class TDecimalRead { Ok, Empty, NotNumber, TooManyDecimals, TooLarge };

// A typed number read digit by digit into the fixed-point type: an optional
// sign, digits with the locale's decimal separator or a point, blanks as
// group separators. A text with more than ADecimals (0..4) places is not
// rounded but refused (TooManyDecimals); more than 14 whole digits is
// TooLarge.
TDecimalRead ReadDecimal(const QString& AText, int ADecimals, Currency& AValue);
// The user's message for a refused text: "Не более 2 знаков после запятой"
// and the like; empty for Ok.
QString DecimalReadMessage(TDecimalRead ARead, const QString& AText, int ADecimals);
// A text that is no typed number but stored data (a string variant, a
// description file): read exactly, rounded once to ADecimals places.
bool DecimalFromText(const QString& AText, int ADecimals, Currency& AValue);

// A double of a floating-point field taken as its shortest decimal text and
// brought to ADecimals (0..4) places once; raises on overflow.
Currency DoubleToCurrency(double AValue, int ADecimals);
// AValue brought to ADecimals (0..4) places, a half going away from zero as
// the engine's NUMERIC does.
Currency RoundCurrency(Currency AValue, int ADecimals);
// ANum / ADen (ADen != 0) to a whole number, a half going away from zero.
__int128 DivRoundHalfAway(__int128 ANum, __int128 ADen);
// A product exactly, rounded once to ADecimals (0..4) places.
Currency MulCurrency(Currency A, Currency B, int ADecimals);

// A stored value as fixed point: null counts as 0; integers and fixed point
// exactly.
Currency VarToCurr(const Variant& AValue);

// LocaleDecimalSeparator, CurrToStr and CurrToGroupedStr, declared with the
// variant, are defined in decimal.cpp too.
