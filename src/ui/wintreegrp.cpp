/*
 * Shows a tree of groups kept in a TTree store and lets the user add, rename, delete and focus
 * groups or drop grid rows on them. The model wraps store items in nodes that the view's indexes
 * point at, so a change goes to the store first and then to the nodes, with the matching Qt notice
 * around each insertion, removal or reset. Buttons and keys lead to the same commands, which act
 * on the focused node. FRecId follows the focus and OnChangeFocus reports it. When the store
 * reloads itself, the nodes are thrown away, built again from the new root, and the former focus
 * is looked up by its key.
 */
#include "wintreegrp.h"

#include <QContextMenuEvent>

#include <QDataStream>
#include <QHeaderView>
#include <QIODevice>
#include <QKeyEvent>
#include <QMimeData>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs.h"
#include "errors.h"
#include "guardslot.h"
#include "inputstrcard.h"
#include "nestedset.h"
#include "tobj.h"
#include "wintbl.h"
#include "wintblmodel.h"
#include "rightslock.h"
#include "wintoolbar.h"

// --- model ---

TWinTreeGrpModel::TWinTreeGrpModel(QObject* AParent) : QAbstractItemModel(AParent) {}

// An invalid index stands for the hidden FTop, so the root group is row 0 of the invalid parent
// and callers get a node in either case.
TGrpNode* TWinTreeGrpModel::NodeOf(const QModelIndex& AIndex) const {
  return AIndex.isValid() ? static_cast<TGrpNode*>(AIndex.internalPointer()) : const_cast<TGrpNode*>(&FTop);
}

// The reverse of NodeOf: FTop and null both give the invalid index, which Qt takes as the top
// level.
QModelIndex TWinTreeGrpModel::IndexOf(const TGrpNode* ANode) const {
  if (!ANode || ANode == &FTop) return {};
  return createIndex(ANode->Row(), 0, const_cast<TGrpNode*>(ANode));
}

// The node's address goes into the index, so an index is good only while its node lives. A row
// past the nodes made so far gives an invalid index, even if the store has more children.
QModelIndex TWinTreeGrpModel::index(int ARow, int AColumn, const QModelIndex& AParent) const {
  if (AColumn != 0 || ARow < 0 || (AParent.isValid() && AParent.column() != 0)) return {};
  const TGrpNode* p = NodeOf(AParent);
  if (ARow >= int(p->Children.size())) return {};
  return createIndex(ARow, 0, p->Children[size_t(ARow)].get());
}

QModelIndex TWinTreeGrpModel::parent(const QModelIndex& AChild) const {
  if (!AChild.isValid()) return {};
  return IndexOf(NodeOf(AChild)->Parent);
}

int TWinTreeGrpModel::rowCount(const QModelIndex& AParent) const {
  if (AParent.isValid() && AParent.column() != 0) return 0;
  return int(NodeOf(AParent)->Children.size());
}

// Until Fetch has run, the answer comes from the store while rowCount is still 0; this is what
// gives a closed group its expand arrow. FTop never gets its Fetched flag set, hence its own test.
bool TWinTreeGrpModel::hasChildren(const QModelIndex& AParent) const {
  if (AParent.isValid() && AParent.column() != 0) return false;
  const TGrpNode* n = NodeOf(AParent);
  if (n->Fetched || n == &FTop) return !n->Children.empty();
  return n->Item && n->Item->TreeItemList.Count() > 0;
}

void TWinTreeGrpModel::Fetch(TGrpNode* ANode) {
  if (!ANode || ANode == &FTop || ANode->Fetched) return;
  // Set before the rows are announced: a view that reacts to the notice by expanding the node gets
  // back here and returns at once.
  ANode->Fetched = true;
  if (!ANode->Item) return;
  const int count = ANode->Item->TreeItemList.Count();
  // With no children the range would be 0 to -1, which beginInsertRows does not accept.
  if (count == 0) return;
  beginInsertRows(IndexOf(ANode), 0, count - 1);
  ANode->Children.reserve(size_t(count));
  for (TTreeItem* child : ANode->Item->TreeItemList) {
    auto c = std::make_unique<TGrpNode>();
    c->Item = child;
    c->Parent = ANode;
    // The size before the push is the new child's row: 0 for the first, 1 for the second.
    c->Index = int(ANode->Children.size());
    ANode->Children.push_back(std::move(c));
  }
  endInsertRows();
}

int TWinTreeGrpModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TWinTreeGrpModel::data(const QModelIndex& AIndex, int ARole) const {
  if (!AIndex.isValid() || (ARole != Qt::DisplayRole && ARole != Qt::ToolTipRole)) return {};
  const TGrpNode* n = NodeOf(AIndex);
  // The item is null between a group's deletion in the store and the removal of its node; the view
  // may still ask for the text then.
  return n->Item ? n->Item->Capt() : QString();
}

Qt::ItemFlags TWinTreeGrpModel::flags(const QModelIndex& AIndex) const {
  if (!AIndex.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
}

QStringList TWinTreeGrpModel::mimeTypes() const { return {QString::fromLatin1(TWinTblRowMime)}; }

Qt::DropActions TWinTreeGrpModel::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }

bool TWinTreeGrpModel::canDropMimeData(const QMimeData* AData, Qt::DropAction, int ARow, int,
                                       const QModelIndex& AParent) const {
  // Only onto a group (not between groups or onto empty space), and only a
  // row of the attached grid.
  if (!AData || !AParent.isValid() || ARow != -1 || !DragSource) return false;
  // The drag data begins with the source grid's address as a 64-bit number. It is only compared
  // with DragSource, never followed as a pointer.
  const QString mime = QString::fromLatin1(TWinTblRowMime);
  if (!AData->hasFormat(mime)) return false;
  QByteArray bytes = AData->data(mime);
  QDataStream s(&bytes, QIODevice::ReadOnly);
  quint64 source = 0;
  s >> source;
  const TGrpNode* n = NodeOf(AParent);
  return source == quint64(quintptr(DragSource.data())) && n->Item;
}

bool TWinTreeGrpModel::dropMimeData(const QMimeData* AData, Qt::DropAction AAction, int ARow, int AColumn,
                                    const QModelIndex& AParent) {
  // Checked again here because the lines below use the target's Item, which is non-null only when
  // this test has passed.
  if (!canDropMimeData(AData, AAction, ARow, AColumn, AParent)) return false;
  // The key is read before the handler runs, so the handler receives a plain number and no node
  // that it might cause to be rebuilt.
  const int id = NodeOf(AParent)->Item->Id();
  return Guard([&] {
    if (OnDrop) OnDrop(id);
  });
}

// Clearing the children frees every node, so node pointers and indexes held from before are dead
// afterwards. The new root starts unfetched; the caller fetches its first level.
void TWinTreeGrpModel::Rebuild(TTreeItem* ARoot) {
  beginResetModel();
  FTop.Children.clear();
  if (ARoot) {
    auto root = std::make_unique<TGrpNode>();
    root->Item = ARoot;
    root->Parent = &FTop;
    FTop.Children.push_back(std::move(root));
  }
  endResetModel();
}

// AItem must already be in the store under AParent's group. If the children were not made yet,
// Fetch creates the new node together with its siblings, and appending another would show the
// group twice.
TGrpNode* TWinTreeGrpModel::AddNode(TGrpNode* AParent, TTreeItem* AItem) {
  if (!AParent->Fetched) {
    // The children made now include the new one.
    Fetch(AParent);
    for (auto& c : AParent->Children)
      if (c->Item == AItem) return c.get();
  }
  const int row = int(AParent->Children.size());
  beginInsertRows(IndexOf(AParent), row, row);
  auto n = std::make_unique<TGrpNode>();
  n->Item = AItem;
  n->Parent = AParent;
  n->Index = row;
  TGrpNode* result = n.get();
  AParent->Children.push_back(std::move(n));
  endInsertRows();
  return result;
}

// Frees ANode with its whole subtree, so the caller must not use it afterwards.
void TWinTreeGrpModel::RemoveNode(TGrpNode* ANode) {
  TGrpNode* p = ANode->Parent;
  const int row = ANode->Row();
  beginRemoveRows(IndexOf(p), row, row);
  p->Children.erase(p->Children.begin() + row);
  // The later siblings move up by one: with rows 0 to 3 and row 1 removed, the former 2 and 3
  // become 1 and 2. This comes before endRemoveRows because the view builds indexes from Index in
  // answer to that notice.
  for (size_t i = size_t(row); i < p->Children.size(); ++i) p->Children[i]->Index = int(i);
  endRemoveRows();
}

