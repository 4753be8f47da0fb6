/*
 * Keeps the items of an FLD row consistent while it is edited. RecalcDependents reacts to one
 * changed item and rewrites those that depend on it, using the type sets below. InitNewId settles
 * the final column name, CheckInsert refuses a half-chosen sum, and WriteRecId loads formula and
 * foreign key data from the model. FillCapt remembers the last caption it filled in, so that it
 * can tell it from a typed one.
 */
#include "atrfld.h"

#include "confnames.h"
#include "errors.h"
#include "tdb.h"
#include "tfld.h"
#include "tformula.h"
#include "tobj.h"

// A change to a type outside this set makes RecalcDependents clear the formula.
bool InFormulaSet(TFldType T) {
  return T == ftString || T == ftFK || T == ftInt || T == ftBoolean || T == ftNum182 || T == ftNum183 ||
         T == ftNum184 || T == ftDate;
}
bool InAggregateSet(TFldType T) { return T == ftInt || T == ftNum182 || T == ftNum183 || T == ftNum184; }
bool InSizeSet(TFldType T) { return T == ftString || T == ftObjTempl; }
bool InNotNullSet(TFldType T) {
  return T == ftPK || T == ftInt || T == ftBoolean || T == ftNum182 || T == ftNum183 || T == ftNum184;
}
bool InDef0Set(TFldType T) { return T == ftInt || T == ftBoolean || T == ftNum182 || T == ftNum183 || T == ftNum184; }

void TAtrFld::Set(const QString& AField, const Variant& AValue) { GetByField(AField)->SetValue(AValue); }

Variant TAtrFld::Get(const QString& AField) const { return GetByField(AField)->Value(); }

// A row without a type yet gives ftNone, so callers need no null check.
TFldType TAtrFld::FldTypeValue() const {
  const Variant code = Get(QStringLiteral("FLDTYPE_ID"));
  return code.IsNull() ? ftNone : DB->CodeToFldType(code);
}

void TAtrFld::SetFldType(TFldType AType) { Set(QStringLiteral("FLDTYPE_ID"), DB->FldTypeToCode(AType)); }

// The checks see the name in its final form, before the item takes it: " price " becomes "PRICE",
// and an empty name with key 57 becomes "FLD57".
void TAtrFld::InitNewId() {
  TAtr::InitNewId();
  TAtrItem* field = GetByField(QStringLiteral("FLD_FIELD"));
  QString name = field->Value().IsNull() ? QString() : field->AsString().trimmed();
  name = name.isEmpty() ? QStringLiteral("FLD") + KeyItem()->Value().AsString() : name.toUpper();
  if (!CheckTable.isEmpty()) CheckNewFieldName(field, CheckTable, name);
  if (OnCheckName) OnCheckName(field, name);
  field->SetValue(name);
}

// A sum needs both parts: a row with a link in DEP_ID_AGR and no field in FLD_ID_AGR is refused,
// and the error carries the item to correct.
void TAtrFld::CheckInsert() {
  TAtr::CheckInsert();
  TAtrItem* agr = GetByField(QStringLiteral("FLD_ID_AGR"));
  if (!Get(QStringLiteral("DEP_ID_AGR")).IsNull() && agr->Value().IsNull())
    throw ECheckFldException::CreateAtrItem(QStringLiteral("Суммирующее поле не указано."), agr);
}

