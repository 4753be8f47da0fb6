#pragma once

#include <QString>
#include <functional>

#include "codes.h"
#include "tatr.h"

// The values of one FLD row in the configurator: a new column is named by
// the rules (a typed name upper-cased and checked, an empty one "FLD" and
// the new key) and the card's values follow the chosen type, target
// object and sum link.
class TAtrFld : public TAtr {
 public:
  void InitNewId() override;
  void RecalcDependents(TAtrItem* AAtrItem) override;
  void CheckInsert() override;
  // The formula of the model field and, for a foreign key, its target and
  // rule come with the row as initial values.
  void WriteRecId(const Variant& Value) override;

  // The table the new column goes into; its name is checked against that
  // table's columns. Empty for the key field of a table made in the same
  // store.
  QString CheckTable;
  // Further checks of the new column's final name, run with the others
  // before the row is written (the names the engine makes from it).
  std::function<void(TAtrItem* AItem, const QString& AName)> OnCheckName;

  TFldType FldTypeValue() const;
  void SetFldType(TFldType AType);
  void Set(const QString& AField, const Variant& AValue);
  Variant Get(const QString& AField) const;
  // The formula item becomes empty, its tree too.
  void ClearFormula();

 private:
  // The caption takes the chosen object's or summed field's caption when
  // it is empty or still the one filled in before.
  void FillCapt(const QString& ACapt);
  QString FFilledCapt;
};

// Members of the fixed type sets that drive the field card.
bool InFormulaSet(TFldType T);
bool InAggregateSet(TFldType T);
bool InSizeSet(TFldType T);
bool InNotNullSet(TFldType T);
bool InDef0Set(TFldType T);
