/*
 * Turns field values into grid text, with FldDecimals deciding which types are formatted as
 * fixed-point sums.
 */
#include "celltext.h"

int FldDecimals(TFldType AFldType) {
  switch (AFldType) {
    case ftNum182: return 2;
    case ftNum183: return 3;
    case ftNum184: return 4;
    default: return -1;
  }
}

QString CellValueText(const Variant& AValue, TFldType AFldType) {
  if (AValue.IsNull()) return {};
  if (AFldType == ftBoolean) return AValue == Variant(1) ? QStringLiteral("да") : QString();
  // Zero or more decimals marks a fixed-point type; ftInt and ftPK give -1 and go on to AsString,
  // without digit groups.
  if (const int decimals = FldDecimals(AFldType); decimals >= 0) return CurrToGroupedStr(AValue.AsCurrency(), decimals);
  return AValue.AsString();
}

bool FldNumeric(TFldType AFldType) { return AFldType == ftPK || AFldType == ftInt || FldDecimals(AFldType) >= 0; }
