#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

#include "codes.h"
#include "ownlist.h"
#include "sobj.h"
#include "tfld.h"
#include "variant.h"

class TFormulaTree;

using TFormulaTreeList = TOwnList<TFormulaTree>;

// One node of a field's formula: a row of FRMLTREE. A node is a field
// reference (FldValue set), a constant (no field, Func ffNone, the number in
// Value) or a function (its operands in FormulaTreeList).
class TFormulaTree : public TSObj {
 public:
  TFormulaTree();  // items of the FRMLTREE metadata, no path, no children
  ~TFormulaTree() override;

  int Id() const { return GetInt(QStringLiteral("FRMLTREE_ID")); }
  void SetId(int AValue) { SetVar(QStringLiteral("FRMLTREE_ID"), AValue); }
  int Lft() const { return GetInt(QStringLiteral("FRMLTREE_LFT")); }
  void SetLft(int AValue) { SetVar(QStringLiteral("FRMLTREE_LFT"), AValue); }
  int Rgt() const { return GetInt(QStringLiteral("FRMLTREE_RGT")); }
  void SetRgt(int AValue) { SetVar(QStringLiteral("FRMLTREE_RGT"), AValue); }
  // FLD_ID_VALUE: the referenced field; null for other nodes.
  Variant FldValueId() const { return GetVar(QStringLiteral("FLD_ID_VALUE")); }
  // The referenced field, not owned; writing it writes FLD_ID_VALUE too.
  TFld* FldValue() const { return FFldValue; }
  void SetFldValue(TFld* AValue);
  // FRMLFUNC_ID as stored; null for a constant or a field reference.
  Variant FuncId() const { return GetVar(QStringLiteral("FRMLFUNC_ID")); }
  void SetFuncId(const Variant& AValue) { SetVar(QStringLiteral("FRMLFUNC_ID"), AValue); }
  // The stored code as the enumeration (null: ffNone), and back.
  TFormulaFunc Func() const;
  void SetFunc(TFormulaFunc AValue);
  Variant Value() const { return GetVar(QStringLiteral("FRMLTREE_VALUE")); }
  void SetValue(const Variant& AValue) { SetVar(QStringLiteral("FRMLTREE_VALUE"), AValue); }
  bool HasPath() const { return GetBool(QStringLiteral("FRMLTREE_HASPATH")); }
  void SetHasPath(bool AValue) { SetVar(QStringLiteral("FRMLTREE_HASPATH"), AValue); }

  // Link fields from the formula's object to the referenced field's
  // object, in order; not owning.
  TFldList Path{false};
  // Operands in sibling order, owned.
  TFormulaTreeList FormulaTreeList{true};
  const TFormulaTreeList& Children() const { return FormulaTreeList; }

  // The node as the user reads it; AFull renders a function with its
  // operands, otherwise just the function's caption.
  QString Text(bool AFull) const;

 private:
  TFld* FFldValue = nullptr;
};

// The formula of a computed field: a tree of nodes, or empty.
class TFormula {
 public:
  TFormula();
  ~TFormula();
  TFormula(const TFormula&) = delete;
  TFormula& operator=(const TFormula&) = delete;

  // The root node, owned; none for an empty formula.
  std::unique_ptr<TFormulaTree> FormulaTreeRoot;

  // Makes this formula a deep copy of AFormula: new nodes with the same
  // items, referring to the same fields.
  void Assign(const TFormula& AFormula);
  void Clear();
  // The empty text for an empty formula, else the root's full text.
  QString Text() const;
};

// The field of the formula's own record that a node reads: the first link
// of its path, or the referenced field itself; none for a constant or a
// function.
TFld* FormulaTreeSourceFld(const TFormulaTree* ANode);

// Whether the formula ARoot, given to the field AFld, reads AFld again,
// directly or through the formulas of the other fields of its record. The
// answer is the chain of fields read, AFld first and last (empty when it
// does not); AStart, when given, receives the node of ARoot that begins it.
QList<TFld*> FormulaSelfReference(TFld* AFld, const TFormulaTree* ARoot, const TFormulaTree** AStart = nullptr);

// Formula rows read ahead of the fields they belong to: by the model load
// for every field at once, by a reload for one object's fields.
struct TFormulaRows {
  // Nodes by FLD_ID, each field's in FRMLTREE_LFT order.
  std::unordered_map<int, std::vector<std::unique_ptr<TFormulaTree>>> Nodes;
  // Path fields (FLD_ID) by FRMLTREE_ID, in FRMLTRPT_ID order.
  std::unordered_map<int, QList<Variant>> Paths;
};
