#include "tatr.h"

#include <QDate>

#include "charcount.h"
#include "ibsql.h"
#include "nestedset.h"
#include "tcurrratetable.h"
#include "tdb.h"
#include "tfilter.h"
#include "tformula.h"
#include "tobj.h"
#include "tsql.h"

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
}

void TAtr::CalcAtrItem(TAtrItem* AAtrItem) {
  AAtrItem->NeedCalc = false;
  if (!AAtrItem->Formula->FormulaTreeRoot) return;
  AAtrItem->SetValue(CalcFormulaTree(AAtrItem->Formula->FormulaTreeRoot.get()));
}

Variant TAtr::CalcFormulaTree(const TFormulaTree* ANode) {
  const TFormulaFunc func = ANode->Func();
  const auto& ops = ANode->FormulaTreeList;
  auto operand = [&](int AIndex) {
    if (AIndex >= ops.Count())
      RaiseErrFmt(QStringLiteral("TAtr.CalcAtrItem: У функции \"%s\" не хватает операндов."),
                  {DB->FormulaFuncToCapt(func)});
    return CalcFormulaTree(ops.Items(AIndex));
  };
  auto fold = [&](auto AOp) {
    Variant r = operand(0);
    for (int i = 1; i < ops.Count(); ++i) r = AOp(r, CalcFormulaTree(ops.Items(i)));
    return r;
  };
  switch (func) {
    case ffNone: {
      if (!ANode->FldValue()) return ANode->Value();
      const bool viaPath = ANode->Path.Count() > 0;
      TAtrItem* source = GetByFld(viaPath ? ANode->Path.Items(0) : ANode->FldValue());
      if (!source)
        RaiseErrFmt(QStringLiteral("TAtr.CalcAtrItem: Поле \"%s\" формулы не принадлежит объекту \"%s\"."),
                    {(viaPath ? ANode->Path.Items(0) : ANode->FldValue())->Capt(), FObj->Capt()});
      if (source->NeedCalc) CalcAtrItem(source);
      return viaPath ? source->GetFldValue(ANode) : source->Value();
    }
    case ffAdd: return fold([](const Variant& a, const Variant& b) { return a + b; });
    case ffDed: return fold([](const Variant& a, const Variant& b) { return a - b; });
    case ffMul: return fold([](const Variant& a, const Variant& b) { return a * b; });
    case ffDiv: return fold([](const Variant& a, const Variant& b) { return a / b; });
    case ffRate: {
      const Variant date = operand(1);
      const Variant curr = operand(0);
      return CurrRateTable->GetRate(curr, date);
    }
    case ffCurD: return Variant(QDate::currentDate());
    case ffCurU: return Variant(DB->CurrentUserId);
    default:
      RaiseErrFmt(QStringLiteral("TAtr.CalcAtrItem: Функция \"%s\" неизвестна системе."), {DB->FormulaFuncToCapt(func)});
  }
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
  bool any = false;
  for (TAtrItem* i : *this) {
    if (!i->ForSelect() || (AAgrOnly && !i->Fld->AgrObjLink())) continue;
    SelectSQL->AddFld(i->Fld);
    any = true;
  }
  return any;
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
    for (TAtrItem* i : *this) {
      if (!i->ForSelect() || (AAgrOnly && !i->Fld->AgrObjLink())) continue;
      i->InitValue(IBSQLS->FieldByName(i->Fld->Field()), false);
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

void TAtr::SetItemParam(TAtrItem* AAtrItem) {
  const TFld* f = AAtrItem->Fld;
  Variant v = AAtrItem->Value();
  if (!v.IsNull()) {
    const TFldType t = f->FldType();
    if (t == ftString || t == ftObjTempl) {
      QString s = v.AsString();
      if (s.isEmpty())
        v = Variant();
      else
        v = f->Size() > 0 ? CharLeft(s, f->Size()) : s;  // characters as the engine counts them
    } else if (t == ftDate) {
      v = Variant(v.AsDate());
    }
  }
  IBSQLC->ParamByName(f->Field()) = v;
}

void TAtr::Post() {
  if (New) {
    InitNewId();
    CheckInsert();
    BuildInsertSQL();
    const QString text = InsertSQL->GetInsertSQL();
    DebFmt(QStringLiteral("Запрос добавления для объекта \"%s\"\r\n\r\n%s"), {FObj->Capt(), text});
    IBSQLC->SetText(text);
    for (TAtrItem* i : *this)
      if (i->ForInsert) SetItemParam(i);
    IBSQLC->ExecQuery();
    FRecId = KeyItem()->Value();
    PKFilter->FilterTreeRoot->SetValue(FRecId);
    return;
  }
  CheckUpdate();
  const bool any = BuildUpdateSQL();
  const QString text = UpdateSQL->GetUpdateSQL();
  DebFmt(QStringLiteral("Запрос обновления карточки объекта \"%s\"\r\n\r\n%s"), {FObj->Capt(), text});
  if (!any) return;
  IBSQLC->SetText(text);
  for (TAtrItem* i : *this)
    if (i->ForUpdate()) SetItemParam(i);
  IBSQLC->ParamByName(QStringLiteral("0")) = FRecId;
  IBSQLC->ExecQuery();
  // Another desk may have deleted the record meanwhile: the edits must not
  // vanish silently.
  if (IBSQLC->RowsAffected() != 1)
    RaiseErrFmt(QStringLiteral("Запись объекта \"%s\" с кодом \"%s\" больше не существует: возможно, её удалил "
                               "другой пользователь. Изменения не сохранены."),
                {FObj->Capt(), FRecId.AsString()});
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

void TAtr::SetModifiedFalse() {
  for (TAtrItem* i : *this) i->Modified = false;
}
