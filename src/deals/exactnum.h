#pragma once

#include <QString>

#include "variant.h"

// A typed number read straight into the fixed-point type, digit by digit
// (no binary floating point on the way): an optional sign, digits with the
// locale's decimal separator or a point, group separators (blanks) allowed.
// Rounded to ADecimals (0..4) places, a half going away from zero. False
// for an empty text or one that is no number; AIsEmpty tells the two
// apart.
bool TextToCurrency(const QString& AText, int ADecimals, Currency& AValue, bool* AIsEmpty = nullptr);

// A stored value as fixed point: null counts as 0; integers and fixed point
// exactly.
Currency VarToCurr(const Variant& AValue);
