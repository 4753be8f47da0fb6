#include "tatr.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <functional>
#include <limits>

#include "ibsql.h"
#include "nestedset.h"
#include "decimal.h"
#include "tcurrratetable.h"
#include "tdb.h"
#include "tfilter.h"
#include "tformula.h"
#include "tobj.h"
#include "tobjvaluetext.h"
#include "tsql.h"

struct TAtr::TTextCols {
  TAtrItem* Item = nullptr;
  TValueTextCols Cols;
};

TAtr::TAtr()
    : TOwnList<TAtrItem>(true),
      SelectSQL(std::make_unique<TSQL>()),
      InsertSQL(std::make_unique<TSQL>()),
      UpdateSQL(std::make_unique<TSQL>()),
      PKFilter(std::make_unique<TFilter>()),
      CurrRateTable(std::make_unique<TCurrRateTable>()),
      IBSQLS(DB->CreateIBSQLS()),
      IBSQLC(DB->CreateIBSQLC()) {
  PKFilter->FilterTreeRoot = std::make_unique<TFilterTree>();
  PKFilter->FilterTreeRoot->SetFilterTreeType(fttEqual);
}

TAtr::~TAtr() { Clear(); }

void TAtr::WriteObj(TObj* Value) {
  Clear();
  FObj = Value;
  if (!Value) return;
  for (TFld* f : Value->FldList) AddAtrItem(f);
  SelectSQL->SetObj(Value);
  InsertSQL->SetObj(Value);
  UpdateSQL->SetObj(Value);
  PKFilter->FilterTreeRoot->SetFld(Value->PKFld);
  SelectSQL->AddFilter(PKFilter.get());
  UpdateSQL->AddFilter(PKFilter.get());
}

TAtrItem* TAtr::NewAtrItem(TFld* AFld) {
  (void)AFld;
  return new TAtrItem;
}

void TAtr::AddAtrItem(TFld* AFld) {
  TAtrItem* item = NewAtrItem(AFld);
  item->Fld = AFld;
  if (AFld->Formula) item->Formula->Assign(*AFld->Formula);
  item->OnChange = [this](TAtrItem* AItem) { RecalcDependents(AItem); };
  Add(item);
}

TAtrItem* TAtr::GetByFld(const TFld* AFld) const {
  for (TAtrItem* i : *this)
    if (i->Fld == AFld) return i;
  return nullptr;
}

TAtrItem* TAtr::GetByField(const QString& AField) const { return GetByFld(FObj->GetFldByField(AField)); }

TAtrItem* TAtr::KeyItem() const { return GetByFld(FObj->PKFld); }

void TAtr::PrepareFormulas(TObjLink* AObjLink) {
  // Items read by formulas.
  for (TAtrItem* item : *this) {
    if (!item->Formula->FormulaTreeRoot) continue;
    item->ForFormula = true;
    NestedSetForEach(item->Formula->FormulaTreeRoot.get(), [&](TFormulaTree* ANode) {
      if (ANode->FldValue()) {
        TAtrItem* source = ANode->Path.Count() > 0 ? GetByFld(ANode->Path.Items(0)) : GetByFld(ANode->FldValue());
        if (source) source->ForFormula = true;
      }
      return true;
    });
  }
  // The parent's reference: taken over from the master, or nothing.
  for (TAtrItem* item : *this) {
    TFormulaTree* root = item->Formula->FormulaTreeRoot.get();
    if (!root || root->Func() != ffParId) continue;
    TObjLink* masterLink = nullptr;
    if (AObjLink)
      for (TObjLink* l : AObjLink->ParentObj()->ParentList)
        if (l->ParentObj() == item->Fld->FKObj() && l->Det() && l->MainDep()) {
          masterLink = l;
          break;
        }
    if (!masterLink) {
      item->Formula->Clear();
      continue;
    }
    root->FormulaTreeList.Clear();
    root->SetFunc(ffNone);
    root->SetFldValue(masterLink->ChildFld());
    root->SetHasPath(true);
    root->Path.Clear();
    root->Path.Add(AObjLink->ChildFld());
  }
  // Who depends on whom.
  for (TAtrItem* item : *this) {
    if (!item->Formula->FormulaTreeRoot) continue;
    NestedSetForEach(item->Formula->FormulaTreeRoot.get(), [&](TFormulaTree* ANode) {
      if (!ANode->FldValue()) return true;
      TAtrItem* source;
      if (ANode->Path.Count() > 0) {
        source = GetByFld(ANode->Path.Items(0));
        if (source) source->AddFormulaTree(ANode);
      } else {
        source = GetByFld(ANode->FldValue());
      }
      if (source && source->FormulaAtrItemList.IndexOf(item) < 0) source->FormulaAtrItemList.Add(item);
      return true;
    });
  }
  CheckFormulaCycles();
}

