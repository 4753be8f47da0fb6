/*
 * Serves the grouped rows to Qt views as a tree read piece by piece. Start gives a node its bound
 * cursor, Read takes a batch from it into Pending or the staged records, and Publish moves that
 * batch into the tree between the insert signals. fetchMore does all three in one call, or leaves
 * a first read to OnFirstRead, which goes through Begin, Run and Finish. FFetching keeps views
 * from starting a read inside another, and FGeneration tells reads begun before a reset from those
 * after it.
 */
#include "tgroupmodel.h"

#include "celltext.h"
#include "errors.h"
#include "ibsql.h"
#include "tdb.h"
#include "tfld.h"
#include "tgroupby.h"
#include "ttblquery.h"

// A line of a group statement: a value with one currency.
struct TGroupRaw {
  // A value with several currencies comes as several of these with equal Key, which Publish adds
  // up into one group.
  Variant Key;
  Variant CurrKey;
  QString CurrText;
  qint64 Count = 0;
  std::vector<Currency> Sums;
};

// A group (or the root): its value, count, sums and what hangs under it.
struct TGroupModel::TNode {
  // Not owning: a node is owned by its parent's Children. Null for the root.
  TNode* Parent = nullptr;
  // Must be kept equal to the real position, since parent() builds its index from it. Removing a
  // sibling means renumbering those after it.
  int Row = 0;  // the index in the parent's Children
  // The root is -1, so the level of its groups is found as for the others, by adding 1.
  int Level = -1;
  bool Leaf = false;  // its lines are rows, not groups
  // Holds Level + 1 values, the last being the group's own. They are what gets bound to read the
  // groups or rows below.
  std::vector<Variant> Keys;  // of the levels down to this one
  QString Text;
  qint64 Count = 0;
  std::vector<Currency> Sums;  // per summed column, over every currency
  // Per summed column, the sum of each currency: "1 000,00 RUB".
  std::vector<QStringList> CurrSums;
  // Held by pointer so that a node keeps its address while the vector grows: model indexes carry
  // raw node pointers.
  std::vector<std::unique_ptr<TNode>> Children;
  // Group lines read and not yet shown.
  std::vector<TGroupRaw> Pending;
  // Filled in two steps: Read stages rows that Count does not yet include, and Publish makes them
  // visible.
  TRowCache Records;  // the rows of a group of the last level
  std::unique_ptr<TIBSQL> Cursor;
  // Started means the cursor exists and is bound, Executed that its statement has run, Done that
  // nothing more is to be read from it.
  bool Started = false;
  bool Executed = false;
  bool Done = false;
  bool Queued = false;  // its first read handed to OnFirstRead
};

// Defined here and not in the header because unique_ptr<TNode> needs the complete TNode to destroy
// it, and the header only declares that type.
TGroupModel::TRead::TRead() = default;
TGroupModel::TRead::TRead(TRead&&) noexcept = default;
TGroupModel::TRead::~TRead() = default;

namespace {

// Marks the lines as changing, and puts the mark back as it was.
struct TBusy {
  bool& Flag;
  // Restoring the former value instead of false lets these nest: Publish called inside fetchMore
  // must not clear the mark fetchMore has set.
  const bool Was;
  explicit TBusy(bool& AFlag) : Flag(AFlag), Was(AFlag) { Flag = true; }
  ~TBusy() { Flag = Was; }
};

// Two nulls count as the same value here, so that the lines of the null group fall together. == is
// left for two values that are both present.
bool SameKey(const Variant& A, const Variant& B) {
  if (A.IsNull() || B.IsNull()) return A.IsNull() == B.IsNull();
  return A == B;
}

// Relies on the field order of the group statements: value, currency key, currency text, count,
// then from field 4 on one sum per summed column.
TGroupRaw ReadRaw(TIBSQL& AQuery) {
  TGroupRaw r;
  r.Key = AQuery.Field(0);
  r.CurrKey = AQuery.Field(1);
  r.CurrText = AQuery.Field(2).AsString();
  r.Count = AQuery.Field(3).AsInt64();
  for (int k = 4; k < AQuery.FieldCount(); ++k) r.Sums.push_back(AQuery.Field(k).AsCurrency());
  return r;
}

}  // namespace

