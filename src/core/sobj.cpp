#include "sobj.h"

#include <cstring>

#include "errors.h"
#include "ibsql.h"
#include "tobj.h"

int TObjFld::AsInteger() const { return VarToIntChecked(Value); }

bool TObjFld::AsBoolean() const { return VarToBoolChecked(Value); }

namespace {

// The layout of AParent's names and AName after them. Records built alike
// ask for the same steps with the very same name texts (a statement's
// column names, the literals of an entity class), so the steps made lately
// are remembered by the addresses of the shorter layout and of the name's
// characters: records built alike then share one layout. A remembered step
// keeps both alive, so neither address can be taken by another layout or
// text while it is remembered. Per thread, so that no lock is needed.
const std::shared_ptr<const TSObjLayout>& Extend(const std::shared_ptr<const TSObjLayout>& AParent,
                                                 const QString& AName) {
  struct TStep {
    const TSObjLayout* Parent = nullptr;
    const QChar* Name = nullptr;
    qsizetype Size = -1;
    std::shared_ptr<const TSObjLayout> Child;
  };
  thread_local std::vector<TStep> steps(256);
  const TSObjLayout* parent = AParent.get();
  const QChar* name = AName.constData();
  const size_t hash = (reinterpret_cast<quintptr>(parent) >> 4) * 31 + (reinterpret_cast<quintptr>(name) >> 1);
  TStep& step = steps[(hash ^ (hash >> 8)) & 255];
  if (step.Child && step.Parent == parent && step.Name == name && step.Size == AName.size()) return step.Child;
  auto child = std::make_shared<TSObjLayout>();
  child->Parent = AParent;
  child->Names.reserve((parent ? parent->Names.size() : 0) + 1);
  if (parent) child->Names = parent->Names;
  child->Names.push_back(AName);
  step.Parent = parent;
  step.Name = child->Names.back().constData();
  step.Size = AName.size();
  step.Child = std::move(child);
  return step.Child;
}

// Whether two column names are the same text. Names of one length are few:
// the length is compared first, then the characters as raw code units.
bool SameName(const QString& A, const QString& B) {
  const qsizetype size = A.size();
  if (B.size() != size) return false;
  const QChar* a = A.constData();
  const QChar* b = B.constData();
  return a == b || std::memcmp(a, b, size_t(size) * sizeof(QChar)) == 0;
}

}  // namespace

void TSObj::CheckEmpty() const {
  if (!FItems.empty())
    RaiseErr(QStringLiteral("TSObj.AddAllFld: Ошибка программиста - в объекте не должно быть полей."));
}

void TSObj::Append(const QString& AField, const Variant& AValue) {
  FLayout = Extend(FLayout, AField);
  FItems.emplace_back(FLayout->Names.back(), AValue);
}

void TSObj::AddAllFld(TIBSQL& AIBSQL) {
  CheckEmpty();
  AIBSQL.Prepare();
  const int count = AIBSQL.FieldCount();
  // The rows of one statement come one after another: the layout of the
  // columns made last is taken again when its names are the very same
  // texts; otherwise the layout is stepped to the last column, so that the
  // record takes its share of it once.
  thread_local std::shared_ptr<const TSObjLayout> last;
  const auto same = [&] {
    if (!last || last->Names.size() != size_t(count)) return false;
    for (int i = 0; i < count; ++i) {
      const QString& a = last->Names[size_t(i)];
      const QString& b = AIBSQL.FieldName(i);
      if (a.constData() != b.constData() || a.size() != b.size()) return false;
    }
    return true;
  };
  if (!same()) {
    const std::shared_ptr<const TSObjLayout>* layout = &FLayout;
    for (int i = 0; i < count; ++i) layout = &Extend(*layout, AIBSQL.FieldName(i));
    last = *layout;
  }
  FLayout = last;
  FItems.reserve(size_t(count) + 4);
  for (int i = 0; i < count; ++i) FItems.emplace_back(FLayout->Names[size_t(i)], Variant());
}

void TSObj::AddAllFld(const TObj& AObj) {
  CheckEmpty();
  FItems.reserve(size_t(AObj.FldList.Count()));
  for (TFld* f : AObj.FldList) Append(f->Field(), f->FldType() == ftBoolean ? Variant(false) : Variant());
}

TObjFld* TSObj::FldByField(const QString& AField) const {
  if (FLayout) {
    const std::vector<QString>& names = FLayout->Names;
    for (size_t i = 0; i < names.size(); ++i)
      if (SameName(names[i], AField)) return &FItems[i];
  }
  RaiseErrFmt(QStringLiteral("TSObj.FldByField: Поле \"%s\" у объекта не найдено."), {AField});
}

void TSObj::CopyDataFrom(const TIBSQL& AIBSQL) {
  for (int i = 0; i < AIBSQL.FieldCount(); ++i) {
    const QString& name = AIBSQL.FieldName(i);
    // Records made from a statement hold its columns in the same order.
    TObjFld* item = i < Count() && SameName(FItems[size_t(i)].Field, name) ? &FItems[size_t(i)] : FldByField(name);
    item->Value = AIBSQL.Field(i);
  }
}

void TSObj::CopyDataFrom(const TSObj& ASObj) {
  for (const TObjFld& f : ASObj.FItems) FldByField(f.Field)->Value = f.Value;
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