// A formula that reads its own field, directly or through other formula
// fields, would recompute itself without end: such a model is refused
// before any value is computed.
void TAtr::CheckFormulaCycles() const {
  enum TMark { mNew, mOpen, mDone };
  QHash<const TAtrItem*, TMark> marks;
  QList<const TAtrItem*> stack;  // the items read, each by the next one
  std::function<const TAtrItem*(const TAtrItem*)> visit = [&](const TAtrItem* AItem) -> const TAtrItem* {
    marks[AItem] = mOpen;
    stack.append(AItem);
    for (const TAtrItem* dependent : AItem->FormulaAtrItemList) {
      const TMark m = marks.value(dependent, mNew);
      if (m == mOpen) return dependent;
      if (m == mNew)
        if (const TAtrItem* found = visit(dependent)) return found;
    }
    stack.removeLast();
    marks[AItem] = mDone;
    return nullptr;
  };
  for (const TAtrItem* item : *this) {
    if (marks.value(item, mNew) != mNew) continue;
    const TAtrItem* again = visit(item);
    if (!again) continue;
    // The chain as the formulas read it: each field reads the one after it.
    auto quoted = [](const TAtrItem* AItem) { return Format(QStringLiteral("\"%s\""), {AItem->Fld->Capt()}); };
    QStringList names{quoted(again)};
    for (qsizetype k = stack.size() - 1; k > stack.indexOf(again); --k) names << quoted(stack[k]);
    names << quoted(again);
    RaiseErrFmt(QStringLiteral("Невозможно вычислить формулы объекта \"%s\": формула поля \"%s\" ссылается на "
                               "само это поле (%s). Исправьте формулу в конфигураторе."),
                {FObj->Capt(), again->Fld->Capt(), names.join(QStringLiteral(" → "))});
  }
}

namespace {

// The places of a fixed-point field; -1 for any other type.
int FldDecimals(TFldType AType) {
  switch (AType) {
    case ftNum182: return 2;
    case ftNum183: return 3;
    case ftNum184: return 4;
    default: return -1;
  }
}

constexpr int InnerQuotientDecimals = 12;

// An exact value as the variant a field takes: an integer stays an integer,
// anything else becomes fixed point at ADecimals (0..4) places, rounded once.
Variant ExactToVariant(const TExactDec& AValue, int ADecimals) {
  if (AValue.Scale == 0 && ADecimals < 0) {
    if (AValue.Units > std::numeric_limits<qint64>::max() || AValue.Units < std::numeric_limits<qint64>::min())
      throw EVariantError(QStringLiteral("Переполнение при вычислении."));
    return Variant(qint64(AValue.Units));
  }
  return Variant(AValue.ToCurrency(ADecimals < 0 ? CurrencyDecimals : ADecimals));
}

// A node's value: exact (Dec) while every operand is an integer or fixed
// point, a variant otherwise (reals, texts, dates, null).
struct TFormulaValue {
  Variant Value;
  TExactDec Dec;
  bool Exact = false;

