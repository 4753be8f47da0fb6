#pragma once

#include <QString>
#include <vector>

// The kinds the program knows. The first member of each means "none".
enum TFldType { ftNone, ftPK, ftString, ftFK, ftInt, ftBoolean, ftNum182, ftNum183, ftNum184, ftDate, ftFormula, ftObjTempl };
enum TFKRule { fkNone, fkNoAction, fkCascade, fkSetNull };
enum TFormulaFunc { ffNone, ffAdd, ffDed, ffMul, ffDiv, ffRate, ffCurD, ffCurU, ffParId };
enum TFilterTreeType {
  fttNone, fttAnd, fttOr, fttEqual, fttGreater, fttLess, fttEmpty, fttContaining, fttBetween, fttIn, fttExist
};
enum TCtrlType {
  ctNone, ctRoot, ctPageControl, ctTabSheet, ctEditStr, ctEditInt, ctEditNum182, ctEditNum183, ctEditNum184,
  ctEditObj, ctDateEdit, ctCheckBx, ctFormula, ctObjTempl, ctLabel, ctButtn
};

// One entry of a code table: the stored code, the fixed string identifier,
// the member, and the caption (for link rules: the SQL of the referential
// action).
template <class E>
struct TCodeRec {
  int Id = 0;
  QString SId;
  E Member{};
  QString Capt;
};
using TFldTypeRec = TCodeRec<TFldType>;
using TFKRuleRec = TCodeRec<TFKRule>;
using TFormulaFuncRec = TCodeRec<TFormulaFunc>;
using TFilterTreeTypeRec = TCodeRec<TFilterTreeType>;
using TCtrlTypeRec = TCodeRec<TCtrlType>;

// The database table behind a code table and the texts of its messages.
struct TCodeTableDef {
  const char* Table;
  const char* IdColumn;
  const char* SIdColumn;
  const char* CaptColumn;  // null: the entries have no caption
  const char* UnknownSIdMsg;  // null: rows with an unknown SId are skipped
  const char* CodeToName;     // "CodeToFldType"
  const char* ToCodeName;     // "FldTypeToCode"
  const char* ToCaptName;     // "FldTypeToCapt"
  const char* CodeNotFound;   // text after "TDB.<CodeToName>: "
  const char* MemberNotFound;  // text after "TDB.<ToCodeName>: "
};

template <class E>
struct TCodeTable {
  const TCodeTableDef* Def;
  std::vector<TCodeRec<E>> Items;
  bool Loaded = false;
};
