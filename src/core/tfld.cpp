/*
 * Keeps a field's metadata items in step with the pointers to the model objects they name. Each
 * pointer setter stores the pointer and writes the target's key, or null, into the matching item,
 * while type and rule pass through the code tables of DB, which must therefore exist first. The
 * lists find fields by scanning in order and raise an error when nothing matches.
 */
#include "tfld.h"

#include "errors.h"
#include "tdb.h"
#include "tformula.h"
#include "tobj.h"

TFld::TFld() : Formula(std::make_unique<TFormula>()) {
  // The override declared in TFld hides the base overload that takes an object, so the call has to
  // name TSObj.
  TSObj::AddAllFld(*DB->ObjList->GetObjByTable(QStringLiteral("FLD")));
}

TFld::TFld(TIBSQL& AIBSQL) : Formula(std::make_unique<TFormula>()) { TFld::AddAllFld(AIBSQL); }

TFld::~TFld() = default;

void TFld::AddAllFld(TIBSQL& AIBSQL) {
  TSObj::AddAllFld(AIBSQL);
  // These items are appended after the statement's own columns; for a stored reference field,
  // TObj::SetFldFKData later fills OBJ_ID_V and FKRULE_ID_V from its parent link.
  Append(QStringLiteral("FKRULE_ID_V"));
  Append(QStringLiteral("OBJ_ID_V"));
  Append(QStringLiteral("FLD_FRML_V"));
}

static Variant IdOf(const TObj* AObj) { return AObj ? Variant(AObj->Id()) : Variant(); }

void TFld::SetObj(TObj* AObj) {
  FObj = AObj;
  SetVar(QStringLiteral("OBJ_ID"), IdOf(AObj));
}

TFldType TFld::FldType() const { return DB->CodeToFldType(Variant(VarToIntChecked(GetVar(QStringLiteral("FLDTYPE_ID"))))); }

void TFld::SetFldType(TFldType AValue) { SetVar(QStringLiteral("FLDTYPE_ID"), DB->FldTypeToCode(AValue)); }

void TFld::SetAgrObjLink(TObjLink* AValue) {
  FAgrObjLink = AValue;
  SetVar(QStringLiteral("DEP_ID_AGR"), AValue ? Variant(AValue->Id()) : Variant());
}

void TFld::SetAgrFld(TFld* AValue) {
  FAgrFld = AValue;
  SetVar(QStringLiteral("FLD_ID_AGR"), AValue ? Variant(AValue->Id()) : Variant());
}

void TFld::SetFKObj(TObj* AValue) {
  FFKObj = AValue;
  SetVar(QStringLiteral("OBJ_ID_V"), IdOf(AValue));
}

TFKRule TFld::FKRule() const { return DB->CodeToFKRule(GetVar(QStringLiteral("FKRULE_ID_V"))); }

void TFld::SetFKRule(TFKRule AValue) { SetVar(QStringLiteral("FKRULE_ID_V"), DB->FKRuleToCode(AValue)); }

void TFldList::Assign(const TFldList& AFldList) {
  // Clearing comes before copying, so the source must be a different list.
  Clear();
  for (TFld* f : AFldList) Add(f);
}

TFld* TFldList::GetFldByField(const QString& AField) const {
  // The comparison is case-sensitive, and the first match wins.
  for (TFld* f : *this)
    if (f->Field() == AField) return f;
  RaiseErrFmt(QStringLiteral("TFldList.GetFldByField: В списке полей поле с именем \"%s\" не найдено."), {AField});
}

TFld* TFldList::GetFldById(int AFldId) const {
  for (TFld* f : *this)
    if (f->Id() == AFldId) return f;
  RaiseErrFmt(QStringLiteral("TFldList.GetFldById: В списке полей поле с кодом \"%d\" не найдено."), {AFldId});
}

TFld* TFldList::GetFldBySId(const QString& ASId) const {
  for (TFld* f : *this)
    if (f->SId() == ASId) return f;
  RaiseErrFmt(QStringLiteral("TFldList.GetFldBySId: В списке полей поле с идентификатором \"%s\" не найдено."), {ASId});
}
