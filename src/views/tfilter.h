#pragma once

#include <QString>
#include <memory>

#include "codes.h"
#include "ownlist.h"
#include "sobj.h"
#include "tfld.h"
#include "variant.h"

class TIBSQL;
class TObjLink;
class TTbl;
class TFilterTree;

using TFilterTreeList = TOwnList<TFilterTree>;

// One condition node of a filter: a row of FLTRTREE, or a node built in
// memory (make it, set its type, Fld and Value, make it a filter's root).
class TFilterTree : public TSObj {
 public:
  TFilterTree();  // items of the FLTRTREE metadata: false for Booleans, null otherwise
  ~TFilterTree() override;

  int Id() const { return GetInt(QStringLiteral("FLTRTREE_ID")); }
  void SetId(int AValue) { SetVar(QStringLiteral("FLTRTREE_ID"), AValue); }
  int Lft() const { return GetInt(QStringLiteral("FLTRTREE_LFT")); }
  void SetLft(int AValue) { SetVar(QStringLiteral("FLTRTREE_LFT"), AValue); }
  int Rgt() const { return GetInt(QStringLiteral("FLTRTREE_RGT")); }
  void SetRgt(int AValue) { SetVar(QStringLiteral("FLTRTREE_RGT"), AValue); }
  // FLTRTRTP_ID as stored.
  Variant FilterTreeTypeId() const { return GetVar(QStringLiteral("FLTRTRTP_ID")); }
  void SetFilterTreeTypeId(const Variant& AValue) { SetVar(QStringLiteral("FLTRTRTP_ID"), AValue); }
  // The stored code as the enumeration, and back.
  TFilterTreeType FilterTreeType() const;
  void SetFilterTreeType(TFilterTreeType AValue);
  // FLTRTREE_NOT: the condition is negated.
  bool No() const { return GetBool(QStringLiteral("FLTRTREE_NOT")); }
  void SetNo(bool AValue) { SetVar(QStringLiteral("FLTRTREE_NOT"), AValue); }
  Variant Value() const { return GetVar(QStringLiteral("FLTRTREE_VALUE")); }
  void SetValue(const Variant& AValue) { SetVar(QStringLiteral("FLTRTREE_VALUE"), AValue); }
  QString SId() const { return GetStr(QStringLiteral("FLTRTREE_SID")); }
  void SetSId(const QString& AValue) { SetVar(QStringLiteral("FLTRTREE_SID"), AValue); }
  // DEP_ID and FLD_ID as stored (null when none).
  Variant ObjLinkId() const { return GetVar(QStringLiteral("DEP_ID")); }
  void SetObjLinkId(const Variant& AValue) { SetVar(QStringLiteral("DEP_ID"), AValue); }
  Variant FldId() const { return GetVar(QStringLiteral("FLD_ID")); }
  void SetFldId(const Variant& AValue) { SetVar(QStringLiteral("FLD_ID"), AValue); }
  bool HasPath() const { return GetBool(QStringLiteral("FLTRTREE_HASPATH")); }
  void SetHasPath(bool AValue) { SetVar(QStringLiteral("FLTRTREE_HASPATH"), AValue); }

  // The tested field, not owned; writing it writes FLD_ID too.
  TFld* Fld() const { return FFld; }
  void SetFld(TFld* AValue);
  // The link of DEP_ID, not owned; writing it writes DEP_ID too.
  TObjLink* ObjLink() const { return FObjLink; }
  void SetObjLink(TObjLink* AValue);

  // Link fields leading from the filtered object to the object of Fld, in
  // path order; empty when Fld belongs to the filtered object. Not owning.
  TFldList Path{false};
  // Written by the SQL builder when the filter is added to a statement:
  // the number of the node's parameter and of its field's join alias;
  // null until then (JoinIndex stays null for a node without a field).
  Variant ParamIndex;
  Variant JoinIndex;
  // Child nodes in sibling order, owned.
  TFilterTreeList FilterTreeList{true};
  const TFilterTreeList& Children() const { return FilterTreeList; }

 private:
  TFld* FFld = nullptr;
  TObjLink* FObjLink = nullptr;
};

// A filter: a row of FLTR with its condition tree.
class TFilter : public TSObj {
 public:
  TFilter();  // items of the FLTR metadata
  ~TFilter() override;

  int Id() const { return GetInt(QStringLiteral("FLTR_ID")); }
  void SetId(int AValue) { SetVar(QStringLiteral("FLTR_ID"), AValue); }
  QString Capt() const { return GetStr(QStringLiteral("FLTR_CAPT")); }
  void SetCapt(const QString& AValue) { SetVar(QStringLiteral("FLTR_CAPT"), AValue); }
  QString SId() const { return GetStr(QStringLiteral("FLTR_SID")); }
  void SetSId(const QString& AValue) { SetVar(QStringLiteral("FLTR_SID"), AValue); }

  // The root of the condition tree, owned; none until loaded or set.
  std::unique_ptr<TFilterTree> FilterTreeRoot;
  // When set, a filter that is not found is an error.
  bool RaiseLoad = false;

  // Loads the row and its tree; false when there is no such filter (or
  // "Фильтр не найден." with RaiseLoad).
  bool LoadById(int AId);
  // The first node in pre-order whose SId is ASId exactly; none otherwise.
  TFilterTree* GetFilterTreeBySId(const QString& ASId) const;
  // Frees the tree.
  void Clear();

 private:
  void LoadTree();
  void LoadPath(TFilterTree* AFilterTree);
  TIBSQL& SQLS();
  TIBSQL& SQLS2();
  std::unique_ptr<TIBSQL> IBSQLS;   // FLTR and FLTRTREE
  std::unique_ptr<TIBSQL> IBSQLS2;  // FLTRTRPT
};

// Filters, owned or not as the creator says.
class TFilterList : public TOwnList<TFilter> {
 public:
  explicit TFilterList(bool AOwnsObjects);
  ~TFilterList();

  // Appends every always-applied filter of the view: of the view itself,
  // of its link and of its object.
  void Load(const TTbl& ATbl);
  // The first filter whose SId is ASId; none otherwise.
  TFilter* GetBySId(const QString& ASId) const;

 private:
  std::unique_ptr<TIBSQL> IBSQLS;
};