void TWinTreeGrpModel::NodeChanged(TGrpNode* ANode) {
  const QModelIndex i = IndexOf(ANode);
  emit dataChanged(i, i);
}

TGrpNode* TWinTreeGrpModel::FindById(int AId) {
  TGrpNode* root = RootNode();
  if (!root || !root->Item) return nullptr;
  // The group is searched in the store, the nodes made along its path.
  TTreeItem* item = NestedSetFind(root->Item, [&](TTreeItem* AItem) { return AItem->Id() == AId; });
  if (!item) return nullptr;
  std::vector<TTreeItem*> path;
  // Climbs from the group to the root and is then reversed. For group B inside A, the path is B,
  // A, root, then root, A, B; the loop below fetches root to find A, then A to find B. For the
  // root itself the loop does nothing and the root node is returned.
  for (TTreeItem* i = item; i && i != root->Item; i = i->Parent) path.push_back(i);
  path.push_back(root->Item);
  std::reverse(path.begin(), path.end());
  TGrpNode* n = root;
  for (size_t i = 1; i < path.size(); ++i) {
    Fetch(n);
    TGrpNode* next = nullptr;
    for (auto& c : n->Children)
      if (c->Item == path[i]) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    n = next;
  }
  return n;
}

// --- view ---

TWinTreeGrpView::TWinTreeGrpView(QWidget* AParent) : QTreeView(AParent) {}

void TWinTreeGrpView::contextMenuEvent(QContextMenuEvent* AEvent) {
  if (!OnContextMenu) {
    QTreeView::contextMenuEvent(AEvent);
    return;
  }
  QPoint pos = AEvent->pos();
  // A menu asked for by key has no mouse position of use, so it opens at the middle of the current
  // group.
  if (AEvent->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid())
    pos = visualRect(currentIndex()).center();
  const QPoint global = viewport()->mapToGlobal(pos);
  Guard([&] { OnContextMenu(pos, global); });
  AEvent->accept();
}

void TWinTreeGrpView::keyPressEvent(QKeyEvent* AEvent) {
  // Keys with a modifier skip the handler and keep their usual meaning in the tree.
  if (OnKeyDown && AEvent->modifiers() == Qt::NoModifier && OnKeyDown(AEvent->key())) {
    AEvent->accept();
    return;
  }
  QTreeView::keyPressEvent(AEvent);
}

// --- group tree ---

TWinTreeGrp::TWinTreeGrp(QWidget* AOwner, QWidget* AParent) : Owner(AOwner) {
  FPanel = new QWidget(AParent);
  FPanel->setObjectName(QStringLiteral("TWinTreeGrpPanel"));
  PlaceInParent(AParent, FPanel);
  WinToolBar = std::make_unique<TWinToolBar>(AOwner, FPanel);
  WinToolBar->AddBtn(btAdd, QStringLiteral("Добавить"), [this] { AddGrp(); });
  WinToolBar->AddBtn(btEdit, QStringLiteral("Изменить"), [this] { EditGrp(); });
  WinToolBar->AddBtn(btDel, QStringLiteral("Удалить"), [this] { DeleteGrp(); });

  vt = new TWinTreeGrpView(FPanel);
  FPanel->layout()->addWidget(vt);
  // The view is the model's parent, so the model goes when Qt destroys the view.
  FModel = new TWinTreeGrpModel(vt);
  vt->setModel(FModel);
  vt->setHeaderHidden(true);
  vt->setRootIsDecorated(true);
  vt->setItemsExpandable(true);
  vt->setEditTriggers(QAbstractItemView::NoEditTriggers);
  vt->setSelectionMode(QAbstractItemView::SingleSelection);
  vt->setAcceptDrops(true);
  vt->setDragDropMode(QAbstractItemView::DropOnly);
  // The indicator frames the group a row would move to; without it the view
  // accepts a drag only over a drop-enabled root, which the tree never has.
  vt->setDropIndicatorShown(true);
  vt->setDragDropOverwriteMode(true);  // a drop lands on the group under it
  vt->OnKeyDown = [this](int AKey) { return KeyDown(AKey); };
  vt->OnContextMenu = [this](const QPoint&, const QPoint& AGlobalPos) { WinToolBar->PopupMenu(vt, AGlobalPos); };
  // OnDragDrop is looked up at the moment of the drop, so it may be assigned after construction.
  FModel->OnDrop = [this](int AGrpId) {
    if (OnDragDrop) OnDragDrop(AGrpId);
  };
  QObject::connect(vt->selectionModel(), &QItemSelectionModel::currentChanged, vt,
                   GuardSlot([this] { SelectionChange(); }));
  // A group's children are made when it is first expanded.
  QObject::connect(vt, &QTreeView::expanded, vt, [this](const QModelIndex& AIndex) { FModel->Fetch(FModel->NodeOf(AIndex)); });

  Tree = std::make_unique<TTree>();
  Tree->OnBeforeDelete = [this](TTreeItem* AItem) {
    if (OnBeforeDelete) OnBeforeDelete(AItem);
  };
  Tree->OnReload = [this] { TreeReloaded(); };
}