TGroupModel::TGroupModel(TGroupBy& AGroupBy, QObject* AParent)
    : QAbstractItemModel(AParent), FGroupBy(AGroupBy), FRoot(std::make_unique<TNode>()) {}

TGroupModel::~TGroupModel() { CloseCursors(FRoot.get()); }

void TGroupModel::CloseCursors(TNode* ANode) {
  if (ANode->Cursor) ANode->Cursor->Close();
  for (auto& c : ANode->Children) CloseCursors(c.get());
}

void TGroupModel::Reload() {
  // The views ask for more lines while they hear of the reset: those come
  // after it.
  FFetching = true;
  beginResetModel();
  CloseCursors(FRoot.get());
  FRoot = std::make_unique<TNode>();
  // A first read still waiting in the event queue compares this number with the one it was queued
  // under and gives up if they differ.
  ++FGeneration;
  endResetModel();
  FFetching = false;
}

// Worked out from the level and not from the node's Leaf flag, which is set only by Start and so
// says nothing for an unread group. With two levels, level 1 gives 2 >= 2 and holds rows; the root
// at -1 holds groups.
bool TGroupModel::Leaf(const TNode* ANode) const {
  return ANode->Level >= 0 && ANode->Level + 1 >= int(FGroupBy.Levels().size());
}

// The pointer in an index is the node the line hangs under, not the line's own. Row lines have no
// node, so this is what lets groups and rows share one scheme.
TGroupModel::TNode* TGroupModel::ParentNode(const QModelIndex& AIndex) const {
  return static_cast<TNode*>(AIndex.internalPointer());
}

// Gives null for an invalid index, for a row line and for a row past the children, so callers use
// it to tell groups from rows.
TGroupModel::TNode* TGroupModel::GroupNode(const QModelIndex& AIndex) const {
  if (!AIndex.isValid()) return nullptr;
  TNode* p = ParentNode(AIndex);
  if (Leaf(p)) return nullptr;  // a row line
  return AIndex.row() < int(p->Children.size()) ? p->Children[size_t(AIndex.row())].get() : nullptr;
}

// An invalid index stands for the root, as usual in Qt models. The result is null when AParent is
// a row line.
TGroupModel::TNode* TGroupModel::NodeOf(const QModelIndex& AParent) const {
  return AParent.isValid() ? GroupNode(AParent) : FRoot.get();
}

bool TGroupModel::IsGroup(const QModelIndex& AIndex) const { return GroupNode(AIndex) != nullptr; }

int TGroupModel::Level(const QModelIndex& AIndex) const {
  const TNode* n = GroupNode(AIndex);
  return n ? n->Level : -1;
}

qint64 TGroupModel::GroupCount(const QModelIndex& AIndex) const {
  const TNode* n = GroupNode(AIndex);
  return n ? n->Count : 0;
}

// The record key is taken from field 0 of the row.
Variant TGroupModel::RecId(const QModelIndex& AIndex) const {
  if (!AIndex.isValid() || IsGroup(AIndex)) return Variant();
  const TNode* p = ParentNode(AIndex);
  return AIndex.row() < p->Records.Count() ? p->Records.Value(AIndex.row(), 0) : Variant();
}

std::vector<Variant> TGroupModel::Keys(const QModelIndex& AIndex) const {
  const TNode* n = GroupNode(AIndex);
  return n ? n->Keys : std::vector<Variant>();
}

Currency TGroupModel::Sum(const QModelIndex& AIndex, int ASum) const {
  const TNode* n = GroupNode(AIndex);
  return n && ASum >= 0 && ASum < int(n->Sums.size()) ? n->Sums[size_t(ASum)] : Currency();
}

QModelIndex TGroupModel::index(int ARow, int AColumn, const QModelIndex& AParent) const {
  if (ARow < 0 || AColumn < 0 || AColumn >= columnCount(AParent) || ARow >= rowCount(AParent)) return {};
  // rowCount is 0 where NodeOf gives null, so a row that passed the checks above has a node to
  // store.
  return createIndex(ARow, AColumn, NodeOf(AParent));
}

QModelIndex TGroupModel::parent(const QModelIndex& AIndex) const {
  if (!AIndex.isValid()) return {};
  TNode* p = ParentNode(AIndex);
  if (!p || p == FRoot.get()) return {};
  // The parent line is p itself, so its index carries p's own parent. Column 0 is used because
  // only that column has children here.
  return createIndex(p->Row, 0, p->Parent);
}

