#pragma once

#include <QHash>
#include <functional>
#include <memory>
#include <vector>

#include "ownlist.h"
#include "sobj.h"
#include "tfld.h"
#include "tobjlink.h"
#include "tobjvalue.h"

class TIBSQL;
struct TFormulaRows;

// One object: a row of OBJ, one table of the database.
class TObj : public TSObj {
 public:
  TObj();                         // items of the OBJ metadata
  explicit TObj(TIBSQL& AIBSQL);  // items of the statement's columns
  ~TObj() override;

  int Id() const { return GetInt(QStringLiteral("OBJ_ID")); }
  void SetId(int AValue) { SetVar(QStringLiteral("OBJ_ID"), AValue); }
  QString Table() const { return GetStr(QStringLiteral("OBJ_TABLE")); }
  void SetTable(const QString& AValue) { SetVar(QStringLiteral("OBJ_TABLE"), AValue); }
  QString Capt() const { return GetStr(QStringLiteral("OBJ_CAPT")); }
  void SetCapt(const QString& AValue) { SetVar(QStringLiteral("OBJ_CAPT"), AValue); }
  QString Capt2() const { return GetStr(QStringLiteral("OBJ_CAPT2")); }
  void SetCapt2(const QString& AValue) { SetVar(QStringLiteral("OBJ_CAPT2"), AValue); }
  bool Meta() const { return GetBool(QStringLiteral("OBJ_META")); }
  void SetMeta(bool AValue) { SetVar(QStringLiteral("OBJ_META"), AValue); }
  bool Ref() const { return GetBool(QStringLiteral("OBJ_REF")); }
  void SetRef(bool AValue) { SetVar(QStringLiteral("OBJ_REF"), AValue); }
  bool Sys() const { return GetBool(QStringLiteral("OBJ_SYS")); }
  void SetSys(bool AValue) { SetVar(QStringLiteral("OBJ_SYS"), AValue); }
  QString Templ() const { return GetStr(QStringLiteral("OBJ_TEMPL")); }
  void SetTempl(const QString& AValue) { SetVar(QStringLiteral("OBJ_TEMPL"), AValue); }
  bool HasTree() const { return GetBool(QStringLiteral("OBJ_HASTREE")); }
  void SetHasTree(bool AValue) { SetVar(QStringLiteral("OBJ_HASTREE"), AValue); }
  bool Tree() const { return GetBool(QStringLiteral("OBJ_TREE")); }
  void SetTree(bool AValue) { SetVar(QStringLiteral("OBJ_TREE"), AValue); }

  TFld* PKFld = nullptr;
  TFldList FldList{true};
  TObjLinkList ParentList{false};  // this object's foreign keys
  TObjLinkList ChildList{true};    // the links that point to this object
  TTemplFldList TemplFldList;      // the items of the value template

  // Each Load reads this object's rows with its own statements; the model
  // load reads the rows of every object at once and hands them to the
  // Assign of the same kind.
  void LoadFields();
  void AssignFields(std::vector<std::unique_ptr<TFld>> AFields);
  void LoadDepAgr();
  void AssignDepAgr(std::vector<std::unique_ptr<TObjLink>> ALinks);
  void SetFldFKData();
  int GetNewId();
  TFld* GetFldById(int AFldId) const;
  TFld* GetFldByField(const QString& AField) const;
  TFld* GetFldBySId(const QString& ASid) const;
  TObjLink* GetObjTreeLink() const;
  // The formulas of the fields that have one, and the template items.
  void LoadFormuls();
  void AssignFormuls(TFormulaRows& ARows);
  void LoadTempl();
  void AssignTempl(TTemplRows& ARows);
  // The display text of the record with key AId: the template with its
  // slots filled; the empty text when no record has that key. Defined with
  // the SQL builder it uses (views/tobjvaluetext.cpp).
  QString GetValueById(int AId);
  // Raises unless the object keeps the model's rules: one key field, a link
  // for every stored foreign-key field, a link and a summed field for every
  // aggregate.
  void CheckInvariants() const;
  // Frees the statements the object keeps prepared between reads: the
  // engine changes no table that a prepared statement uses.
  void FreeStatements();

 private:
  void Init();
  std::unique_ptr<TIBSQL> IBSQLS;
  std::unique_ptr<TIBSQL> IBSQLS2;
};

using TNotifyPosition = std::function<void(int APosition, int AMax)>;

// All objects of the database; owning.
class TObjList : public TOwnList<TObj> {
 public:
  TObjList() : TOwnList<TObj>(true) {}
  ~TObjList() { Clear(); }
  void Clear();
  TNotifyPosition NotifyPosition;

  // Reads the model with a fixed number of statements, whatever the number
  // of objects, and assembles it in memory.
  void Load();
  TObj* GetObjById(int AObjId) const;
  TObj* GetObjByTable(const QString& AObjTable) const;
  TFld* GetFldById(int AFldId) const;
  TObjLink* GetObjLinkById(int AObjLinkId) const;

 private:
  void ReadFormulaRows(TIBSQL& AQ, TFormulaRows& ARows) const;
  void ReadTemplRows(TIBSQL& AQ, TTemplRows& ARows) const;
  // Fields by key while Load links them; empty otherwise.
  QHash<int, TFld*> FLoadFldIndex;
};
