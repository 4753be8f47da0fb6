// The code tables of TDB and the conversion of values by field type.
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

#include "decimal.h"
#include "errors.h"
#include "tdb.h"

namespace {

// The not-found text for a code takes the number through %d, the text for an unknown name takes
// the string through %s; a reworded text has to keep its placeholder.
const TCodeTableDef FldTypeDef{"FLDTYPE", "FLDTYPE_ID", "FLDTYPE_SID", "FLDTYPE_CAPT",
                               "Тип поля с именем \"%s\" не известен системе.",
                               "CodeToFldType", "FldTypeToCode", "FldTypeToCapt",
                               "Тип поля с кодом \"%d\" не найден.", "Тип поля не найден."};
const TCodeTableDef FKRuleDef{"FKRULE", "FKRULE_ID", "FKRULE_SID", "FKRULE_SQL",
                              "Правило связи с именем \"%s\" неизвестно системе.",
                              "CodeToFKRule", "FKRuleToCode", "FKRuleToSQL",
                              "Правило связи с кодом \"%d\" не найдено.", "Правило удаления не указано."};
const TCodeTableDef FormulaFuncDef{"FRMLFUNC", "FRMLFUNC_ID", "FRMLFUNC_SID", "FRMLFUNC_CAPT",
                                   "Функция формулы с именем \"%s\" не известна системе",
                                   "CodeToFormulaFunc", "FormulaFuncToCode", "FormulaFuncToCapt",
                                   "Функция формулы с кодом \"%d\" не найдена.", "Функция формулы не найдена."};
// LoadTable acts on both nulls: Capt stays empty for these entries, and a row with an unknown
// string identifier is passed over instead of raising an error.
const TCodeTableDef FilterTreeTypeDef{"FLTRTRTP", "FLTRTRTP_ID", "FLTRTRTP_SID", nullptr, nullptr,
                                      "CodeToFilterTreeType", "FilterTreeTypeToCode", "FilterTreeTypeToCapt",
                                      "Тип узла фильтра с кодом \"%d\" не найден.", "Тип узла фильтра не найден."};
const TCodeTableDef CtrlTypeDef{"CTRLTRTP", "CTRLTRTP_ID", "CTRLTRTP_SID", "CTRLTRTP_CAPT",
                                "Тип контрола с именем \"%s\" неизвестен системе.",
                                "CodeToCtrlTreeType", "CtrlTreeTypeToCode", "CtrlTreeTypeToCapt",
                                "Тип контрола с кодом \"%d\" не найден.", "Тип контрола не найден."};

// Sets identifiers and members only; Id is 0 and Capt empty until LoadTable reads them. Resetting
// Loaded makes the next lookup go to the database again. ADef is kept by address and must outlive
// the table.
template <class E>
void Fill(TCodeTable<E>& ATable, const TCodeTableDef& ADef, std::initializer_list<std::pair<const char*, E>> AEntries) {
  ATable.Def = &ADef;
  ATable.Items.clear();
  ATable.Loaded = false;
  for (const auto& [sid, member] : AEntries) ATable.Items.push_back(TCodeRec<E>{0, QString::fromUtf8(sid), member, {}});
}

QString Prefixed(const char* AOperation, const char* AText) {
  return QStringLiteral("TDB.") + QString::fromUtf8(AOperation) + QStringLiteral(": ") + QString::fromUtf8(AText);
}

}  // namespace

void TDB::FillCodeTables() {
  // The strings must equal the SID column exactly, letter case included, because LoadTable
  // compares them with ==. Some differ from the member's name: "Integ" is ftInt, "CheckBox" is
  // ctCheckBx and "Button" is ctButtn. The members that mean none have no entry here; the lookups
  // handle them apart.
  Fill(FldTypeTable, FldTypeDef,
       {{"PK", ftPK}, {"String", ftString}, {"FK", ftFK}, {"Integ", ftInt}, {"Boolean", ftBoolean},
        {"Num182", ftNum182}, {"Num183", ftNum183}, {"Num184", ftNum184}, {"Date", ftDate},
        {"Formula", ftFormula}, {"ObjTempl", ftObjTempl}});
  Fill(FKRuleTable, FKRuleDef, {{"NoAction", fkNoAction}, {"Cascade", fkCascade}, {"SetNull", fkSetNull}});
  Fill(FormulaFuncTable, FormulaFuncDef,
       {{"Add", ffAdd}, {"Ded", ffDed}, {"Mul", ffMul}, {"Div", ffDiv}, {"Rate", ffRate}, {"CurD", ffCurD},
        {"CurU", ffCurU}, {"ParId", ffParId}});
  Fill(FilterTreeTypeTable, FilterTreeTypeDef,
       {{"And", fttAnd}, {"Or", fttOr}, {"Equal", fttEqual}, {"Greater", fttGreater}, {"Less", fttLess},
        {"Empty", fttEmpty}, {"Containing", fttContaining}, {"Between", fttBetween}, {"In", fttIn},
        {"Exist", fttExist}});
  Fill(CtrlTypeTable, CtrlTypeDef,
       {{"Root", ctRoot}, {"PageControl", ctPageControl}, {"TabSheet", ctTabSheet}, {"EditStr", ctEditStr},
        {"EditInt", ctEditInt}, {"EditNum182", ctEditNum182}, {"EditNum183", ctEditNum183},
        {"EditNum184", ctEditNum184}, {"EditObj", ctEditObj}, {"DateEdit", ctDateEdit}, {"CheckBox", ctCheckBx},
        {"Formula", ctFormula}, {"ObjTempl", ctObjTempl}, {"Label", ctLabel}, {"Button", ctButtn}});
}

