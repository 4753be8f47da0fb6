#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <functional>
#include <memory>

class TFormula;
class TFormulaTree;

// The formula editor's tree model over the nodes of one formula: the root
// at the top, each function's operands below it in order. A node's text
// depends on whether the view shows its operands (IsExpanded).
class TFormulaModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  TFormulaModel(TFormula* AFormula, QObject* AParent);

  QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& AChild) const override;
  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole) const override;

  // Shows the formula as it is now.
  void Reset();
  TFormulaTree* NodeOf(const QModelIndex& AIndex) const;
  QModelIndex IndexOf(const TFormulaTree* ANode) const;
  // Appends ANode to the operands of AParent, or makes it the root of an
  // empty formula when AParent is none.
  QModelIndex Append(TFormulaTree* AParent, std::unique_ptr<TFormulaTree> ANode);
  // Frees ANode with its operands (the root leaves the formula empty).
  void Remove(TFormulaTree* ANode);
  // The node and the nodes above it show other texts now.
  void TextsChanged(const TFormulaTree* ANode);

  std::function<bool(const QModelIndex&)> IsExpanded;

 private:
  void NoteParents(TFormulaTree* ANode, TFormulaTree* AParent);
  void ForgetParents(const TFormulaTree* ANode);
  TFormula* FFormula;
  QHash<const TFormulaTree*, TFormulaTree*> FParent;  // none for the root
};