int TGroupModel::rowCount(const QModelIndex& AParent) const {
  if (AParent.isValid() && AParent.column() != 0) return 0;
  const TNode* n = NodeOf(AParent);
  if (!n) return 0;
  // Only published lines count: staged records and Pending are left out until Publish has
  // announced them.
  return Leaf(n) ? n->Records.Count() : int(n->Children.size());
}

int TGroupModel::columnCount(const QModelIndex&) const { return std::max<int>(1, FGroupBy.Query().ColumnCount()); }

bool TGroupModel::hasChildren(const QModelIndex& AParent) const {
  if (AParent.isValid() && AParent.column() != 0) return false;
  const TNode* n = NodeOf(AParent);
  if (!n) return false;
  if (n == FRoot.get()) return rowCount(AParent) > 0 || canFetchMore(AParent);
  // The count came with the group's own line, so an expander can be drawn without reading what is
  // below.
  return n->Count > 0;
}

QString TGroupModel::Text(const QModelIndex& AIndex) const {
  if (!AIndex.isValid()) return {};
  TTblQuery& q = FGroupBy.Query();
  if (const TNode* n = GroupNode(AIndex)) {
    if (AIndex.column() == 0) return QStringLiteral("%1 (%2)").arg(n->Text).arg(n->Count);
    const auto& cols = FGroupBy.Sums().Columns;
    for (size_t k = 0; k < cols.size(); ++k)
      if (cols[k].Column == AIndex.column() && k < n->Sums.size()) {
        // Several currencies are listed side by side, as "1 000,00 RUB; 50,00 USD". A single one
        // also takes this way for a money column, so that its currency is shown; otherwise the
        // plain total will do.
        if (n->CurrSums[k].size() > 1 || (cols[k].Money && FGroupBy.Sums().ByCurrency()))
          return n->CurrSums[k].join(QStringLiteral("; "));
        return CurrToGroupedStr(n->Sums[k], cols[k].Decimals);
      }
    return {};
  }
  const TNode* p = ParentNode(AIndex);
  if (AIndex.row() >= p->Records.Count()) return {};
  TFld* f = q.ColumnFld(AIndex.column());
  if (!f) return {};
  // The column's tag is the position of its field in the record, which need not equal the column
  // number.
  return CellValueText(p->Records.Value(AIndex.row(), q.ColumnTags()[size_t(AIndex.column())]), f->FldType());
}

QVariant TGroupModel::data(const QModelIndex& AIndex, int ARole) const {
  if (!AIndex.isValid()) return {};
  switch (ARole) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return Text(AIndex);
    case Qt::TextAlignmentRole: {
      TFld* f = FGroupBy.Query().ColumnFld(AIndex.column());
      // A group's first column holds text and a count, so it goes left even where the grid column
      // is numeric.
      const bool numeric = f && FldNumeric(f->FldType()) && !(IsGroup(AIndex) && AIndex.column() == 0);
      return QVariant::fromValue(Qt::Alignment(numeric ? Qt::AlignRight | Qt::AlignVCenter
                                                       : Qt::AlignLeft | Qt::AlignVCenter));
    }
    default: return {};
  }
}

QVariant TGroupModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
  if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole) return {};
  return Captions.value(ASection);
}

Qt::ItemFlags TGroupModel::flags(const QModelIndex& AIndex) const {
  if (!AIndex.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool TGroupModel::canFetchMore(const QModelIndex& AParent) const {
  // Nothing before the grid's statement has its conditions.
  if (FFetching || Paused || !FGroupBy.Active() || !FGroupBy.Query().Shown() ||
      (AParent.isValid() && AParent.column() != 0))
    return false;
  const TNode* n = NodeOf(AParent);
  // Queued is tested because views keep asking while a handed-over read waits. Between Begin and
  // Finish a node is no longer Queued and perhaps not yet Done, so it is Paused that keeps
  // fetchMore off a cursor being read elsewhere.
  return n && !n->Done && !n->Queued;
}

void TGroupModel::fetchMore(const QModelIndex& AParent) {
  if (!canFetchMore(AParent)) return;
  TNode* n = NodeOf(AParent);
  if (!n->Started && OnFirstRead) {
    n->Queued = true;
    // Persistent, since lines may be inserted or removed before the queued call runs.
    const QPersistentModelIndex parent(AParent);
    const int generation = FGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, parent, generation] {
          // A reset makes the persistent index invalid, and an invalid index would pass for the
          // root. The number kept from before tells the two apart.
          if (generation == FGeneration) OnFirstRead(parent);
        },
        Qt::QueuedConnection);
    return;
  }
  Guard([&] {
    TBusy busy(FFetching);
    if (!n->Started) Start(n, FGroupBy);
    try {
      Read(n, FetchBatch);
    } catch (...) {
      // Marked as read to the end, so that views asking again do not run into the same failure
      // over and over.
      n->Done = true;
      n->Pending.clear();
      n->Cursor->Close();
      throw;
    }
    Publish(n, AParent);
  });
}

