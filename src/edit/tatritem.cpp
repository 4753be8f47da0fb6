/*
 * Keeps one field's value and carries out what follows from changing it. A new value is converted
 * to the field's type, then the values that formulas read through a link field are fetched with
 * one query, and only after that are the change handlers called, so they see the value and its
 * referenced values together. InitValue takes the same path under ctInit, which sets no Modified
 * flag and does not call OnChange. Formula operands should be registered before the value is set:
 * each may add a query column, and only the next SetValue fills it.
 */
#include "tatritem.h"

#include <limits>

#include "errors.h"
#include "ibsql.h"
#include "tdb.h"
#include "tfilter.h"
#include "tformula.h"
#include "tobj.h"
#include "tsql.h"

namespace {

void CheckDateRange(const QDate& ADate, const QString& AFldCapt) {
  if (!IsDbDate(ADate))
    RaiseErrFmt(QStringLiteral("Дата \"%s\" поля \"%s\" вне допустимого диапазона: от 01.01.0001 до 31.12.9999."),
                {ADate.toString(QStringLiteral("dd.MM.yyyy")), AFldCapt});
}

}  // namespace

TAtrItem::TAtrItem()
    : SQL(std::make_unique<TSQL>()), PKFilter(std::make_unique<TFilter>()), Formula(std::make_unique<TFormula>()) {
  // The equality node is made once and filled in later: AddFormulaTree gives it the key field, and
  // each fetch gives it the value.
  PKFilter->FilterTreeRoot = std::make_unique<TFilterTree>();
  PKFilter->FilterTreeRoot->SetFilterTreeType(fttEqual);
}

TAtrItem::~TAtrItem() = default;

int TAtrItem::AsInteger() const { return VarToIntChecked(FValue); }

bool TAtrItem::AsBoolean() const { return VarToBoolChecked(FValue); }

Variant TAtrItem::Converted(const Variant& AValue) const {
  if (AValue.IsNull()) return AValue;
  switch (Fld->FldType()) {
    case ftBoolean: {
      bool known = false, result = false;
      if (AValue.VType() == Variant::Type::Bool) {
        known = true;
        result = AValue.AsBoolean();
      } else if (AValue.IsNumeric()) {
        // Among numbers only 0 and 1 are booleans; a 2 leaves known false and raises below instead
        // of counting as true.
        known = AValue == Variant(0) || AValue == Variant(1);
        result = AValue == Variant(1);
      } else if (AValue.VType() == Variant::Type::String) {
        const QString s = AValue.AsString().trimmed();
        // Case and surrounding blanks do not matter, so " TRUE " gives true, while "yes" matches
        // nothing and raises.
        for (const auto& [text, value] : {std::pair{"0", false}, {"false", false}, {"1", true}, {"true", true}})
          if (!known && s.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) {
            known = true;
            result = value;
          }
      }
      if (!known)
        RaiseErrFmt(QStringLiteral("TAtrItem.SetValue: Недопустимое значение \"%s\" для логического поля \"%s\"."),
                    {AValue.AsString(), Fld->Capt()});
      return Variant(result);
    }
    case ftPK:
    case ftFK:
    case ftInt: {
      // A key or a count is taken as it is or refused: rounded, a fraction
      // would name another record or another number.
      qint64 v = 0;
      try {
        v = AValue.AsWholeInt64();
      } catch (const EVariantError&) {
        RaiseErrFmt(QStringLiteral("Поле \"%s\" принимает только целые числа, а \"%s\" не целое число."),
                    {Fld->Capt(), AValue.AsString()});
      }
      // The variant carries 64 bits but the field is held to the range of int: 2147483647 passes,
      // 2147483648 raises.
      if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        RaiseErrFmt(QStringLiteral("Число \"%s\" слишком велико для поля \"%s\"."), {AValue.AsString(), Fld->Capt()});
      return Variant(v);
    }
    case ftDate:
      if (AValue.VType() == Variant::Type::Date) CheckDateRange(AValue.AsDate(), Fld->Capt());
      return AValue;
    // Fixed point stays fixed point: brought to the field's places once.
    case ftNum182: return Variant(RoundHalfAway(AValue, 2));
    case ftNum183: return Variant(RoundHalfAway(AValue, 3));
    case ftNum184: return Variant(RoundHalfAway(AValue, 4));
    default: return AValue;
  }
}

void TAtrItem::SetValue(const Variant& AValue) {
  // A refused value raises inside Converted, before the assignment, so the item keeps its former
  // value and flags.
  FValue = Converted(AValue);
  // Has to precede the handlers: one that calls GetFldValue would otherwise read the values of the
  // previously linked record.
  if (FldValueList.Count() > 0) FetchFldValues();
  if (ChangeType != TChangeType::ctInit) {
    Modified = true;
    // Virtual and aggregate fields can be Modified but are not marked for the insert here;
    // ForUpdate leaves them out in the same way.
    if (!Fld->Virt() && !Fld->AgrObjLink()) ForInsert = true;
    if (OnChange) OnChange(this);
  }
  // A change made by the control is not echoed back to it. An initialisation does reach it, since
  // ctInit is not ctWinCtrlTree.
  if (OnChangeForWinCtrlTree && ChangeType != TChangeType::ctWinCtrlTree) OnChangeForWinCtrlTree(this);
}

