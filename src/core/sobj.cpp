#include "sobj.h"

#include "errors.h"
#include "ibsql.h"
#include "tobj.h"

int TObjFld::AsInteger() const { return VarToIntChecked(Value); }

bool TObjFld::AsBoolean() const { return VarToBoolChecked(Value); }

void TSObj::CheckEmpty() const {
  if (!FItems.empty())
    RaiseErr(QStringLiteral("TSObj.AddAllFld: Ошибка программиста - в объекте не должно быть полей."));
}

void TSObj::Append(const QString& AField, const Variant& AValue) {
  FItems.push_back(std::make_unique<TObjFld>(AField, AValue));
}

void TSObj::AddAllFld(TIBSQL& AIBSQL) {
  CheckEmpty();
  AIBSQL.Prepare();
  FItems.reserve(size_t(AIBSQL.FieldCount()) + 4);
  for (int i = 0; i < AIBSQL.FieldCount(); ++i) Append(AIBSQL.FieldName(i));
}

void TSObj::AddAllFld(const TObj& AObj) {
  CheckEmpty();
  for (TFld* f : AObj.FldList) Append(f->Field(), f->FldType() == ftBoolean ? Variant(false) : Variant());
}

TObjFld* TSObj::FldByField(const QString& AField) const {
  for (const auto& f : FItems)
    if (f->Field == AField) return f.get();
  RaiseErrFmt(QStringLiteral("TSObj.FldByField: Поле \"%s\" у объекта не найдено."), {AField});
}

void TSObj::CopyDataFrom(const TIBSQL& AIBSQL) {
  for (int i = 0; i < AIBSQL.FieldCount(); ++i) {
    const QString& name = AIBSQL.FieldName(i);
    // Records made from a statement hold its columns in the same order.
    TObjFld* item = i < Count() && FItems[size_t(i)]->Field == name ? FItems[size_t(i)].get() : FldByField(name);
    item->Value = AIBSQL.Field(i);
  }
}

void TSObj::CopyDataFrom(const TSObj& ASObj) {
  for (const auto& f : ASObj.FItems) FldByField(f->Field)->Value = f->Value;
}

bool TSObj::CopyFirstRow(TIBSQL& AIBSQL) {
  try {
    AIBSQL.ExecQuery();
    const bool found = !AIBSQL.Eof();
    if (found) CopyDataFrom(AIBSQL);
    AIBSQL.Close();
    return found;
  } catch (...) {
    AIBSQL.Close();
    throw;
  }
}