// Matches database rows to entries by string identifier, so the program depends on no fixed
// numeric codes. It reads on the first lookup that needs the table; later ones return at once.
template <class E>
void TDB::LoadTable(TCodeTable<E>& ATable) {
  if (ATable.Loaded) return;
  const TCodeTableDef& def = *ATable.Def;
  std::unique_ptr<TIBSQL> q = CreateIBSQLS();
  q->Add(QStringLiteral("select * from ") + QString::fromLatin1(def.Table));
  q->ExecQuery();
  while (!q->Eof()) {
    const QString sid = q->FieldByName(QString::fromLatin1(def.SIdColumn)).AsString();
    auto it = std::find_if(ATable.Items.begin(), ATable.Items.end(), [&](const auto& r) { return r.SId == sid; });
    if (it == ATable.Items.end()) {
      if (def.UnknownSIdMsg) RaiseErrFmt(QString::fromUtf8(def.UnknownSIdMsg), {sid});
    } else {
      it->Id = VarToIntChecked(q->FieldByName(QString::fromLatin1(def.IdColumn)));
      if (def.CaptColumn) it->Capt = q->FieldByName(QString::fromLatin1(def.CaptColumn)).AsString();
    }
    q->Next();
  }
  q->Close();
  // Set last, so that an error halfway through leaves the table unloaded and the next lookup reads
  // it from the start.
  ATable.Loaded = true;
}

// A null code gives none without touching the database: E{} is the value 0, the first member of
// each enumeration. An unknown code raises an error, so it cannot be mistaken for none.
template <class E>
E TDB::CodeTo(TCodeTable<E>& ATable, const Variant& ACode) {
  if (ACode.IsNull()) return E{};
  LoadTable(ATable);
  // Codes read from the database are integers: compared as such, without a
  // variant made for every record.
  if (ACode.VType() == Variant::Type::Int) {
    // Kept in 64 bits: 4294967297 finds no entry, while cut to 32 bits it would become 1 and could
    // match a wrong one.
    const qint64 code = ACode.AsInt64();
    for (const auto& r : ATable.Items)
      if (r.Id == code) return r.Member;
  } else {
    for (const auto& r : ATable.Items)
      if (Variant(r.Id) == ACode) return r.Member;
  }
  RaiseErrFmt(Prefixed(ATable.Def->CodeToName, ATable.Def->CodeNotFound), {VarToIntChecked(ACode)});
}

// The pointer leads into Items and holds until the table is filled again; null means that there is
// no entry.
template <class E>
const TCodeRec<E>* TDB::Find(TCodeTable<E>& ATable, E AMember) {
  LoadTable(ATable);
  for (const auto& r : ATable.Items)
    if (r.Member == AMember) return &r;
  return nullptr;
}

// The way back from CodeTo: none becomes a null variant, which CodeTo turns into none again.
template <class E>
Variant TDB::ToCode(TCodeTable<E>& ATable, E AMember, E ANone) {
  if (AMember == ANone) return Variant();
  if (const auto* r = Find(ATable, AMember)) return Variant(r->Id);
  RaiseErr(Prefixed(ATable.Def->ToCodeName, ATable.Def->MemberNotFound));
}

// AOperation names the public method in the error text. None gets a fixed text without a look at
// the table.
template <class E>
QString TDB::ToCapt(TCodeTable<E>& ATable, E AMember, E ANone, const char* AOperation) {
  if (AMember == ANone) return QStringLiteral("не указано");
  if (const auto* r = Find(ATable, AMember)) return r->Capt;
  RaiseErr(Prefixed(AOperation, ATable.Def->MemberNotFound));
}

TFldType TDB::CodeToFldType(const Variant& ACode) { return CodeTo(FldTypeTable, ACode); }
Variant TDB::FldTypeToCode(TFldType AFldType) { return ToCode(FldTypeTable, AFldType, ftNone); }
QString TDB::FldTypeToCapt(TFldType AFldType) { return ToCapt(FldTypeTable, AFldType, ftNone, "FldTypeToCapt"); }