bool TGroupModel::Unread(const QModelIndex& AParent) const {
  const TNode* n = NodeOf(AParent);
  return n && !n->Started;
}

// Takes the grouping as an argument because Fresh starts a root for levels that are not in force
// yet. The statement is only bound here; Read executes it. The node's Leaf is stored so that Read
// can work without the grouping.
void TGroupModel::Start(TNode* ANode, const TGroupBy& AGroupBy) {
  ANode->Leaf = ANode->Level >= 0 && ANode->Level + 1 >= int(AGroupBy.Levels().size());
  ANode->Cursor = DB->CreateIBSQLS();
  // A group of the last level reads its rows, others the groups one level down. The root at -1
  // asks for level 0.
  ANode->Cursor->SetText(ANode->Leaf ? AGroupBy.RowsSQL(ANode->Keys) : AGroupBy.LevelSQL(ANode->Level + 1, ANode->Keys));
  AGroupBy.Bind(*ANode->Cursor, ANode->Keys);
  ANode->Started = true;
  ANode->Executed = false;
  ANode->Done = false;
}

TGroupModel::TRead TGroupModel::Begin(const QModelIndex& AParent) {
  TRead r;
  TNode* n = NodeOf(AParent);
  // The read returned here has no Node and no Root, and Run and Finish do nothing with it.
  if (!n || n->Started || !FGroupBy.Active()) return r;
  n->Queued = false;
  Start(n, FGroupBy);
  r.Node = n;
  r.Parent = AParent;
  r.Batch = FetchBatch;
  r.Generation = FGeneration;
  return r;
}

TGroupModel::TRead TGroupModel::Fresh(const std::vector<TGroupLevel>& ALevels, int AOrder, bool ADesc) {
  // Works on a copy, so that levels refused by SetLevels leave the grouping in force untouched.
  TGroupBy g(FGroupBy);
  g.Order = AOrder;
  g.Desc = ADesc;
  g.SetLevels(ALevels);
  TRead r;
  r.Root = std::make_unique<TNode>();
  r.Levels = ALevels;
  // Taken back from g and not from AOrder, since SetLevels may have reset an order by a summed
  // column that is gone.
  r.Order = g.Order;
  r.Desc = ADesc;
  r.Batch = FetchBatch;
  // With no levels Node stays null: Run has nothing to read, and Finish puts an empty root in
  // place, which ends the grouping.
  if (!ALevels.empty()) {
    Start(r.Root.get(), g);
    r.Node = r.Root.get();
  }
  return r;
}

void TGroupModel::Run(TRead& ARead) {
  if (ARead.Node) Read(ARead.Node, ARead.Batch);
}

void TGroupModel::Read(TNode* ANode, int ABatch) {
  TIBSQL& q = *ANode->Cursor;
  // Executed on the first batch only; later batches go on from where the cursor stands.
  if (!ANode->Executed) {
    q.ExecQuery();
    ANode->Executed = true;
  }
  if (ANode->Leaf) {
    const int n = q.FieldCount();
    while (ANode->Records.Staged() < ABatch && !q.Eof()) {
      ANode->Records.Stage(n, [&](int i) -> const Variant& { return q.Field(i); });
      q.Next();
    }
  } else {
    // A screen of new values; a value with several currencies comes as
    // rows next to each other. The row of the next value stays for the
    // next read.
    int fresh = 0;
    // The value read last, from Pending or else from the children shown, so that a further
    // currency line of it is not counted as a new value.
    const Variant* last = !ANode->Pending.empty()   ? &ANode->Pending.back().Key
                          : !ANode->Children.empty() ? &ANode->Children.back()->Keys.back()
                                                     : nullptr;
    while (!q.Eof()) {
      const Variant key = q.Field(0);
      if (!last || !SameKey(*last, key)) {
        // Counts values, not lines. With a batch of 2 and the lines A RUB, A USD, B RUB, C RUB,
        // both A lines and B are taken and C stays the cursor's current row, to open the next
        // read.
        if (fresh >= ABatch) break;
        ++fresh;
      }
      ANode->Pending.push_back(ReadRaw(q));
      // Must be set again after each push_back, which may move the vector's elements and leave the
      // old pointer dangling.
      last = &ANode->Pending.back().Key;
      q.Next();
    }
  }
  if (q.Eof()) {
    ANode->Done = true;
    q.Close();
  }
}

