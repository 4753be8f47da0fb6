#pragma once

#include <QString>

#include "variant.h"

// A sum of money in Russian words, as a document writes it: the rubles in
// words, the kopecks in two digits, the first letter capital:
// "Сорок пять тысяч шестьсот восемьдесят рублей 00 копеек". Worked out from
// the fixed-point value alone: rounded to kopecks, a half away from zero,
// never through a double. A negative sum begins with "Минус".
QString AmountInWords(Currency AValue);

// A whole number in words, in the gender of what it counts ("один" /
// "одна"), lower case: "двадцать две".
QString NumberInWords(quint64 AValue, bool AFeminine);

// The form of a noun after the number AValue: AOne for 1, 21, 101 …, AFew
// for 2–4, 22–24 …, AMany for the others (5–20, 25 …, 11–14).
QString PluralForm(quint64 AValue, const QString& AOne, const QString& AFew, const QString& AMany);