  static TFormulaValue Of(const Variant& AValue) {
    TFormulaValue r;
    r.Value = AValue;
    if (AValue.VType() == Variant::Type::Int) {
      r.Dec = TExactDec::OfInt(AValue.AsInt64());
      r.Exact = true;
    } else if (AValue.VType() == Variant::Type::Currency) {
      r.Dec = TExactDec::Of(AValue.AsCurrency());
      r.Exact = true;
    }
    return r;
  }
  Variant AsVariant() const { return Exact ? ExactToVariant(Dec, -1) : Value; }
};

// The formula's record as the evaluation reads it: a field reference's
// value, a rate.
struct TFormulaReader {
  std::function<Variant(const TFormulaTree*)> FldValue;
  std::function<Variant(const Variant&, const Variant&)> Rate;
};

// ANode's value. ADecimals: the places a division at this node rounds to
// (the field's own at the root); -1 inside a formula, where a quotient
// keeps twelve. Products, sums and differences are exact.
TFormulaValue Evaluate(const TFormulaTree* ANode, int ADecimals, const TFormulaReader& AReader) {
  const TFormulaFunc func = ANode->Func();
  const auto& ops = ANode->FormulaTreeList;
  auto operand = [&](int AIndex) {
    if (AIndex >= ops.Count())
      RaiseErrFmt(QStringLiteral("TAtr.CalcAtrItem: У функции \"%s\" не хватает операндов."),
                  {DB->FormulaFuncToCapt(func)});
    return Evaluate(ops.Items(AIndex), -1, AReader);
  };
  // Exact while both sides are; the variant's own arithmetic otherwise.
  auto fold = [&](auto AExactOp, auto AVariantOp) {
    TFormulaValue r = operand(0);
    for (int i = 1; i < ops.Count(); ++i) {
      const TFormulaValue b = operand(i);
      if (r.Exact && b.Exact) {
        r.Dec = AExactOp(r.Dec, b.Dec, i == ops.Count() - 1);
        r.Value = Variant();
      } else {
        r = TFormulaValue::Of(AVariantOp(r.AsVariant(), b.AsVariant()));
      }
    }
    return r;
  };
  const int quotient = ADecimals < 0 ? InnerQuotientDecimals : ADecimals;
  switch (func) {
    case ffNone: return TFormulaValue::Of(ANode->FldValue() ? AReader.FldValue(ANode) : ANode->Value());
    case ffAdd:
      return fold([](const TExactDec& a, const TExactDec& b, bool) { return a + b; },
                  [](const Variant& a, const Variant& b) { return a + b; });
    case ffDed:
      return fold([](const TExactDec& a, const TExactDec& b, bool) { return a - b; },
                  [](const Variant& a, const Variant& b) { return a - b; });
    case ffMul:
      return fold([](const TExactDec& a, const TExactDec& b, bool) { return a * b; },
                  [](const Variant& a, const Variant& b) { return a * b; });
    case ffDiv:
      // Only the last division rounds to the places of the result.
      return fold([&](const TExactDec& a, const TExactDec& b,
                      bool ALast) { return TExactDec::Div(a, b, ALast ? quotient : InnerQuotientDecimals); },
                  [](const Variant& a, const Variant& b) { return a / b; });
    case ffRate: {
      const TFormulaValue date = operand(1);
      const TFormulaValue curr = operand(0);
      return TFormulaValue::Of(AReader.Rate(curr.AsVariant(), date.Value));
    }
    case ffCurD: return TFormulaValue::Of(Variant(QDate::currentDate()));
    case ffCurU: return TFormulaValue::Of(Variant(DB->CurrentUserId));
    default:
      RaiseErrFmt(QStringLiteral("TAtr.CalcAtrItem: Функция \"%s\" неизвестна системе."), {DB->FormulaFuncToCapt(func)});
  }
}

// The reader of a record's formulas: a field of the record itself, computed
// first when its own formula is due, or one reached through its links.
TFormulaReader MakeReader(const std::function<TAtrItem*(TFld*)>& AGetByFld,
                          const std::function<void(TAtrItem*)>& ACalc, const TObj* AObj, TCurrRateTable* ARates) {
  TFormulaReader reader;
  reader.FldValue = [=](const TFormulaTree* ANode) {
    const bool viaPath = ANode->Path.Count() > 0;
    TFld* fld = viaPath ? ANode->Path.Items(0) : ANode->FldValue();
    TAtrItem* source = AGetByFld(fld);
    if (!source)
      RaiseErrFmt(QStringLiteral("TAtr.CalcAtrItem: Поле \"%s\" формулы не принадлежит объекту \"%s\"."),
                  {fld->Capt(), AObj->Capt()});
    if (source->NeedCalc) ACalc(source);
    return viaPath ? source->GetFldValue(ANode) : source->Value();
  };
  reader.Rate = [ARates](const Variant& ACurr, const Variant& ADate) { return ARates->GetRate(ACurr, ADate); };
  return reader;
}

}  // namespace

