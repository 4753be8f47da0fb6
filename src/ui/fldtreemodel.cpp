/*
 * Serves a tree of fields to Qt's views, loading each level only when it is opened. Init fills the
 * top level; below it a view asks hasChildren and canFetchMore, and fetchMore then adds the fields
 * of the object a key refers to. A model index carries a raw pointer to its node, and NodeOf and
 * IndexOf convert between the two, with the invalid index standing for the hidden root FTop. Nodes
 * are held by unique_ptr, so their addresses stay valid while the child lists grow.
 */
#include "fldtreemodel.h"

#include "tfld.h"
#include "tobj.h"

// Searches the parent's list, so the cost grows with the number of siblings.
int TFldNode::Row() const {
  if (!Parent) return 0;
  for (size_t i = 0; i < Parent->Children.size(); ++i)
    if (Parent->Children[i].get() == this) return int(i);
  return 0;
}

TObj* TFldNode::Target() const {
  // Null also comes back for a key with no matching link; such a node is shown as a plain field
  // that does not open.
  if (!Fld || Fld->FldType() != ftFK || !Fld->Obj()) return nullptr;
  // The object the key refers to, through the link of that field.
  for (TObjLink* link : Fld->Obj()->ParentList)
    if (link->ChildFld() == Fld) return link->ParentObj();
  return nullptr;
}

// The root is filled by Init alone, so it is marked fetched to keep fetchMore away from it.
TFldTreeModel::TFldTreeModel(QObject* AParent) : QAbstractItemModel(AParent) { FTop.Fetched = true; }

// Appends the non-virtual fields and marks repeated keys. If X has key K to Y, and Y has key L to
// X, then opening K and L shows K again; it is already on the path and gets Cycle.
void TFldTreeModel::AddFields(TFldNode* ANode, TObj* AObj) {
  ANode->Fetched = true;
  for (TFld* f : AObj->FldList) {
    if (f->Virt()) continue;
    auto node = std::make_unique<TFldNode>();
    node->Fld = f;
    node->Parent = ANode;
    // A key already on the path that leads here would open the same
    // fields again without end.
    for (const TFldNode* n = ANode; n && !node->Cycle; n = n->Parent) node->Cycle = n->Fld == f;
    ANode->Children.push_back(std::move(node));
  }
}

void TFldTreeModel::Init(TObj* AObj) {
  beginResetModel();
  // The old nodes die here, so this must stay inside the reset, which makes views drop their
  // indexes.
  FTop.Children.clear();
  if (AObj) AddFields(&FTop, AObj);
  endResetModel();
}

TFldNode* TFldTreeModel::NodeOf(const QModelIndex& AIndex) const {
  return AIndex.isValid() ? static_cast<TFldNode*>(AIndex.internalPointer()) : const_cast<TFldNode*>(&FTop);
}

QModelIndex TFldTreeModel::IndexOf(const TFldNode* ANode) const {
  if (!ANode || ANode == &FTop) return QModelIndex();
  return createIndex(ANode->Row(), 0, const_cast<TFldNode*>(ANode));
}

QModelIndex TFldTreeModel::index(int ARow, int AColumn, const QModelIndex& AParent) const {
  const TFldNode* parent = NodeOf(AParent);
  if (AColumn != 0 || ARow < 0 || ARow >= int(parent->Children.size())) return QModelIndex();
  return createIndex(ARow, 0, parent->Children[size_t(ARow)].get());
}

QModelIndex TFldTreeModel::parent(const QModelIndex& AChild) const {
  if (!AChild.isValid()) return QModelIndex();
  return IndexOf(NodeOf(AChild)->Parent);
}

int TFldTreeModel::rowCount(const QModelIndex& AParent) const {
  if (AParent.column() > 0) return 0;
  return int(NodeOf(AParent)->Children.size());
}

int TFldTreeModel::columnCount(const QModelIndex& AParent) const {
  (void)AParent;
  return 1;
}

bool TFldTreeModel::hasChildren(const QModelIndex& AParent) const {
  const TFldNode* node = NodeOf(AParent);
  if (node->Fetched) return !node->Children.empty();
  // An unopened key claims children without loading them; if its object turns out to have none,
  // fetchMore sets Fetched and the claim ends.
  return !node->Cycle && node->Target();
}

bool TFldTreeModel::canFetchMore(const QModelIndex& AParent) const {
  const TFldNode* node = NodeOf(AParent);
  return !node->Fetched && !node->Cycle && node->Target();
}

void TFldTreeModel::fetchMore(const QModelIndex& AParent) {
  TFldNode* node = NodeOf(AParent);
  if (!canFetchMore(AParent)) return;
  TObj* target = node->Target();
  int count = 0;
  // The new rows are announced before they exist, so this count must skip the same fields as
  // AddFields. Five fields with two virtual give count 3 and rows 0 to 2.
  for (TFld* f : target->FldList) count += f->Virt() ? 0 : 1;
  if (count == 0) {
    node->Fetched = true;
    return;
  }
  beginInsertRows(AParent, 0, count - 1);
  AddFields(node, target);
  endInsertRows();
}

QVariant TFldTreeModel::data(const QModelIndex& AIndex, int ARole) const {
  if (!AIndex.isValid()) return QVariant();
  const TFldNode* node = NodeOf(AIndex);
  if (ARole != Qt::DisplayRole && ARole != Qt::ToolTipRole) return QVariant();
  QString text = node->Fld->Capt();
  if (node->Cycle) text += QStringLiteral("*");
  if (ARole == Qt::ToolTipRole) {
    QStringList path;
    // Climbs to the root, which has no field and ends the loop; prepending puts the top field
    // first, as in "A>B>C".
    for (const TFldNode* n = node; n && n->Fld; n = n->Parent) path.prepend(n->Fld->Capt());
    text = path.join(QStringLiteral(">"));
    if (node->Cycle) text += QStringLiteral(" (ссылка по кругу, не раскрывается)");
  }
  return text;
}