void TGroupModel::Publish(TNode* ANode, const QModelIndex& AParent) {
  // The views ask for more lines while they hear of these: those come after.
  TBusy busy(FFetching);
  if (ANode->Leaf) {
    const int staged = ANode->Records.Staged();
    // beginInsertRows needs a last row not before the first, so an empty batch has to leave here.
    if (staged == 0) return;
    const int first = ANode->Records.Count();
    beginInsertRows(AParent, first, first + staged - 1);
    ANode->Records.Publish();
    endInsertRows();
    return;
  }
  const auto& cols = FGroupBy.Sums().Columns;
  const int level = ANode->Level + 1;
  std::vector<std::unique_ptr<TNode>> fresh;
  TNode* last = ANode->Children.empty() ? nullptr : ANode->Children.back().get();
  bool lastChanged = false;
  for (const TGroupRaw& raw : ANode->Pending) {
    // A line goes to the newest group of this batch, or to the last one shown while the batch has
    // made none yet.
    TNode* into = !fresh.empty() ? fresh.back().get() : last;
    if (into && SameKey(into->Keys.back(), raw.Key)) {
      if (into == last) lastChanged = true;
    } else {
      auto n = std::make_unique<TNode>();
      n->Parent = ANode;
      n->Level = level;
      n->Keys = ANode->Keys;
      n->Keys.push_back(raw.Key);
      n->Text = FGroupBy.KeyText(level, raw.Key);
      n->Sums.assign(cols.size(), Currency());
      n->CurrSums.assign(cols.size(), QStringList());
      fresh.push_back(std::move(n));
      into = fresh.back().get();
    }
    into->Count += raw.Count;
    for (size_t k = 0; k < cols.size() && k < raw.Sums.size(); ++k) {
      // The total runs over all currencies, while CurrSums takes a separate text for each line: 1
      // 000,00 RUB and 50,00 USD give the sum 1 050,00 and two texts.
      into->Sums[k].Units += raw.Sums[k].Units;
      QString text = CurrToGroupedStr(raw.Sums[k], cols[k].Decimals);
      if (!raw.CurrKey.IsNull() && !raw.CurrText.isEmpty()) text += QLatin1Char(' ') + raw.CurrText;
      into->CurrSums[k] << text;
    }
  }
  ANode->Pending.clear();
  // The group was already in the tree, so its line only has to be redrawn; the new groups are
  // announced as inserted below.
  if (lastChanged)
    emit dataChanged(index(last->Row, 0, AParent), index(last->Row, columnCount() - 1, AParent));
  if (fresh.empty()) return;
  const int first = int(ANode->Children.size());
  beginInsertRows(AParent, first, first + int(fresh.size()) - 1);
  for (auto& n : fresh) {
    // The size before push_back is the place the node is about to take.
    n->Row = int(ANode->Children.size());
    ANode->Children.push_back(std::move(n));
  }
  endInsertRows();
}

void TGroupModel::Finish(TRead& ARead) {
  if (ARead.Root) {
    // A new grouping: the lines shown go, the new ones come.
    FFetching = true;
    beginResetModel();
    CloseCursors(FRoot.get());
    FRoot = std::move(ARead.Root);
    // Order is set before SetLevels, which checks it against the new summed columns.
    FGroupBy.Order = ARead.Order;
    FGroupBy.Desc = ARead.Desc;
    FGroupBy.SetLevels(ARead.Levels);
    ++FGeneration;
    endResetModel();
    FFetching = false;
    // Comes after the reset has ended, because Publish announces its own insertion and the two
    // must not overlap.
    if (FGroupBy.Active()) Publish(FRoot.get(), QModelIndex());
    return;
  }
  if (!ARead.Node) return;
  if (ARead.Generation != FGeneration) {
    // The lines it was read for are gone.
    if (ARead.Node->Cursor) ARead.Node->Cursor->Close();
    return;
  }
  Publish(ARead.Node, ARead.Parent);
}