void TAtr::CalcAtrItem(TAtrItem* AAtrItem) {
  AAtrItem->NeedCalc = false;
  if (!AAtrItem->Formula->FormulaTreeRoot) return;
  const int decimals = FldDecimals(AAtrItem->Fld->FldType());
  const TFormulaValue v = Evaluate(AAtrItem->Formula->FormulaTreeRoot.get(), decimals,
                                   MakeReader([this](TFld* AFld) { return GetByFld(AFld); },
                                              [this](TAtrItem* AItem) { CalcAtrItem(AItem); }, FObj,
                                              CurrRateTable.get()));
  // Brought to the field's places once.
  AAtrItem->SetValue(v.Exact ? ExactToVariant(v.Dec, decimals) : v.Value);
}

Variant TAtr::CalcFormulaTree(const TFormulaTree* ANode) {
  return Evaluate(ANode, CurrencyDecimals,
                  MakeReader([this](TFld* AFld) { return GetByFld(AFld); },
                             [this](TAtrItem* AItem) { CalcAtrItem(AItem); }, FObj, CurrRateTable.get()))
      .AsVariant();
}

void TAtr::RecalcDependents(TAtrItem* AAtrItem) {
  for (TAtrItem* i : AAtrItem->FormulaAtrItemList) i->NeedCalc = true;
  // A dependent may change the list's owner's neighbours, not the list.
  for (int k = 0; k < AAtrItem->FormulaAtrItemList.Count(); ++k) CalcAtrItem(AAtrItem->FormulaAtrItemList.Items(k));
}

void TAtr::SetDefaultValues(TObjLink* AObjLink, const Variant& AParentId) {
  PrepareFormulas(AObjLink);
  for (TAtrItem* i : *this)
    if (i->Formula->FormulaTreeRoot) i->NeedCalc = true;
  for (TAtrItem* i : *this) i->InitValue(i->Fld->Def0() ? Variant(0) : Variant(), false);
  for (TAtrItem* i : *this)
    if (i->Formula->FormulaTreeRoot && i->NeedCalc) CalcAtrItem(i);
  if (AObjLink) {
    TAtrItem* link = GetByFld(AObjLink->ChildFld());
    if (!link)
      RaiseErrFmt(QStringLiteral("TAtr.SetDefaultValues: Поле связи \"%s\" не принадлежит объекту \"%s\"."),
                  {AObjLink->ChildFld()->Capt(), FObj->Capt()});
    link->SetValue(AParentId);
  }
  SetModifiedFalse();
  New = true;
}

bool TAtr::BuildSelectSQL(bool AAgrOnly) {
  SelectSQL->SelFldList.Clear();
  FTextCols.clear();
  bool any = false;
  // The record's own fields come first, one column each in item order.
  for (TAtrItem* i : *this) {
    if (!i->ForSelect() || (AAgrOnly && !i->Fld->AgrObjLink())) continue;
    SelectSQL->AddFld(i->Fld);
    any = true;
  }
  if (any && !AAgrOnly) AddTextCols();
  return any;
}

// A link whose object's template cannot show a record is left to the
// control, which reports why when it asks for the text.
void TAtr::AddTextCols() {
  for (TAtrItem* i : *this) {
    if (!i->ForText || !i->ForSelect() || i->Fld->FldType() != ftFK || !i->Fld->FKObj() || !i->Fld->FKObj()->PKFld ||
        !ValueTemplError(*i->Fld->FKObj()).isEmpty())
      continue;
    FTextCols.push_back({i, AddValueTextCols(*SelectSQL, i->Fld)});
  }
}