TWinTreeGrp::~TWinTreeGrp() {
  // If the parent widget has already destroyed the view, the model went with it and there is
  // nothing left to take apart.
  if (vt) {
    vt->OnKeyDown = nullptr;
    // Cut before the model is taken away, so that no focus change calls back into an object being
    // destroyed.
    QObject::disconnect(vt->selectionModel(), nullptr, vt, nullptr);
    QObject::disconnect(vt, &QTreeView::expanded, vt, nullptr);
    vt->setModel(nullptr);
    delete FModel;
    delete vt.data();
  }
  WinToolBar.reset();
}

void TWinTreeGrp::Init(TObj* AObj) {
  Tree->Load(AObj);
  // The groups are rows of their own table: adding, renaming and deleting
  // them follow the role's rights on it.
  if (AObj) LockToolBarByRights(*WinToolBar, AObj->Table(), false);
  FModel->Rebuild(Tree->RootTreeItem.get());
  ShowFirstLevel();
}

void TWinTreeGrp::ShowFirstLevel() {
  TGrpNode* root = FModel->RootNode();
  if (!root) return;
  // Fetched before expanding, so the rows are there when the view opens the root; the Fetch from
  // the expanded signal then finds the flag set and does nothing.
  FModel->Fetch(root);
  vt->expand(FModel->IndexOf(root));
}

TGrpNode* TWinTreeGrp::FocusedNode() const {
  if (!vt) return nullptr;
  const QModelIndex i = vt->selectionModel()->currentIndex();
  return i.isValid() ? FModel->NodeOf(i) : nullptr;
}

// FRecId becomes null when nothing has the focus, when the node's group is gone, or while
// DeleteGrp removes rows. In the last case the focus Qt picks by itself must not count as the
// user's choice.
void TWinTreeGrp::SelectionChange() {
  TGrpNode* n = FocusedNode();
  if (!n || Deleting || !n->Item)
    FRecId = Variant();
  else
    FRecId = n->Item->Id();
  if (OnChangeFocus) OnChangeFocus();
}

void TWinTreeGrp::FocusNode(TGrpNode* ANode) {
  const QModelIndex i = FModel->IndexOf(ANode);
  const QModelIndex before = vt->selectionModel()->currentIndex();
  vt->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
  // Focusing the node that has the focus already is still a focus change.
  if (before == vt->selectionModel()->currentIndex()) SelectionChange();
  vt->scrollTo(i);
}

// Returns false and leaves the focus alone when the key is null or no such group exists.
bool TWinTreeGrp::SetFocusRecId(const Variant& AGrpId) {
  if (AGrpId.IsNull()) return false;
  TGrpNode* n = FModel->FindById(AGrpId.AsInteger());
  if (!n) return false;
  // The groups above it open, so that it shows.
  std::vector<TGrpNode*> path;
  // Stops at FTop, whose Item is null. The path is walked backwards so that the outermost group
  // opens first.
  for (TGrpNode* p = n->Parent; p && p->Item; p = p->Parent) path.push_back(p);
  for (auto p = path.rbegin(); p != path.rend(); ++p) vt->expand(FModel->IndexOf(*p));
  FocusNode(n);
  return true;
}

