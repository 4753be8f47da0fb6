#pragma once

#include <QString>

class TAtr;

// What a new deal starts with: the number after the one of the deal added
// last, and the base currency. A value the defaults already gave (a deal
// added under a currency) stays.
void SetNewDealDefaults(TAtr& AAtr);

// The number after ALast: its trailing digits counted up with their width
// kept ("2025-009" → "2025-010"), "1" appended to a number without digits at
// its end, "1" for none at all.
QString NextDealNum(const QString& ALast);
