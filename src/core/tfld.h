#pragma once

#include <memory>

#include "codes.h"
#include "ownlist.h"
#include "sobj.h"

class TObj;
class TObjLink;
class TFormula;

// One field of an object: one row of FLD, a column of the object's table or
// a virtual field without one.
class TFld : public TSObj {
 public:
  TFld();                             // items of the FLD metadata
  explicit TFld(TIBSQL& AIBSQL);      // items of the statement and the virtual ones
  ~TFld() override;
  void AddAllFld(TIBSQL& AIBSQL) override;

  int Id() const { return GetInt(QStringLiteral("FLD_ID")); }
  void SetId(int AValue) { SetVar(QStringLiteral("FLD_ID"), AValue); }
  int ObjId() const { return GetInt(QStringLiteral("OBJ_ID")); }
  TObj* Obj() const { return FObj; }
  void SetObj(TObj* AObj);
  QString Field() const { return GetStr(QStringLiteral("FLD_FIELD")); }
  void SetField(const QString& AValue) { SetVar(QStringLiteral("FLD_FIELD"), AValue); }
  int FldTypeId() const { return GetInt(QStringLiteral("FLDTYPE_ID")); }
  void SetFldTypeId(int AValue) { SetVar(QStringLiteral("FLDTYPE_ID"), AValue); }
  TFldType FldType() const;
  void SetFldType(TFldType AValue);
  int Size() const { return GetInt(QStringLiteral("FLD_SIZE")); }
  void SetSize(int AValue) { SetVar(QStringLiteral("FLD_SIZE"), AValue); }
  bool NotNull() const { return GetBool(QStringLiteral("FLD_NOTNULL")); }
  void SetNotNull(bool AValue) { SetVar(QStringLiteral("FLD_NOTNULL"), AValue); }
  QString Capt() const { return GetStr(QStringLiteral("FLD_CAPT")); }
  void SetCapt(const QString& AValue) { SetVar(QStringLiteral("FLD_CAPT"), AValue); }
  bool MainFld2() const { return GetBool(QStringLiteral("FLD_MAIN2")); }
  void SetMainFld2(bool AValue) { SetVar(QStringLiteral("FLD_MAIN2"), AValue); }
  // "Суммировать в итогах": the totals line under a grid sums the column.
  bool InTotals() const { return GetBool(QStringLiteral("FLD_TOTAL")); }
  Variant DepIdAgr() const { return GetVar(QStringLiteral("DEP_ID_AGR")); }
  TObjLink* AgrObjLink() const { return FAgrObjLink; }
  void SetAgrObjLink(TObjLink* AValue);
  Variant FldIdAgr() const { return GetVar(QStringLiteral("FLD_ID_AGR")); }
  TFld* AgrFld() const { return FAgrFld; }
  void SetAgrFld(TFld* AValue);
  bool Virt() const { return GetBool(QStringLiteral("FLD_VIRT")); }
  void SetVirt(bool AValue) { SetVar(QStringLiteral("FLD_VIRT"), AValue); }
  bool Sys() const { return GetBool(QStringLiteral("FLD_SYS")); }
  void SetSys(bool AValue) { SetVar(QStringLiteral("FLD_SYS"), AValue); }
  Variant FKObjId() const { return GetVar(QStringLiteral("OBJ_ID_V")); }
  TObj* FKObj() const { return FFKObj; }
  void SetFKObj(TObj* AValue);
  Variant FKRuleId() const { return GetVar(QStringLiteral("FKRULE_ID_V")); }
  TFKRule FKRule() const;
  void SetFKRule(TFKRule AValue);
  bool HasFormula() const { return GetBool(QStringLiteral("FLD_HASFRML")); }
  void SetHasFormula(bool AValue) { SetVar(QStringLiteral("FLD_HASFRML"), AValue); }
  bool Def0() const { return GetBool(QStringLiteral("FLD_DEF0")); }
  void SetDef0(bool AValue) { SetVar(QStringLiteral("FLD_DEF0"), AValue); }
  bool RoAddAcc() const { return GetBool(QStringLiteral("FLD_ROADDACC")); }
  void SetRoAddAcc(bool AValue) { SetVar(QStringLiteral("FLD_ROADDACC"), AValue); }
  bool RoEdtAcc() const { return GetBool(QStringLiteral("FLD_ROEDTACC")); }
  void SetRoEdtAcc(bool AValue) { SetVar(QStringLiteral("FLD_ROEDTACC"), AValue); }
  QString SId() const { return GetStr(QStringLiteral("FLD_SID")); }
  void SetSId(const QString& AValue) { SetVar(QStringLiteral("FLD_SID"), AValue); }

  // The field's formula, owned; empty for a field without one.
  std::unique_ptr<TFormula> Formula;

 private:
  TObj* FObj = nullptr;
  TObj* FFKObj = nullptr;
  TObjLink* FAgrObjLink = nullptr;
  TFld* FAgrFld = nullptr;
};

// The fields of an object, or a path of fields (not owning).
class TFldList : public TOwnList<TFld> {
 public:
  explicit TFldList(bool AOwns) : TOwnList<TFld>(AOwns) {}
  // The same field objects, in order (references, not copies).
  void Assign(const TFldList& AFldList);
  TFld* GetFldByField(const QString& AField) const;
  TFld* GetFldById(int AFldId) const;
  TFld* GetFldBySId(const QString& ASId) const;
};