bool TWinTreeGrp::KeyDown(int AKey) {
  TBtnType role;
  std::function<void()> action;
  switch (AKey) {
    case Qt::Key_Insert: role = btAdd; action = [this] { AddGrp(); }; break;
    case Qt::Key_F2: role = btEdit; action = [this] { EditGrp(); }; break;
    case Qt::Key_Delete: role = btDel; action = [this] { DeleteGrp(); }; break;
    default: return false;
  }
  TWinToolBtn* b = WinToolBar->GetByBtnType(role);
  // The action is guarded here because it does not come through a button's click handler.
  if (b && b->Enabled()) Guard(action);
  // The key counts as handled even when its button is disabled, so the tree does not act on it in
  // another way.
  return true;
}

bool TWinTreeGrp::InputCapt(const QString& ACaption, QString& AValue) {
  // A caption fits its column and is never blank.
  return InputStrCard(ACaption, AValue, Owner, vt, Tree->FldCapt ? Tree->FldCapt->Size() : 0,
                      QStringLiteral("Название группы не может быть пустым."));
}

namespace {

// A group without a name would show as a blank line nobody can tell apart.
void CheckGrpCapt(const QString& ACapt, QWidget* AParent) {
  // InputCapt is virtual and an override may let a blank through, so the caption is tested again
  // after it.
  if (ACapt.trimmed().isEmpty()) RaiseErr(QStringLiteral("Укажите название группы: пустое название недопустимо."), AParent);
}

}  // namespace

void TWinTreeGrp::AddGrp() {
  TGrpNode* n = FocusedNode();
  if (!n || !n->Item) return;
  QString capt;
  if (!InputCapt(QStringLiteral("Добавление группы"), capt)) return;
  CheckGrpCapt(capt, vt);
  std::unique_ptr<TTreeItem> item(Tree->CreateTreeItem());
  item->SetCapt(capt);
  Tree->Add(n->Item, item.get());  // on failure the item stays ours
  // Given up only once Add has succeeded; if Add throws, the unique_ptr frees the item.
  TTreeItem* added = item.release();
  FModel->AddNode(n, added);
  vt->expand(FModel->IndexOf(n));
}

void TWinTreeGrp::EditGrp() {
  TGrpNode* n = FocusedNode();
  if (n && n == FModel->RootNode()) RaiseErr(QStringLiteral("Корневой элемент изменить нельзя."), vt);
  if (!n || !n->Item) return;
  QString capt = n->Item->Capt();
  if (!InputCapt(QStringLiteral("Изменение группы"), capt)) return;
  CheckGrpCapt(capt, vt);
  TTreeItem* item = n->Item;
  const QString old = item->Capt();
  // The item takes the new caption before Update is called with it, so a failure has to put the
  // old one back.
  item->SetCapt(capt);
  // Cleared just before the call, so that a true value in the handler means TreeReloaded ran
  // during this very Update.
  FReloaded = false;
  try {
    Tree->Update(item);
  } catch (...) {
    // After a reload the item is gone and the control shows the new tree.
    if (!FReloaded) item->SetCapt(old);
    throw;
  }
  FModel->NodeChanged(n);
}

namespace {

// "1 подгруппа", "2 подгруппы", "5 подгрупп".
QString CountWord(int ACount, const QString& AOne, const QString& AFew, const QString& AMany) {
  // The last two digits are tested before the last one: 21 gives AOne and 3 gives AFew, but 11 and
  // 112 give AMany, as do 0 and 5.
  const int tens = ACount % 100, units = ACount % 10;
  const QString& word = (tens >= 11 && tens <= 14) ? AMany : units == 1 ? AOne : (units >= 2 && units <= 4) ? AFew : AMany;
  return QStringLiteral("%1 %2").arg(ACount).arg(word);
}

// Counts all levels below AItem but not AItem itself: with children B and C, and D inside B, the
// result is 3.
int SubgroupCount(const TTreeItem* AItem) {
  int n = 0;
  for (const TTreeItem* c : AItem->Children()) n += 1 + SubgroupCount(c);
  return n;
}

}  // namespace

