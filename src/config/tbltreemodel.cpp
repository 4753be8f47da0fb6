/*
 * Adds tick boxes, captions and path tips to the field tree of the base model, whose nodes are
 * read on demand. FTicked holds the ticked nodes as plain pointers and data() reads the state of a
 * box from it, so SetTicked and UntickAll follow a change of the set with dataChanged. A click
 * arrives through setData, which hands it to SetTicked and then calls OnTick; code that calls
 * SetTicked or UntickAll itself sets off no OnTick.
 */
#include "tbltreemodel.h"

#include "tfld.h"

TTblTreeModel::TTblTreeModel(QObject* AParent) : TFldTreeModel(AParent) {}

void TTblTreeModel::Init(TObj* AObj) {
  FTicked.clear();
  TFldTreeModel::Init(AObj);
}

QVariant TTblTreeModel::data(const QModelIndex& AIndex, int ARole) const {
  if (!AIndex.isValid()) return QVariant();
  const TFldNode* node = NodeOf(AIndex);
  switch (ARole) {
    case Qt::DisplayRole: return node->Fld->Capt() + (node->Cycle ? QStringLiteral(" (break)") : QString());
    case Qt::ToolTipRole: {
      QStringList path;
      // Walks up until a node without a field: C under B under A reads A>B>C.
      for (const TFldNode* n = node; n && n->Fld; n = n->Parent) path.prepend(n->Fld->Capt());
      return path.join(QStringLiteral(">"));
    }
    case Qt::CheckStateRole:
      if (!FShowChecks || node->Fld->FldType() == ftFK) return QVariant();
      return FTicked.contains(node) ? Qt::Checked : Qt::Unchecked;
    default: return QVariant();
  }
}

Qt::ItemFlags TTblTreeModel::flags(const QModelIndex& AIndex) const {
  Qt::ItemFlags f = TFldTreeModel::flags(AIndex);
  if (AIndex.isValid() && FShowChecks && NodeOf(AIndex)->Fld->FldType() != ftFK) f |= Qt::ItemIsUserCheckable;
  return f;
}

bool TTblTreeModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) {
  if (!AIndex.isValid() || ARole != Qt::CheckStateRole || !(flags(AIndex) & Qt::ItemIsUserCheckable)) return false;
  SetTicked(NodeOf(AIndex), AValue.toInt() == Qt::Checked);
  if (OnTick) OnTick();
  return true;
}

void TTblTreeModel::SetShowChecks(bool AValue) {
  if (FShowChecks == AValue) return;
  beginResetModel();
  FShowChecks = AValue;
  endResetModel();
}

void TTblTreeModel::SetTicked(TFldNode* ANode, bool AValue) {
  if (!ANode || ANode->Fld->FldType() == ftFK || FTicked.contains(ANode) == AValue) return;
  if (AValue)
    FTicked.insert(ANode);
  else
    FTicked.remove(ANode);
  const QModelIndex i = IndexOf(ANode);
  emit dataChanged(i, i, {Qt::CheckStateRole});
}

void TTblTreeModel::UntickAll() {
  // The set is emptied before the signals go out, so a view that reads data() on a signal already
  // finds the box unticked; the copy keeps the nodes to report.
  const QList<const TFldNode*> ticked(FTicked.begin(), FTicked.end());
  FTicked.clear();
  for (const TFldNode* n : ticked) {
    const QModelIndex i = IndexOf(n);
    emit dataChanged(i, i, {Qt::CheckStateRole});
  }
}

bool TTblTreeModel::HasTick(const TFldNode* ANode) const {
  if (FTicked.contains(ANode)) return true;
  for (const auto& c : ANode->Children)
    if (HasTick(c.get())) return true;
  return false;
}

TFldNode* TTblTreeModel::ChildByFld(TFldNode* ANode, const TFld* AFld) {
  if (!ANode) ANode = Top();
  const QModelIndex i = IndexOf(ANode);
  if (canFetchMore(i)) fetchMore(i);
  for (const auto& c : ANode->Children)
    if (c->Fld == AFld) return c.get();
  return nullptr;
}
