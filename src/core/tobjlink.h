#pragma once

#include "codes.h"
#include "ownlist.h"
#include "sobj.h"

class TObj;
class TFld;

// One link: a row of DEP, the foreign key from a child object's field to a
// parent object.
class TObjLink : public TSObj {
 public:
  TObjLink();                         // items of the DEP metadata
  explicit TObjLink(TIBSQL& AIBSQL);  // items of the statement and the virtual ones
  void AddAllFld(TIBSQL& AIBSQL) override;

  int Id() const { return GetInt(QStringLiteral("DEP_ID")); }
  void SetId(int AValue) { SetVar(QStringLiteral("DEP_ID"), AValue); }
  TObj* ParentObj() const { return FObj; }
  void SetParentObj(TObj* AObj);
  TFld* ChildFld() const { return FFld; }
  void SetChildFld(TFld* AFld);
  bool MainDep() const { return GetBool(QStringLiteral("DEP_MAIN")); }
  void SetMainDep(bool AValue) { SetVar(QStringLiteral("DEP_MAIN"), AValue); }
  bool Det() const { return GetBool(QStringLiteral("DEP_DET")); }
  void SetDet(bool AValue) { SetVar(QStringLiteral("DEP_DET"), AValue); }
  QString Capt() const { return GetStr(QStringLiteral("DEP_CAPT")); }
  void SetCapt(const QString& AValue) { SetVar(QStringLiteral("DEP_CAPT"), AValue); }
  bool Sys() const { return GetBool(QStringLiteral("DEP_SYS")); }
  void SetSys(bool AValue) { SetVar(QStringLiteral("DEP_SYS"), AValue); }
  QString SId() const { return GetStr(QStringLiteral("DEP_SID")); }
  void SetSId(const QString& AValue) { SetVar(QStringLiteral("DEP_SID"), AValue); }
  int FKRuleId() const { return GetInt(QStringLiteral("FKRULE_ID")); }
  void SetFKRuleId(int AValue) { SetVar(QStringLiteral("FKRULE_ID"), AValue); }
  TFKRule FKRule() const;
  void SetFKRule(TFKRule AValue);
  bool DelTr() const { return GetBool(QStringLiteral("DEP_DELTR")); }
  void SetDelTr(bool AValue) { SetVar(QStringLiteral("DEP_DELTR"), AValue); }

 private:
  TObj* FObj = nullptr;
  TFld* FFld = nullptr;
};

class TObjLinkList : public TOwnList<TObjLink> {
 public:
  explicit TObjLinkList(bool AOwns) : TOwnList<TObjLink>(AOwns) {}
  // Each returns none when nothing matches.
  TObjLink* GetByFld(const TFld* AFld) const;
  TObjLink* GetByFldId(int AFldId) const;
  TObjLink* GetById(int AId) const;
  TObjLink* GetByChiObjTable(const QString& AObjTable) const;
  TObjLink* GetBySId(const QString& ASId) const;
  // Removes the first link with that key (freeing it when the list owns)
  // and returns its index; -1 when there is none.
  int RemoveById(int AId);
};