QString TWinTreeGrp::DeleteQuestion(TTreeItem* AItem) const {
  const int groups = SubgroupCount(AItem);
  // Without a handler the rows count as 0 and the question does not mention them.
  const int rows = OnCountRows ? OnCountRows(AItem) : 0;
  const QString root = Tree->RootTreeItem ? Tree->RootTreeItem->Capt() : QString();
  const QString subgroups = CountWord(groups, QStringLiteral("подгруппа"), QStringLiteral("подгруппы"),
                                      QStringLiteral("подгрупп"));
  const QString records = CountWord(rows, QStringLiteral("запись"), QStringLiteral("записи"), QStringLiteral("записей")) +
                          (RowsCapt.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(RowsCapt));
  const QString groupsGo = groups == 1 ? QStringLiteral("подгруппа будет удалена") : QStringLiteral("подгруппы будут удалены");
  const QString rowsMove = rows == 1 ? QStringLiteral("запись перейдёт") : QStringLiteral("записи перейдут");
  QString what;
  // Two subgroups and five records give "2 подгруппы и 5 записей", followed by what happens to
  // each. All values go into one arg call, so a "%1" inside a caption is not taken for a
  // placeholder.
  if (groups > 0 && rows > 0)
    what = QStringLiteral("В группе \"%1\" %2 и %3: %4, %5 в \"%6\". ")
               .arg(AItem->Capt(), subgroups, records, groupsGo, rowsMove, root);
  else if (groups > 0)
    what = QStringLiteral("В группе \"%1\" %2: %3 вместе с группой. ")
               .arg(AItem->Capt(), subgroups, groups == 1 ? QStringLiteral("она будет удалена") : QStringLiteral("они будут удалены"));
  else if (rows > 0)
    what = QStringLiteral("В группе \"%1\" %2: %3 в \"%4\". ")
               .arg(AItem->Capt(), records, rows == 1 ? QStringLiteral("она перейдёт") : QStringLiteral("они перейдут"), root);
  // With neither subgroups nor records, what is empty and only the bare question remains.
  return what + QStringLiteral("Удалить группу?");
}

void TWinTreeGrp::DeleteGrp() {
  TGrpNode* n = FocusedNode();
  if (n && n == FModel->RootNode()) RaiseErr(QStringLiteral("Корневой элемент удалить нельзя."), vt);
  if (!n || !n->Item) return;
  if (MsgDlg(DeleteQuestion(n->Item), mtConfirmation, {mbYes, mbNo}, vt) != mrYes) return;
  // The store goes first: if it throws, the nodes and the focus are still as they were.
  Tree->Delete(n->Item);
  // The groups of the subtree are freed: the nodes must not show them.
  std::function<void(TGrpNode*)> forget = [&](TGrpNode* ANode) {
    ANode->Item = nullptr;
    for (auto& c : ANode->Children) forget(c.get());
  };
  forget(n);
  TGrpNode* p = n->Parent;
  const int row = n->Row();
  TGrpNode* next = nullptr;
  // The next focus is chosen while n still exists: the following sibling, else the preceding one,
  // else the parent. Of three groups, deleting row 1 picks row 2, which then becomes row 1.
  if (row + 1 < int(p->Children.size()))
    next = p->Children[size_t(row + 1)].get();
  else if (row > 0)
    next = p->Children[size_t(row - 1)].get();
  else
    next = p;
  // Makes SelectionChange report no group while Qt moves the focus off the removed row. It is
  // reset on an exception too, or later focus changes would keep giving a null FRecId.
  Deleting = true;
  try {
    FModel->RemoveNode(n);
  } catch (...) {
    Deleting = false;
    throw;
  }
  Deleting = false;
  // Qt may have moved the focus on by itself, without the flag: the removal
  // is a focus change to nothing.
  if (!FRecId.IsNull()) {
    FRecId = Variant();
    if (OnChangeFocus) OnChangeFocus();
  }
  // Qt may have put the focus on this node already during the removal, when FRecId was held at
  // null; FocusNode then calls SelectionChange itself, which sets the key.
  FocusNode(next);
}

void TWinTreeGrp::TreeReloaded() {
  // The store read the tree anew: every node refers to a freed group.
  FReloaded = true;
  // A copy, since the focus changes below write to FRecId.
  const Variant focused = FRecId;
  FModel->Rebuild(Tree->RootTreeItem.get());
  ShowFirstLevel();
  // If the group no longer exists after the reload, listeners are told that nothing is focused, so
  // they do not stay on a vanished key.
  if (!SetFocusRecId(focused)) {
    FRecId = Variant();
    if (OnChangeFocus) OnChangeFocus();
  }
}
