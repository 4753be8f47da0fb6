/*
 * Builds value templates by turning OBJVALUE and OBJVALPT rows into items that point at fields of
 * the model. LoadTempl reads one object's rows and ReadTemplRows those of the whole list; both
 * fill a TTemplRows, from which AssignTempl resolves the keys. Resolving follows foreign keys from
 * object to object, so the fields and their FKObj must be in place before AssignTempl runs.
 */
#include "tobjvalue.h"

#include <QSet>
#include <memory>

#include "errors.h"
#include "ibsql.h"
#include "tdb.h"
#include "tobj.h"

TObjValue::TObjValue() { TSObj::AddAllFld(*DB->ObjList->GetObjByTable(QStringLiteral("OBJVALUE"))); }

TObjValue::~TObjValue() = default;

void TObjValue::SetObj(TObj* AValue) {
  FObj = AValue;
  SetVar(QStringLiteral("OBJ_ID"), AValue ? Variant(AValue->Id()) : Variant());
}

void TObjValue::SetFld(TFld* AValue) {
  FFld = AValue;
  SetVar(QStringLiteral("FLD_ID"), AValue ? Variant(AValue->Id()) : Variant());
}

void TTemplFldList::Assign(const TTemplFldList& ATemplFldList) {
  // Clear would otherwise destroy the very items about to be copied.
  if (&ATemplFldList == this) return;
  Clear();
  for (const TObjValue* source : ATemplFldList) {
    auto item = std::make_unique<TObjValue>();
    item->CopyDataFrom(*source);
    item->SetObj(source->Obj());
    item->SetFld(source->Fld());
    item->Path.Assign(source->Path);
    Add(item.release());
  }
}

void TObj::LoadTempl() {
  TemplFldList.Clear();
  TTemplRows rows;
  // The index creates an entry even when no row follows, and the reference stays valid while Paths
  // grows, since that is a separate map.
  auto& items = rows.Items[Id()];
  IBSQLS->Clear();
  IBSQLS->Add(QStringLiteral("select * from OBJVALUE where OBJ_ID = :OBJ_ID order by OBJVALUE_ID"));
  IBSQLS->ParamByName(QStringLiteral("OBJ_ID")) = Id();
  IBSQLS->ForEachRow([&] {
    items.push_back(std::make_unique<TObjValue>());
    items.back()->CopyDataFrom(*IBSQLS);
  });
  IBSQLS2->Clear();
  IBSQLS2->Add(QStringLiteral("select * from OBJVALPT where OBJVALUE_ID = :OBJVALUE_ID order by OBJVALPT_ID"));
  for (const auto& item : items) {
    // Items without a path cost no second query.
    if (!item->HasPath()) continue;
    auto& path = rows.Paths[item->Id()];
    IBSQLS2->ParamByName(QStringLiteral("OBJVALUE_ID")) = item->Id();
    IBSQLS2->ForEachRow([&] { path.append(IBSQLS2->FieldByName(QStringLiteral("FLD_ID"))); });
  }
  AssignTempl(rows);
}

void TObj::AssignTempl(TTemplRows& ARows) {
  TemplFldList.Clear();
  auto items = ARows.Items.find(Id());
  // No entry means no template, and the list stays empty.
  if (items == ARows.Items.end()) return;
  // A look-up that fails shows this object's line above its own messages.
  auto fldById = [this](const TObj* AObj, int AFldId) -> TFld* {
    try {
      return AObj->GetFldById(AFldId);
    } catch (...) {
      RaiseErrFmt(QStringLiteral("Объект \"%s\": Загрузка шаблона."), {Capt()});
    }
  };
  for (auto& item : items->second) {
    item->SetObj(this);
    // obj is where the next key is looked up. With path F1, F2, F1 is sought in this object, F2 in
    // the object F1 refers to, and the shown field in the object F2 refers to. Without path rows
    // the shown field is sought in this object.
    const TObj* obj = this;
    if (item->HasPath()) {
      auto path = ARows.Paths.find(item->Id());
      if (path != ARows.Paths.end())
        for (const Variant& stepId : path->second) {
          TFld* step = fldById(obj, VarToIntChecked(stepId));
          item->Path.Add(step);
          obj = step->FKObj();
          if (!obj) {
            try {
              RaiseErrFmt(QStringLiteral("TObj.LoadTempl: Поле пути \"%s\" не ссылается на объект."), {step->Capt()});
            } catch (...) {
              RaiseErrFmt(QStringLiteral("Объект \"%s\": Загрузка шаблона."), {Capt()});
            }
          }
        }
    }
    item->SetFld(fldById(obj, item->FldId()));
    // Ownership passes to the list only once the item is fully resolved; if a look-up raises, the
    // unique_ptr still frees it.
    TemplFldList.Add(item.release());
  }
  // The vector now holds only emptied pointers, so its entry goes.
  ARows.Items.erase(items);
}

void TObjList::ReadTemplRows(TIBSQL& AQ, TTemplRows& ARows) const {
  QSet<int> objects;
  for (const TObj* o : *this) objects.insert(o->Id());
  bool paths = false;
  AQ.SetText(QStringLiteral("select * from OBJVALUE order by OBJ_ID, OBJVALUE_ID"));
  AQ.Prepare();
  const int objColumn = AQ.FieldIndex(QStringLiteral("OBJ_ID"));
  AQ.ForEachRow([&] {
    const Variant objId = AQ.Field(objColumn);
    // Rows whose object is not in the list are dropped before an item is built for them.
    if (objId.IsNull() || !objects.contains(VarToIntChecked(objId))) return;
    auto item = std::make_unique<TObjValue>();
    item->CopyDataFrom(AQ);
    paths = paths || item->HasPath();
    ARows.Items[item->ObjId()].push_back(std::move(item));
  });
  // The second statement runs only if a kept item has a path.
  if (!paths) return;
  AQ.SetText(QStringLiteral("select OBJVALUE_ID, FLD_ID from OBJVALPT order by OBJVALUE_ID, OBJVALPT_ID"));
  AQ.ForEachRow([&] {
    // Path rows of dropped items land here too; AssignTempl looks up only the ids of its own
    // items.
    if (!AQ.Field(0).IsNull()) ARows.Paths[VarToIntChecked(AQ.Field(0))].append(AQ.Field(1));
  });
}
