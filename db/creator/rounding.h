#pragma once

#include "variant.h"

// AValue rounded to AScale decimals (0…4), a half going away from zero,
// decided on the shortest decimal text of the number (so 1.005 is 1.01).
// AOk becomes false when the value does not fit NUMERIC(18, AScale).
Currency RoundDecimal(double AValue, int AScale, bool* AOk = nullptr);
// A Currency rounded to AScale decimals, a half going away from zero.
Currency RoundCurrency(Currency AValue, int AScale);