void TAtr::ReadSelected(bool AAgrOnly) {
  const QString text = SelectSQL->GetSelectSQL();
  DebFmt(AAgrOnly ? QStringLiteral("Запрос получения суммирующих полей карточки объекта \"%s\"\r\n\r\n%s")
                  : QStringLiteral("Запрос получения карточки объекта \"%s\"\r\n\r\n%s"),
         {FObj->Capt(), text});
  IBSQLS->SetText(text);
  try {
    SelectSQL->SetParams(*IBSQLS);
    IBSQLS->ExecQuery();
    if (IBSQLS->Eof())
      RaiseErrFmt(QStringLiteral("Запись объекта \"%s\" с кодом \"%s\" не найдена: возможно, её удалил другой "
                                 "пользователь."),
                  {FObj->Capt(), PKFilter->FilterTreeRoot->Value().AsString()});
    // The texts first: setting a value shows it in its control at once.
    for (TAtrItem* i : *this) i->ForgetReadText();
    for (const TTextCols& t : FTextCols) {
      const Variant& key = IBSQLS->Field(t.Cols.KeyColumn);
      t.Item->SetReadText(key, ValueTextOf(t.Cols, *IBSQLS));
    }
    int column = 0;
    for (TAtrItem* i : *this) {
      if (!i->ForSelect() || (AAgrOnly && !i->Fld->AgrObjLink())) continue;
      const Variant& stored = IBSQLS->Field(column++);
      i->InitValue(stored, false);
      i->StoredValue = stored;
      i->StoredKnown = true;
    }
    IBSQLS->Close();
  } catch (...) {
    IBSQLS->Close();
    throw;
  }
}

void TAtr::WriteRecId(const Variant& Value) {
  PrepareFormulas(nullptr);
  PKFilter->FilterTreeRoot->SetValue(Value);
  if (BuildSelectSQL(false)) ReadSelected(false);
  FRecId = Value;
  New = false;
}

void TAtr::RefreshArgFlieds() {
  if (BuildSelectSQL(true)) ReadSelected(true);
}

void TAtr::InitNewId() {
  TAtrItem* key = KeyItem();
  if (key && key->Value().IsNull()) key->InitValue(Variant(FObj->GetNewId()), true);
}

void TAtr::RaiseCheckInsertAtrItem(TAtrItem* AtrItem) {
  throw ECheckFldException::CreateFmtAtrItem(
      QStringLiteral("Невозможно добавить запись для объекта \"%s\", т.к. для поля \"%s\" не указано значение."),
      AtrItem, {FObj->Capt(), AtrItem->Fld->Capt()});
}

namespace {

// An empty text of a string field is stored as null, so it is as empty as
// null for the checks of required fields.
bool IsEmptyForStore(const TAtrItem* AItem) {
  const Variant& v = AItem->Value();
  if (v.IsNull()) return true;
  const TFldType t = AItem->Fld->FldType();
  return (t == ftString || t == ftObjTempl) && v.VType() == Variant::Type::String && v.AsString().isEmpty();
}

}  // namespace

void TAtr::CheckInsert() {
  for (TFld* f : FObj->FldList) {
    if (!f->NotNull()) continue;
    TAtrItem* item = GetByFld(f);
    if (item) {
      if (IsEmptyForStore(item)) RaiseCheckInsertAtrItem(item);
    } else if (!f->Def0()) {
      RaiseErrFmt(QStringLiteral("Невозможно добавить запись для объекта \"%s\", т.к. для поля \"%s\" не указано "
                                 "значение."),
                  {FObj->Capt(), f->Capt()});
    }
  }
}

void TAtr::CheckUpdate() {
  for (TAtrItem* i : *this)
    if (i->Modified && i->Fld->NotNull() && IsEmptyForStore(i))
      throw ECheckFldException::CreateFmtAtrItem(
          QStringLiteral("Невозможно изменить запись для объекта \"%s\", т.к. для поля \"%s\" не указано значение."), i,
          {FObj->Capt(), i->Fld->Capt()});
}

void TAtr::BuildInsertSQL() {
  InsertSQL->SelFldList.Clear();
  for (TAtrItem* i : *this)
    if (i->ForInsert) InsertSQL->AddFld(i->Fld);
}

bool TAtr::BuildUpdateSQL() {
  UpdateSQL->SelFldList.Clear();
  bool any = false;
  for (TAtrItem* i : *this)
    if (i->ForUpdate()) {
      UpdateSQL->AddFld(i->Fld);
      any = true;
    }
  return any;
}

void TAtr::SetItemParam(TAtrItem* AAtrItem) { IBSQLC->ParamByName(AAtrItem->Fld->Field()) = StoreValue(AAtrItem); }

Variant TAtr::StoreValue(const TAtrItem* AAtrItem) const {
  const TFld* f = AAtrItem->Fld;
  Variant v = AAtrItem->Value();
  if (!v.IsNull()) {
    const TFldType t = f->FldType();
    if (t == ftString || t == ftObjTempl) {
      const QString s = v.AsString();
      v = s.isEmpty() ? Variant() : Variant(s);
    } else if (t == ftDate) {
      v = Variant(v.AsDate());
    }
  }
  return v;
}

