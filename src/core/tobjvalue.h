#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ownlist.h"
#include "sobj.h"
#include "tfld.h"
#include "variant.h"

class TObj;

// One item of an object's value template: a row of OBJVALUE, the field
// shown in one "%s" slot, reached from the object through Path.
class TObjValue : public TSObj {
 public:
  TObjValue();  // items of the OBJVALUE metadata, an empty path
  ~TObjValue() override;

  int Id() const { return GetInt(QStringLiteral("OBJVALUE_ID")); }
  void SetId(int AValue) { SetVar(QStringLiteral("OBJVALUE_ID"), AValue); }
  int ObjId() const { return GetInt(QStringLiteral("OBJ_ID")); }
  // The object whose template it belongs to, not owned; writes OBJ_ID.
  TObj* Obj() const { return FObj; }
  void SetObj(TObj* AValue);
  int FldId() const { return GetInt(QStringLiteral("FLD_ID")); }
  // The shown field, not owned; writes FLD_ID.
  TFld* Fld() const { return FFld; }
  void SetFld(TFld* AValue);
  bool HasPath() const { return GetBool(QStringLiteral("OBJVALUE_HASPATH")); }
  void SetHasPath(bool AValue) { SetVar(QStringLiteral("OBJVALUE_HASPATH"), AValue); }

  // Foreign-key fields from the object to the shown field's object, in
  // order; not owning.
  TFldList Path{false};

 private:
  TObj* FObj = nullptr;
  TFld* FFld = nullptr;
};

// The items of an object's value template, owned, in OBJVALUE_ID order.
class TTemplFldList : public TOwnList<TObjValue> {
 public:
  TTemplFldList() : TOwnList<TObjValue>(true) {}
  // Set by the template editor when the items were changed.
  bool Modified = false;
  // Replaces the items with copies of those of ATemplFldList (same object,
  // field and path fields). Modified does not change.
  void Assign(const TTemplFldList& ATemplFldList);
};

// Template rows read ahead of the objects they belong to: by the model
// load for every object at once, by a reload for one object.
struct TTemplRows {
  // Items by OBJ_ID, each object's in OBJVALUE_ID order.
  std::unordered_map<int, std::vector<std::unique_ptr<TObjValue>>> Items;
  // Path fields (FLD_ID) by OBJVALUE_ID, in OBJVALPT_ID order.
  std::unordered_map<int, QList<Variant>> Paths;
};
