/*
 * Handles an OBJ row together with its template fields, which live in a list inside the OBJ_TEMPL
 * item. WriteRecId finds the model's object and copies its list into the item; Modified then
 * watches that list besides the ordinary values.
 */
#include "atrobj.h"

#include "confnames.h"
#include "tatritemobjtempl.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"

void TAtrObj::InitNewId() {
  TAtr::InitNewId();
  TAtrItem* table = GetByField(QStringLiteral("OBJ_TABLE"));
  QString name = table->Value().IsNull() ? QString() : table->AsString().trimmed();
  // Key 12 with no typed name gives "TBL12"; a typed " goods " gives "GOODS".
  name = name.isEmpty() ? QStringLiteral("TBL") + KeyItem()->Value().AsString() : name.toUpper();
  CheckNewTableName(table, name);
  table->SetValue(name);
}

void TAtrObj::RecalcDependents(TAtrItem* AAtrItem) {
  TAtr::RecalcDependents(AAtrItem);
  if (AAtrItem->Fld->Field() == QStringLiteral("OBJ_REF") && !AAtrItem->Value().IsNull() &&
      !AAtrItem->AsBoolean()) {
    // Only an explicit false in OBJ_REF gets here. An unset or true OBJ_HASTREE becomes false, and
    // one already false is not written again.
    TAtrItem* tree = GetByField(QStringLiteral("OBJ_HASTREE"));
    if (tree && (tree->Value().IsNull() || tree->AsBoolean())) tree->SetValue(false);
  }
}

TAtrItem* TAtrObj::NewAtrItem(TFld* AFld) {
  if (AFld->Field() == QStringLiteral("OBJ_TEMPL")) return new TAtrItemObjTempl;
  return TAtr::NewAtrItem(AFld);
}

TAtrItemObjTempl* TAtrObj::TemplItem() const {
  return dynamic_cast<TAtrItemObjTempl*>(GetByField(QStringLiteral("OBJ_TEMPL")));
}

void TAtrObj::WriteRecId(const Variant& Value) {
  TAtr::WriteRecId(Value);
  // Reset before the search, so a null or unknown key does not keep the previous record's object.
  FRecObj = nullptr;
  if (!Value.IsNull()) {
    const int id = VarToIntChecked(Value);
    for (TObj* obj : *DB->ObjList)
      if (obj->Id() == id) FRecObj = obj;
  }
  TAtrItemObjTempl* item = TemplItem();
  if (!item) return;
  item->TemplFldList.Clear();
  item->TemplFldList.Modified = false;
  if (FRecObj) item->TemplFldList.Assign(FRecObj->TemplFldList);
}

bool TAtrObj::Modified() const {
  if (TAtr::Modified()) return true;
  const TAtrItemObjTempl* item = TemplItem();
  return item && item->TemplFldList.Modified;
}