namespace {

// A text longer than its field is refused, never cut: counted in
// characters, as the database counts them.
void CheckTextLengths(const TAtr& AAtr, bool AInsert) {
  for (TAtrItem* i : AAtr) {
    if (!(AInsert ? i->ForInsert : i->ForUpdate())) continue;
    const TFldType t = i->Fld->FldType();
    if ((t != ftString && t != ftObjTempl) || i->Fld->Size() <= 0 || i->Value().IsNull()) continue;
    const qsizetype length = i->Value().AsString().toUcs4().size();
    if (length > i->Fld->Size())
      throw ECheckFldException::CreateFmtAtrItem(
          QStringLiteral("Невозможно сохранить запись объекта \"%s\", т.к. значение поля \"%s\" длиннее "
                         "допустимого: не более %d симв., введено %d."),
          i, {AAtr.Obj()->Capt(), i->Fld->Capt(), i->Fld->Size(), int(length)});
  }
}

// A refusal of the database that names a field of the record set's object
// belongs over that field's control.
[[noreturn]] void RethrowForField(const TAtr& AAtr, const EIBError& AError) {
  if (AError.Table == AAtr.Obj()->Table())
    for (TAtrItem* i : AAtr)
      if (AError.Fields.contains(i->Fld->Field())) {
        ECheckFldException e(AError.Message(), i);
        e.Inner = AError.Inner;
        throw e;
      }
  throw AError;
}

}  // namespace

void TAtr::Post() {
  if (New) {
    InitNewId();
    CheckInsert();
    CheckTextLengths(*this, true);
    BuildInsertSQL();
    const QString text = InsertSQL->GetInsertSQL();
    DebFmt(QStringLiteral("Запрос добавления для объекта \"%s\"\r\n\r\n%s"), {FObj->Capt(), text});
    IBSQLC->SetText(text);
    for (TAtrItem* i : *this)
      if (i->ForInsert) SetItemParam(i);
    try {
      IBSQLC->ExecQuery();
    } catch (const EIBError& e) {
      RethrowForField(*this, e);
    }
    FRecId = KeyItem()->Value();
    PKFilter->FilterTreeRoot->SetValue(FRecId);
    return;
  }
  CheckUpdate();
  CheckTextLengths(*this, false);
  PostUpdate();
}

namespace {

// The parameter of a field's stored value; a name no field can have.
QString StoredParam(const TFld* AFld) { return QStringLiteral("0_") + AFld->Field(); }

}  // namespace

// The UPDATE finds the record only as it was read: every field it changes
// must still hold what the record set last saw there (texts compared
// exactly, whatever the column's collation). Totals kept by triggers are
// never written, so never compared.
void TAtr::PostUpdate() {
  const bool any = BuildUpdateSQL();
  QString text = UpdateSQL->GetUpdateSQL();
  const int base = UpdateSQL->JoinList.Items(0)->Index;
  for (const TAtrItem* i : *this) {
    if (!i->ForUpdate() || !i->StoredKnown) continue;
    const TFldType t = i->Fld->FldType();
    const bool isText = t == ftString || t == ftObjTempl;
    text += Format(QStringLiteral("\nand T%d.%s%s is not distinct from :%s"),
                   {base, i->Fld->Field(), isText ? QStringLiteral(" collate UTF8") : QString(), StoredParam(i->Fld)});
  }
  DebFmt(QStringLiteral("Запрос обновления карточки объекта \"%s\"\r\n\r\n%s"), {FObj->Capt(), text});
  if (!any) return;
  IBSQLC->SetText(text);
  for (TAtrItem* i : *this) {
    if (!i->ForUpdate()) continue;
    SetItemParam(i);
    if (i->StoredKnown) IBSQLC->ParamByName(StoredParam(i->Fld)) = i->StoredValue;
  }
  IBSQLC->ParamByName(QStringLiteral("0")) = FRecId;
  try {
    IBSQLC->ExecQuery();
  } catch (const EIBError& e) {
    if (!e.IsRecordConflict()) RethrowForField(*this, e);
    ExceptionPos busy(Format(QStringLiteral("Запись объекта \"%s\" с кодом \"%s\" сейчас изменяет другой "
                                            "пользователь. Ваши изменения не сохранены: сохраните их ещё раз "
                                            "немного позже."),
                             {FObj->Capt(), FRecId.AsString()}));
    busy.Inner = e.Inner;
    throw busy;
  }
  if (IBSQLC->RowsAffected() != 1) RaiseNotUpdated();
}

