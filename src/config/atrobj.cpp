#include "atrobj.h"

#include "confnames.h"
#include "tfld.h"

void TAtrObj::InitNewId() {
  TAtr::InitNewId();
  TAtrItem* table = GetByField(QStringLiteral("OBJ_TABLE"));
  QString name = table->Value().IsNull() ? QString() : table->AsString().trimmed();
  name = name.isEmpty() ? QStringLiteral("TBL") + KeyItem()->Value().AsString() : name.toUpper();
  CheckNewTableName(table, name);
  table->SetValue(name);
}

void TAtrObj::RecalcDependents(TAtrItem* AAtrItem) {
  TAtr::RecalcDependents(AAtrItem);
  if (AAtrItem->Fld->Field() == QStringLiteral("OBJ_REF") && !AAtrItem->Value().IsNull() &&
      !AAtrItem->AsBoolean()) {
    TAtrItem* tree = GetByField(QStringLiteral("OBJ_HASTREE"));
    if (tree && (tree->Value().IsNull() || tree->AsBoolean())) tree->SetValue(false);
  }
}