TFKRule TDB::CodeToFKRule(const Variant& ACode) { return CodeTo(FKRuleTable, ACode); }
Variant TDB::FKRuleToCode(TFKRule AFKRule) { return ToCode(FKRuleTable, AFKRule, fkNone); }
// Here none is an error, unlike in ToCapt, whose fixed text for it would not be SQL.
QString TDB::FKRuleToSQL(TFKRule AFKRule) {
  const QString msg = Prefixed("FKRuleToSQL", FKRuleDef.MemberNotFound);
  if (AFKRule == fkNone) RaiseErr(msg);
  if (const auto* r = Find(FKRuleTable, AFKRule)) return r->Capt;
  RaiseErr(msg);
}

TFormulaFunc TDB::CodeToFormulaFunc(const Variant& ACode) { return CodeTo(FormulaFuncTable, ACode); }
Variant TDB::FormulaFuncToCode(TFormulaFunc AFormulaFunc) { return ToCode(FormulaFuncTable, AFormulaFunc, ffNone); }
QString TDB::FormulaFuncToCapt(TFormulaFunc AFormulaFunc) {
  return ToCapt(FormulaFuncTable, AFormulaFunc, ffNone, "FormulaFuncToCapt");
}

TFilterTreeType TDB::CodeToFilterTreeType(const Variant& ACode) { return CodeTo(FilterTreeTypeTable, ACode); }
Variant TDB::FilterTreeTypeToCode(TFilterTreeType AFilterTreeType) {
  return ToCode(FilterTreeTypeTable, AFilterTreeType, fttNone);
}
QString TDB::FilterTreeTypeToCapt(TFilterTreeType AFilterTreeType) {
  return ToCapt(FilterTreeTypeTable, AFilterTreeType, fttNone, "FilterTreeTypeToCapt");
}

TCtrlType TDB::CodeToCtrlTreeType(const Variant& ACode) { return CodeTo(CtrlTypeTable, ACode); }
Variant TDB::CtrlTreeTypeToCode(TCtrlType ACtrlType) { return ToCode(CtrlTypeTable, ACtrlType, ctNone); }
QString TDB::CtrlTreeTypeToCapt(TCtrlType ACtrlType) {
  return ToCapt(CtrlTypeTable, ACtrlType, ctNone, "CtrlTreeTypeToCapt");
}

namespace {

// The -1 marks a type that is not fixed-point; both conversions below use it to refuse types such
// as ftDate and ftBoolean.
int DecimalsOf(TFldType AFldType) {
  switch (AFldType) {
    case ftNum182: return 2;
    case ftNum183: return 3;
    case ftNum184: return 4;
    default: return -1;
  }
}

}  // namespace

// Null is tested before the type, so it gives an empty string even for a type that cannot be
// converted. Fixed-point values are rounded to the places of their type before they become text.
QString TDB::VarToStrByFldType(const Variant& AValue, TFldType AFldType) {
  if (AValue.IsNull()) return QString();
  if (AFldType == ftString || AFldType == ftInt) return AValue.AsString();
  const int decimals = DecimalsOf(AFldType);
  if (decimals < 0)
    RaiseErrFmt(QStringLiteral("TDB.VarToStrByFldType: Для типа поля \"%s\" преобразование невозможно."),
                {FldTypeToCapt(AFldType)});
  return CurrToStr(RoundHalfAway(AValue, decimals));
}

// Text made of blanks gives null whatever the type is, the counterpart of the empty string that
// VarToStrByFldType gives for null.
Variant TDB::StrToVarByFldType(const QString& AValue, TFldType AFldType) {
  // Blanks and control characters around the text do not count.
  qsizetype b = 0, e = AValue.size();
  while (b < e && AValue.at(b) <= QChar(' ')) ++b;
  while (e > b && AValue.at(e - 1) <= QChar(' ')) --e;
  const QString text = AValue.mid(b, e - b);
  if (text.isEmpty()) return Variant();
  // Returns the text as it came, not the trimmed one: a string with a blank at each end keeps
  // both, while one of blanks only has already become null.
  if (AFldType == ftString) return Variant(AValue);
  if (AFldType == ftInt) {
    bool ok = false;
    // toInt refuses fractions and numbers outside the range of int, so 2147483648 raises the error
    // instead of wrapping round.
    const int v = text.toInt(&ok);
    if (!ok)
      RaiseErrFmt(QStringLiteral("\"%s\" не является правильным целым числом."), {text});
    return Variant(v);
  }
  const int decimals = DecimalsOf(AFldType);
  if (decimals < 0)
    RaiseErrFmt(QStringLiteral("TDB.StrToVarByFldType: Для типа поля \"%s\" преобразование невозможно."),
                {FldTypeToCapt(AFldType)});
  // A fixed-point number with the locale's separator (a point is taken
  // too, as the numeric keypad types it), read digit by digit; a text with
  // more places than the field holds is refused, never rounded.
  Currency value;
  const TDecimalRead read = ReadDecimal(text, decimals, value);
  if (read != TDecimalRead::Ok) RaiseErr(DecimalReadMessage(read, text, decimals));
  return Variant(value);
}