// The UPDATE found no record: it is gone, or another desk changed a field
// this store changes. Which of the two, and which fields, the stored
// record tells.
void TAtr::RaiseNotUpdated() {
  std::vector<const TAtrItem*> compared;
  QStringList columns{FObj->PKFld->Field()};
  for (const TAtrItem* i : *this)
    if (i->ForUpdate() && i->StoredKnown) {
      compared.push_back(i);
      columns << i->Fld->Field();
    }
  IBSQLC->Clear();
  IBSQLC->Add(Format(QStringLiteral("select %s"), {columns.join(QStringLiteral(", "))}));
  IBSQLC->Add(Format(QStringLiteral("from %s"), {FObj->Table()}));
  IBSQLC->Add(Format(QStringLiteral("where %s = :ID"), {FObj->PKFld->Field()}));
  IBSQLC->ParamByName(QStringLiteral("ID")) = FRecId;
  QStringList changed;
  bool exists = false;
  try {
    IBSQLC->ExecQuery();
    exists = !IBSQLC->Eof();
    for (size_t k = 0; exists && k < compared.size(); ++k) {
      const Variant& now = IBSQLC->Field(int(k) + 1);
      const Variant& seen = compared[k]->StoredValue;
      bool same = now.IsNull() == seen.IsNull();
      if (same && !now.IsNull()) {
        if (now.VType() == Variant::Type::String || seen.VType() == Variant::Type::String)
          same = now.AsString() == seen.AsString();
        else if (now.VType() == Variant::Type::Bool || seen.VType() == Variant::Type::Bool)
          same = now.AsBoolean() == seen.AsBoolean();
        else
          same = now == seen;
      }
      if (!same) changed << QLatin1Char('"') + compared[k]->Fld->Capt() + QLatin1Char('"');
    }
    IBSQLC->Close();
  } catch (...) {
    IBSQLC->Close();
    throw;
  }
  if (!exists)
    RaiseErrFmt(QStringLiteral("Запись объекта \"%s\" с кодом \"%s\" больше не существует: возможно, её удалил "
                               "другой пользователь. Изменения не сохранены."),
                {FObj->Capt(), FRecId.AsString()});
  const QString which =
      changed.isEmpty() ? QString()
      : changed.size() == 1
          ? Format(QStringLiteral(" (изменено поле %s)"), {changed.first()})
          : Format(QStringLiteral(" (изменены поля %s)"), {changed.join(QStringLiteral(", "))});
  RaiseErrFmt(QStringLiteral("Запись объекта \"%s\" с кодом \"%s\" изменена другим пользователем после того, как "
                             "вы её открыли%s. Ваши изменения не сохранены. Закройте карточку без сохранения и "
                             "откройте запись снова."),
              {FObj->Capt(), FRecId.AsString(), which});
}

bool TAtr::Modified() const {
  for (const TAtrItem* i : *this)
    if (i->Modified) return true;
  return false;
}

void TAtr::CopyDataFrom(const TSObj& ASObj) {
  for (int k = 0; k < ASObj.Count(); ++k) GetByField(ASObj.Item(k)->Field)->SetValue(ASObj.Item(k)->Value);
}

void TAtr::CopyDataTo(TSObj& ASObj, bool AInsert) const {
  for (const TAtrItem* i : *this)
    if (AInsert || i->Modified) ASObj.FldByField(i->Fld->Field())->Value = i->Value();
}

// Called once what was stored is committed: the stored record now holds
// every value the record set wrote.
void TAtr::SetModifiedFalse() {
  for (TAtrItem* i : *this) {
    if ((i->Modified || i->ForInsert) && !i->Fld->Virt() && !i->Fld->AgrObjLink()) {
      i->StoredValue = StoreValue(i);
      i->StoredKnown = true;
    }
    i->Modified = false;
  }
}