void TAtrFld::RecalcDependents(TAtrItem* AAtrItem) {
  TAtr::RecalcDependents(AAtrItem);
  const QString f = AAtrItem->Fld->Field();
  const Variant v = AAtrItem->Value();
  auto has = [this](const char* AField) { return GetByField(QString::fromLatin1(AField)) != nullptr; };
  if (f == QStringLiteral("FLDTYPE_ID")) {
    if (v.IsNull()) return;
    const TFldType t = DB->CodeToFldType(v);
    if (t != ftFK) {
      if (has("OBJ_ID_V")) Set(QStringLiteral("OBJ_ID_V"), Variant());
      if (has("FKRULE_ID_V")) Set(QStringLiteral("FKRULE_ID_V"), Variant());
      // For a developer an unnamed column starts with its table's name: in table GOODS it is
      // offered as "GOODS_". A name already present stays.
      if (DevMode && t != ftPK && Get(QStringLiteral("FLD_FIELD")).IsNull() && !Get(QStringLiteral("OBJ_ID")).IsNull())
        Set(QStringLiteral("FLD_FIELD"),
            DB->ObjList->GetObjById(Get(QStringLiteral("OBJ_ID")).AsInteger())->Table() + QStringLiteral("_"));
    }
    if (!InAggregateSet(t) && has("DEP_ID_AGR")) Set(QStringLiteral("DEP_ID_AGR"), Variant());
    // The old size is dropped on each type change: string and template types get an empty size,
    // other types get 0.
    Set(QStringLiteral("FLD_SIZE"), InSizeSet(t) ? Variant() : Variant(0));
    if (!InFormulaSet(t) && has("FLD_FRML_V")) ClearFormula();
    // The two sets differ by the key type: ftPK is not null but has no zero default, ftInt has
    // both, ftString neither.
    Set(QStringLiteral("FLD_NOTNULL"), InNotNullSet(t));
    Set(QStringLiteral("FLD_DEF0"), InDef0Set(t));
  } else if (f == QStringLiteral("OBJ_ID_V")) {
    if (!v.IsNull()) {
      TObj* o = DB->ObjList->GetObjById(v.AsInteger());
      FillCapt(o->Capt());
      if (DevMode && o->PKFld) Set(QStringLiteral("FLD_FIELD"), o->PKFld->Field());
      // A target marked as Ref proposes fkNoAction, another object fkSetNull.
      if (has("FKRULE_ID_V")) Set(QStringLiteral("FKRULE_ID_V"), DB->FKRuleToCode(o->Ref() ? fkNoAction : fkSetNull));
    } else {
      if (has("FKRULE_ID_V")) Set(QStringLiteral("FKRULE_ID_V"), Variant());
      if (DevMode) Set(QStringLiteral("FLD_FIELD"), Variant());
    }
  } else if (f == QStringLiteral("DEP_ID_AGR")) {
    // The summed field belonged to the previous link, so it cannot outlive a change of link.
    if (has("FLD_ID_AGR")) Set(QStringLiteral("FLD_ID_AGR"), Variant());
    const bool set = !v.IsNull();
    if (set && has("FLD_FRML_V")) ClearFormula();
    // Both flags follow the link in either direction: choosing one sets them, clearing it resets
    // them.
    Set(QStringLiteral("FLD_ROADDACC"), set);
    Set(QStringLiteral("FLD_ROEDTACC"), set);
  } else if (f == QStringLiteral("FLD_ID_AGR")) {
    if (!v.IsNull()) FillCapt(DB->ObjList->GetFldById(v.AsInteger())->Capt());
  } else if (f == QStringLiteral("FLD_FRML_V")) {
    if (has("FLD_HASFRML")) Set(QStringLiteral("FLD_HASFRML"), AAtrItem->Formula->FormulaTreeRoot != nullptr);
  }
}

void TAtrFld::WriteRecId(const Variant& Value) {
  TAtr::WriteRecId(Value);
  // A loaded caption counts as typed, because nothing has been filled in for this row yet.
  FFilledCapt.clear();
  TFld* fld = Value.IsNull() ? nullptr : DB->ObjList->GetFldById(Value.AsInteger());
  if (!fld) return;
  if (TAtrItem* frml = GetByField(QStringLiteral("FLD_FRML_V"))) {
    if (fld->Formula)
      frml->Formula->Assign(*fld->Formula);
    else
      frml->Formula->Clear();
    // The formula's text serves as the item's value, and a formula without a tree gives null.
    frml->InitValue(frml->Formula->FormulaTreeRoot ? Variant(frml->Formula->Text()) : Variant(), false);
  }
  if (fld->FldType() == ftFK && !fld->Virt()) {
    if (TAtrItem* o = GetByField(QStringLiteral("OBJ_ID_V")))
      o->InitValue(fld->FKObj() ? Variant(fld->FKObj()->Id()) : Variant(), false);
    if (TAtrItem* r = GetByField(QStringLiteral("FKRULE_ID_V"))) r->InitValue(fld->FKRuleId(), false);
  }
}

void TAtrFld::FillCapt(const QString& ACapt) {
  TAtrItem* capt = GetByField(QStringLiteral("FLD_CAPT"));
  if (!capt) return;
  const QString now = capt->Value().IsNull() ? QString() : capt->AsString();
  // A caption the person typed stays; an empty one, or the one filled in
  // from the last choice, follows the choice.
  if (!now.trimmed().isEmpty() && now != FFilledCapt) return;
  // Example: the choice of "Склад" fills an empty caption, and a later choice of "Товар" replaces
  // it. Once the caption is edited to "Мой склад" it no longer equals the remembered text and
  // stays.
  FFilledCapt = ACapt;
  capt->SetValue(ACapt);
}

void TAtrFld::ClearFormula() {
  TAtrItem* frml = GetByField(QStringLiteral("FLD_FRML_V"));
  // The tree goes before the value, so that code reading FormulaTreeRoot on the change, as
  // RecalcDependents does, finds it empty.
  frml->Formula->Clear();
  frml->SetValue(Variant());
}