void TGroupModel::Drop(TRead& ARead) {
  // A new root was not yet part of the tree, so dropping it changes nothing that is shown.
  if (ARead.Root) {
    CloseCursors(ARead.Root.get());
    ARead.Root.reset();
    return;
  }
  if (!ARead.Node || ARead.Generation != FGeneration) return;
  TNode* n = ARead.Node;
  if (n->Cursor) n->Cursor->Close();
  n->Cursor.reset();
  n->Pending.clear();
  n->Records.Clear();
  // Puts the node back to its state before Begin, so canFetchMore offers it again and a later read
  // starts with a new cursor.
  n->Started = n->Executed = n->Done = n->Queued = false;
}

// Goes from the group up to the first level, asking the database for each one's line again instead
// of subtracting. The change must therefore be stored before this is called.
void TGroupModel::RefreshPath(const QModelIndex& AGroup) {
  const auto& cols = FGroupBy.Sums().Columns;
  QModelIndex g = AGroup.siblingAtColumn(0);
  while (g.isValid()) {
    TNode* n = GroupNode(g);
    // Taken before anything is removed, since g no longer names this group once its line is gone.
    const QModelIndex up = g.parent();
    if (!n) return;
    auto q = DB->CreateIBSQLS();
    q->SetText(FGroupBy.OneGroupSQL(n->Level, n->Keys));
    FGroupBy.Bind(*q, n->Keys);
    // Cleared first because the lines are added up, one per currency. If no line comes, the count
    // stays 0 and the group is removed below.
    n->Count = 0;
    n->Sums.assign(cols.size(), Currency());
    n->CurrSums.assign(cols.size(), QStringList());
    q->ForEachRow([&] {
      const TGroupRaw raw = ReadRaw(*q);
      n->Count += raw.Count;
      for (size_t k = 0; k < cols.size() && k < raw.Sums.size(); ++k) {
        n->Sums[k].Units += raw.Sums[k].Units;
        QString text = CurrToGroupedStr(raw.Sums[k], cols[k].Decimals);
        if (!raw.CurrKey.IsNull() && !raw.CurrText.isEmpty()) text += QLatin1Char(' ') + raw.CurrText;
        n->CurrSums[k] << text;
      }
    });
    if (n->Count == 0) {
      // Nothing is left in it.
      TNode* p = n->Parent;
      const int row = n->Row;
      beginRemoveRows(up, row, row);
      CloseCursors(n);
      p->Children.erase(p->Children.begin() + row);
      // The groups after the gap move up by one, and parent() relies on Row being right.
      for (size_t i = size_t(row); i < p->Children.size(); ++i) p->Children[i]->Row = int(i);
      endRemoveRows();
    } else {
      emit dataChanged(index(g.row(), 0, up), index(g.row(), columnCount() - 1, up));
    }
    g = up;
  }
}

void TGroupModel::RemoveRow(const QModelIndex& ARow) {
  if (!ARow.isValid() || IsGroup(ARow)) return;
  TNode* p = ParentNode(ARow);
  // Found before the removal, while ARow still points at an existing line.
  const QModelIndex group = parent(ARow);
  const int r = ARow.row();
  if (r >= p->Records.Count()) return;
  beginRemoveRows(group, r, r);
  p->Records.Remove(r);
  endRemoveRows();
  RefreshPath(group);
}

// ARecord must have the fields in the order of the grid's statement, as Text and RecId read it by
// position. The row keeps its place under this group whatever its new values are.
void TGroupModel::ReplaceRow(const QModelIndex& ARow, const std::vector<Variant>& ARecord) {
  if (!ARow.isValid() || IsGroup(ARow)) return;
  TNode* p = ParentNode(ARow);
  const QModelIndex group = parent(ARow);
  const int r = ARow.row();
  if (r >= p->Records.Count()) return;
  p->Records.Replace(r, ARecord);
  emit dataChanged(index(r, 0, group), index(r, columnCount() - 1, group));
  RefreshPath(group);
}
