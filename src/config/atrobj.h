#pragma once

#include "tatr.h"

class TAtrItemObjTempl;
class TObj;

// The values of one OBJ row in the configurator: a new object's table is
// named by the rules (typed names upper-cased and checked, an empty one
// "TBL" and the new key), and a hierarchy only goes with a reference book.
class TAtrObj : public TAtr {
 public:
  void InitNewId() override;
  void RecalcDependents(TAtrItem* AAtrItem) override;
  // The template's fields come with the record from the model, and a
  // changed list is a change of the record.
  TAtrItem* NewAtrItem(TFld* AFld) override;
  void WriteRecId(const Variant& Value) override;
  bool Modified() const override;
  // The item of OBJ_TEMPL with the template's fields.
  TAtrItemObjTempl* TemplItem() const;
  // The model's object of the record, or none (a new record).
  TObj* RecObj() const { return FRecObj; }

 private:
  TObj* FRecObj = nullptr;
};
