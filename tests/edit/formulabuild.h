/*
 * Builds formula trees by nesting calls: the operands are complete nodes before the node above
 * takes them over, and SetFormula gives the finished root to a field.
 */
#pragma once

#include <initializer_list>
#include <memory>

#include "tformula.h"

// Formula trees written out in a test: Fn(ffMul, Ref(a), Const(2)).
inline std::unique_ptr<TFormulaTree> Const(const Variant& AValue) {
  auto n = std::make_unique<TFormulaTree>();
  n->SetValue(AValue);
  return n;
}

inline std::unique_ptr<TFormulaTree> Ref(TFld* AFld, std::initializer_list<TFld*> APath = {}) {
  auto n = std::make_unique<TFormulaTree>();
  n->SetFldValue(AFld);
  for (TFld* f : APath) n->Path.Add(f);
  n->SetHasPath(APath.size() > 0);
  return n;
}

// Operands are added in argument order, so Items(0) is the first; release() leaves the node's list
// holding them.
template <class... TOps>
std::unique_ptr<TFormulaTree> Fn(TFormulaFunc AFunc, TOps&&... AOps) {
  auto n = std::make_unique<TFormulaTree>();
  n->SetFunc(AFunc);
  (n->FormulaTreeList.Add(std::forward<TOps>(AOps).release()), ...);
  return n;
}

// Makes ARoot the formula of AFld in the model.
inline void SetFormula(TFld* AFld, std::unique_ptr<TFormulaTree> ARoot) {
  if (!AFld->Formula) AFld->Formula = std::make_unique<TFormula>();
  AFld->Formula->FormulaTreeRoot = std::move(ARoot);
  // A null ARoot clears the flag but leaves the TFormula object in place.
  AFld->SetHasFormula(AFld->Formula->FormulaTreeRoot != nullptr);
}
