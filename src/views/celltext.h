#pragma once

#include <QString>

#include "tfld.h"
#include "variant.h"

// Places after the decimal separator of a fixed-point type; -1 for others.
int FldDecimals(TFldType AFldType);
// A value as a grid shows it: sums with their decimals and digit groups,
// "да" for a true flag, nothing for null.
QString CellValueText(const Variant& AValue, TFldType AFldType);
// Numbers are aligned to the right.
bool FldNumeric(TFldType AFldType);
