#pragma once

#include <memory>
#include <vector>

#include "ownlist.h"
#include "tatritem.h"
#include "variant.h"

class TCurrRateTable;
class TFilter;
class TFld;
class TFormulaTree;
class TIBSQL;
class TObj;
class TObjLink;
class TSObj;
class TSQL;

// The values of one record of one object while it is created or edited:
// loads it by key, gives a new one its defaults, keeps computed fields
// current, checks required fields and stores it by INSERT or UPDATE.
// Opens no transaction: the caller does.
class TAtr : public TOwnList<TAtrItem> {
 public:
  TAtr();
  virtual ~TAtr();

  TObj* Obj() const { return FObj; }
  void WriteObj(TObj* Value);
  const Variant& RecId() const { return FRecId; }
  bool New = false;

  // Overridable steps, in this order.
  virtual void InitNewId();
  virtual void RecalcDependents(TAtrItem* AAtrItem);
  virtual void CheckInsert();
  virtual void CheckUpdate();
  virtual void WriteRecId(const Variant& Value);
  virtual TAtrItem* NewAtrItem(TFld* AFld);
  virtual void Post();
  virtual void SetDefaultValues(TObjLink* AObjLink, const Variant& AParentId);
  // The root group (left number 1) of the group tree AHier; null when it
  // has none yet.
  static Variant RootGroupId(TObj* AHier);
  virtual bool Modified() const;

  void RefreshArgFlieds();
  TAtrItem* GetByFld(const TFld* AFld) const;
  TAtrItem* GetByField(const QString& AField) const;
  void CopyDataFrom(const TSObj& ASObj);
  void CopyDataTo(TSObj& ASObj, bool AInsert) const;
  // After a committed store: the values are what the stored record holds.
  void SetModifiedFalse();
  [[noreturn]] void RaiseCheckInsertAtrItem(TAtrItem* AtrItem);

  std::unique_ptr<TSQL> SelectSQL;
  std::unique_ptr<TSQL> InsertSQL;
  std::unique_ptr<TSQL> UpdateSQL;
  std::unique_ptr<TFilter> PKFilter;
  std::unique_ptr<TCurrRateTable> CurrRateTable;

 protected:
  void AddAtrItem(TFld* AFld);
  void PrepareFormulas(TObjLink* AObjLink);
  // Raises when a formula reads its own field, directly or through others.
  void CheckFormulaCycles() const;
  void CalcAtrItem(TAtrItem* AAtrItem);
  Variant CalcFormulaTree(const TFormulaTree* ANode);
  bool BuildSelectSQL(bool AAgrOnly);
  void BuildInsertSQL();
  bool BuildUpdateSQL();
  void SetItemParam(TAtrItem* AAtrItem);
  // The value as the store writes it into the field.
  Variant StoreValue(const TAtrItem* AAtrItem) const;
  TAtrItem* KeyItem() const;

  TObj* FObj = nullptr;
  Variant FRecId;
  std::unique_ptr<TIBSQL> IBSQLS;
  std::unique_ptr<TIBSQL> IBSQLC;

 private:
  // The display texts of the links read with the record: where each
  // item's text stands among the record statement's columns.
  struct TTextCols;
  std::vector<TTextCols> FTextCols;
  void AddTextCols();
  void ReadSelected(bool AAgrOnly);
  void PostUpdate();
  [[noreturn]] void RaiseNotUpdated();
};
