/*
 * Presents the node tree of one formula to Qt's item views and carries out the edits that add or
 * remove nodes. Each index carries the pointer of its node, and FParent gives the way back up,
 * from which IndexOf works out a node's row. Reset fills FParent from the whole tree, and Append
 * and Remove keep it in step with each edit, so a tree changed by other means needs a Reset before
 * the views use the model again.
 */
#include "formulamodel.h"

#include "errors.h"
#include "tformula.h"

TFormulaModel::TFormulaModel(TFormula* AFormula, QObject* AParent) : QAbstractItemModel(AParent), FFormula(AFormula) {
  Reset();
}

void TFormulaModel::NoteParents(TFormulaTree* ANode, TFormulaTree* AParent) {
  FParent.insert(ANode, AParent);
  for (TFormulaTree* child : ANode->FormulaTreeList) NoteParents(child, ANode);
}

void TFormulaModel::ForgetParents(const TFormulaTree* ANode) {
  FParent.remove(ANode);
  for (const TFormulaTree* child : ANode->FormulaTreeList) ForgetParents(child);
}

void TFormulaModel::Reset() {
  beginResetModel();
  FParent.clear();
  if (FFormula->FormulaTreeRoot) NoteParents(FFormula->FormulaTreeRoot.get(), nullptr);
  endResetModel();
}

TFormulaTree* TFormulaModel::NodeOf(const QModelIndex& AIndex) const {
  return AIndex.isValid() ? static_cast<TFormulaTree*>(AIndex.internalPointer()) : nullptr;
}

QModelIndex TFormulaModel::IndexOf(const TFormulaTree* ANode) const {
  // FParent is searched by address alone, so a node that has left the tree gets an invalid index
  // without being read.
  if (!ANode || !FParent.contains(ANode)) return QModelIndex();
  const TFormulaTree* parent = FParent.value(ANode);
  // The row is the place among the parent's operands: the second operand has row 1, the root row
  // 0.
  const int row = parent ? parent->FormulaTreeList.IndexOf(ANode) : 0;
  return createIndex(row, 0, const_cast<TFormulaTree*>(ANode));
}

QModelIndex TFormulaModel::index(int ARow, int AColumn, const QModelIndex& AParent) const {
  if (AColumn != 0 || ARow < 0) return QModelIndex();
  if (!AParent.isValid()) {
    if (ARow != 0 || !FFormula->FormulaTreeRoot) return QModelIndex();
    return createIndex(0, 0, FFormula->FormulaTreeRoot.get());
  }
  const TFormulaTree* parent = NodeOf(AParent);
  if (ARow >= parent->FormulaTreeList.Count()) return QModelIndex();
  return createIndex(ARow, 0, parent->FormulaTreeList.Items(ARow));
}

QModelIndex TFormulaModel::parent(const QModelIndex& AChild) const {
  // For the root, and for an invalid index, the lookup gives null, which IndexOf turns into the
  // invalid index Qt expects above the top level.
  return IndexOf(FParent.value(NodeOf(AChild)));
}

int TFormulaModel::rowCount(const QModelIndex& AParent) const {
  if (AParent.column() > 0) return 0;
  if (!AParent.isValid()) return FFormula->FormulaTreeRoot ? 1 : 0;
  return NodeOf(AParent)->FormulaTreeList.Count();
}

int TFormulaModel::columnCount(const QModelIndex& AParent) const {
  (void)AParent;
  return 1;
}

QVariant TFormulaModel::data(const QModelIndex& AIndex, int ARole) const {
  const TFormulaTree* node = NodeOf(AIndex);
  if (!node) return QVariant();
  // The text of a node never stops the painting: a fault shows as its text.
  auto text = [node](bool AFull) {
    try {
      return node->Text(AFull);
    } catch (...) {
      return ExceptionMessage(std::current_exception());
    }
  };
  switch (ARole) {
    case Qt::DisplayRole: {
      // An expanded function shows its operands below it: only its caption.
      const bool expanded = node->FormulaTreeList.Count() > 0 && IsExpanded && IsExpanded(AIndex);
      return text(!expanded);
    }
    case Qt::ToolTipRole: return text(true);
    default: return QVariant();
  }
}

QModelIndex TFormulaModel::Append(TFormulaTree* AParent, std::unique_ptr<TFormulaTree> ANode) {
  // Ownership moves into the tree below, but the node is still needed for FParent and for the
  // returned index.
  TFormulaTree* node = ANode.get();
  if (!AParent) {
    if (FFormula->FormulaTreeRoot) RaiseErr(QStringLiteral("TFormulaModel.Append: У формулы уже есть корневой элемент."));
    beginInsertRows(QModelIndex(), 0, 0);
    FFormula->FormulaTreeRoot = std::move(ANode);
    NoteParents(node, nullptr);
    endInsertRows();
  } else {
    const int row = AParent->FormulaTreeList.Count();
    // Qt must hear of the row before the list grows: with two operands present, row 2 is announced
    // and then filled.
    beginInsertRows(IndexOf(AParent), row, row);
    AParent->FormulaTreeList.Add(ANode.release());
    NoteParents(node, AParent);
    endInsertRows();
    TextsChanged(AParent);
  }
  return IndexOf(node);
}

void TFormulaModel::Remove(TFormulaTree* ANode) {
  if (!FParent.contains(ANode)) return;
  TFormulaTree* parent = FParent.value(ANode);
  // Taken while the node is still in FParent and in its parent's list, as its row cannot be found
  // afterwards.
  const QModelIndex at = IndexOf(ANode);
  beginRemoveRows(at.parent(), at.row(), at.row());
  // Walks the operands, so it has to run before the node is freed with them.
  ForgetParents(ANode);
  if (parent)
    parent->FormulaTreeList.Delete(at.row());
  else
    FFormula->Clear();
  endRemoveRows();
  if (parent) TextsChanged(parent);
}

void TFormulaModel::TextsChanged(const TFormulaTree* ANode) {
  // The full text of a function covers its operands, so a change below can alter each caption up
  // to the root.
  for (const TFormulaTree* n = ANode; n; n = FParent.value(n)) {
    const QModelIndex at = IndexOf(n);
    emit dataChanged(at, at, {Qt::DisplayRole, Qt::ToolTipRole});
  }
}