void TAtrItem::InitValue(const Variant& AValue, bool AForInsert) {
  ChangeType = TChangeType::ctInit;
  ForInsert = AForInsert;
  try {
    SetValue(AValue);
  } catch (...) {
    // Left at ctInit after a failure, the item would take later edits for initialisations and
    // neither mark nor report them.
    ChangeType = TChangeType::ctNone;
    throw;
  }
  // Taken from FValue, not from AValue, so both sides are in converted form: "true" given to a
  // boolean field leaves true as the old value too.
  FOldValue = FValue;
  ChangeType = TChangeType::ctNone;
}

bool TAtrItem::TakeReadText(const Variant& AValue, QString& AText) {
  // A null on either side never matches. On a mismatch AText is untouched and the kept text stays
  // available for its own value.
  if (!FReadTextKnown || AValue.IsNull() || FReadTextValue.IsNull() || !(FReadTextValue == AValue)) return false;
  FReadTextKnown = false;
  AText = FReadText;
  return true;
}

void TAtrItem::SetReadText(const Variant& AValue, const QString& AText) {
  FReadTextValue = AValue;
  FReadText = AText;
  FReadTextKnown = true;
}

bool TAtrItem::ForSelect() const { return (ForCard || ForFormula) && !Fld->Virt(); }

bool TAtrItem::ForUpdate() const { return Modified && !Fld->Virt() && !Fld->AgrObjLink(); }

void TAtrItem::AddFormulaTree(TFormulaTree* AFormulaTree) {
  for (const TFldValue* v : FldValueList)
    if (v->FormulaTreeList.IndexOf(AFormulaTree) >= 0) return;  // registered before
  // The first operand sets up the query: the first step of its path is this link field, so the
  // object the field refers to is the one selected from, filtered by its primary key. Later
  // operands add to the same query.
  if (!SQL->Obj()) {
    TObj* target = AFormulaTree->Path.Items(0)->FKObj();
    SQL->SetObj(target);
    PKFilter->FilterTreeRoot->SetFld(target->PKFld);
    SQL->AddFilter(PKFilter.get());
  }
  // The joins are shared per step; a column is added only for a new value,
  // so that columns and values match one to one.
  TJoin* join = SQL->AddFldPath(AFormulaTree->FldValue(), AFormulaTree->Path, false, true);
  const Variant joinIndex(join->Index);
  // Operands reading the same field over the same join share one entry; the same field reached
  // over another join has a different JoinIndex and gets its own.
  for (TFldValue* v : FldValueList)
    if (v->Fld == AFormulaTree->FldValue() && v->JoinIndex == joinIndex) {
      v->FormulaTreeList.Add(AFormulaTree);
      return;
    }
  SQL->AddFldPath(AFormulaTree->FldValue(), AFormulaTree->Path, true, true);
  auto* v = new TFldValue;
  v->Fld = AFormulaTree->FldValue();
  v->JoinIndex = joinIndex;
  v->FormulaTreeList.Add(AFormulaTree);
  // Appending keeps the entries in the order of the query's columns, which FetchFldValues relies
  // on when it puts column i into entry i.
  FldValueList.Add(v);
}

void TAtrItem::FetchFldValues() {
  std::unique_ptr<TIBSQL> q = DB->CreateIBSQLS();
  // The filter gets the new key before the text is generated and the parameters are bound, so that
  // the query looks for the current FValue.
  PKFilter->FilterTreeRoot->SetValue(FValue);
  q->SetText(SQL->GetSelectSQL());
  DebFmt(QStringLiteral("Запрос получения значений поля-ссылки \"%s\"\r\n\r\n%s"), {Fld->Capt(), q->Text()});
  SQL->SetParams(*q);
  q->ExecQuery();
  // When no record is found every entry is emptied, so formulas do not go on with the values of
  // the previous one.
  for (int i = 0; i < FldValueList.Count(); ++i) FldValueList[i]->Value = q->Eof() ? Variant() : q->Field(i);
  q->Close();
}

Variant TAtrItem::GetFldValue(const TFormulaTree* AFormulaTree) const {
  // The search is by the operand node itself, not by its field, so a node that was not passed to
  // AddFormulaTree raises even if its field is among the fetched ones.
  for (const TFldValue* v : FldValueList)
    if (v->FormulaTreeList.IndexOf(AFormulaTree) >= 0) return v->Value;
  RaiseErr(QStringLiteral("Ошибка при получении значения поля-ссылки - не найден элемент формулы."));
}
