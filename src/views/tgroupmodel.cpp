#include "tgroupmodel.h"

#include "celltext.h"
#include "errors.h"
#include "ibsql.h"
#include "tdb.h"
#include "tfld.h"
#include "tgroupby.h"
#include "ttblquery.h"

// A group (or the root): its value, count, sums and what hangs under it.
struct TGroupModel::TNode {
  TNode* Parent = nullptr;
  int Row = 0;  // the index in the parent's Children
  int Level = -1;
  std::vector<Variant> Keys;  // of the levels down to this one
  QString Text;
  qint64 Count = 0;
  std::vector<Currency> Sums;  // per summed column, over every currency
  // Per summed column, the sum of each currency: "1 000,00 RUB".
  std::vector<QStringList> CurrSums;
  std::vector<std::unique_ptr<TNode>> Children;
  TRowCache Records;  // the rows of a group of the last level
  std::unique_ptr<TIBSQL> Cursor;
  bool Started = false;
  bool Done = false;
};

namespace {

bool SameKey(const Variant& A, const Variant& B) {
  if (A.IsNull() || B.IsNull()) return A.IsNull() == B.IsNull();
  return A == B;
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
  endResetModel();
  FFetching = false;
}

bool TGroupModel::Leaf(const TNode* ANode) const {
  return ANode->Level >= 0 && ANode->Level + 1 >= int(FGroupBy.Levels().size());
}

TGroupModel::TNode* TGroupModel::ParentNode(const QModelIndex& AIndex) const {
  return static_cast<TNode*>(AIndex.internalPointer());
}

TGroupModel::TNode* TGroupModel::GroupNode(const QModelIndex& AIndex) const {
  if (!AIndex.isValid()) return nullptr;
  TNode* p = ParentNode(AIndex);
  if (Leaf(p)) return nullptr;  // a row line
  return AIndex.row() < int(p->Children.size()) ? p->Children[size_t(AIndex.row())].get() : nullptr;
}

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
  return createIndex(ARow, AColumn, NodeOf(AParent));
}

QModelIndex TGroupModel::parent(const QModelIndex& AIndex) const {
  if (!AIndex.isValid()) return {};
  TNode* p = ParentNode(AIndex);
  if (!p || p == FRoot.get()) return {};
  return createIndex(p->Row, 0, p->Parent);
}

int TGroupModel::rowCount(const QModelIndex& AParent) const {
  if (AParent.isValid() && AParent.column() != 0) return 0;
  const TNode* n = NodeOf(AParent);
  if (!n) return 0;
  return Leaf(n) ? n->Records.Count() : int(n->Children.size());
}

int TGroupModel::columnCount(const QModelIndex&) const { return std::max<int>(1, FGroupBy.Query().ColumnCount()); }

bool TGroupModel::hasChildren(const QModelIndex& AParent) const {
  if (AParent.isValid() && AParent.column() != 0) return false;
  const TNode* n = NodeOf(AParent);
  if (!n) return false;
  if (n == FRoot.get()) return rowCount(AParent) > 0 || canFetchMore(AParent);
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
  return CellValueText(p->Records.Value(AIndex.row(), q.ColumnTags()[size_t(AIndex.column())]), f->FldType());
}

QVariant TGroupModel::data(const QModelIndex& AIndex, int ARole) const {
  if (!AIndex.isValid()) return {};
  switch (ARole) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return Text(AIndex);
    case Qt::TextAlignmentRole: {
      TFld* f = FGroupBy.Query().ColumnFld(AIndex.column());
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
  if (FFetching || !FGroupBy.Active() || !FGroupBy.Query().Shown() || (AParent.isValid() && AParent.column() != 0))
    return false;
  const TNode* n = NodeOf(AParent);
  return n && !n->Done;
}

void TGroupModel::fetchMore(const QModelIndex& AParent) {
  if (!canFetchMore(AParent)) return;
  TNode* n = NodeOf(AParent);
  Guard([&] {
    if (Leaf(n))
      FetchRows(n, AParent);
    else
      FetchGroups(n, AParent);
  });
}

void TGroupModel::FetchGroups(TNode* ANode, const QModelIndex& AParent) {
  struct TBusy {
    bool& F;
    explicit TBusy(bool& A) : F(A) { F = true; }
    ~TBusy() { F = false; }
  } busy(FFetching);
  const int level = ANode->Level + 1;
  if (!ANode->Started) {
    ANode->Cursor = DB->CreateIBSQLS();
    ANode->Cursor->SetText(FGroupBy.LevelSQL(level, ANode->Keys));
    FGroupBy.Bind(*ANode->Cursor, ANode->Keys);
    ANode->Started = true;
    try {
      ANode->Cursor->ExecQuery();
    } catch (...) {
      ANode->Done = true;
      ANode->Cursor->Close();
      throw;
    }
  }
  TIBSQL& q = *ANode->Cursor;
  const auto& cols = FGroupBy.Sums().Columns;
  std::vector<std::unique_ptr<TNode>> fresh;
  TNode* last = ANode->Children.empty() ? nullptr : ANode->Children.back().get();
  bool lastChanged = false;
  // A row of the cursor: a group's value with one currency; a value with
  // several currencies comes as rows next to each other.
  auto take = [&](TNode* AInto) {
    const Variant ck = q.Field(1);
    const QString ct = q.Field(2).AsString();
    AInto->Count += q.Field(3).AsInt64();
    for (size_t k = 0; k < cols.size(); ++k) {
      const Currency s = q.Field(int(4 + k)).AsCurrency();
      AInto->Sums[k].Units += s.Units;
      QString text = CurrToGroupedStr(s, cols[k].Decimals);
      if (!ck.IsNull() && !ct.isEmpty()) text += QLatin1Char(' ') + ct;
      AInto->CurrSums[k] << text;
    }
  };
  while (!q.Eof()) {
    const Variant key = q.Field(0);
    TNode* into = !fresh.empty() ? fresh.back().get() : last;
    if (into && SameKey(into->Keys.back(), key)) {
      if (into == last) lastChanged = true;
    } else {
      // A screen of groups and the look at the next row: it stays for the
      // next fetch.
      if (int(fresh.size()) >= FetchBatch) break;
      auto n = std::make_unique<TNode>();
      n->Parent = ANode;
      n->Level = level;
      n->Keys = ANode->Keys;
      n->Keys.push_back(key);
      n->Text = FGroupBy.KeyText(level, key);
      n->Sums.assign(cols.size(), Currency());
      n->CurrSums.assign(cols.size(), QStringList());
      fresh.push_back(std::move(n));
      into = fresh.back().get();
    }
    take(into);
    q.Next();
  }
  if (q.Eof()) {
    ANode->Done = true;
    q.Close();
  }
  if (lastChanged)
    emit dataChanged(index(last->Row, 0, AParent), index(last->Row, columnCount() - 1, AParent));
  if (fresh.empty()) return;
  const int first = int(ANode->Children.size());
  beginInsertRows(AParent, first, first + int(fresh.size()) - 1);
  for (auto& n : fresh) {
    n->Row = int(ANode->Children.size());
    ANode->Children.push_back(std::move(n));
  }
  endInsertRows();
}

void TGroupModel::FetchRows(TNode* ANode, const QModelIndex& AParent) {
  struct TBusy {
    bool& F;
    explicit TBusy(bool& A) : F(A) { F = true; }
    ~TBusy() { F = false; }
  } busy(FFetching);
  if (!ANode->Started) {
    ANode->Cursor = DB->CreateIBSQLS();
    ANode->Cursor->SetText(FGroupBy.RowsSQL(ANode->Keys));
    FGroupBy.Bind(*ANode->Cursor, ANode->Keys);
    ANode->Started = true;
    try {
      ANode->Cursor->ExecQuery();
    } catch (...) {
      ANode->Done = true;
      ANode->Cursor->Close();
      throw;
    }
  }
  TIBSQL& q = *ANode->Cursor;
  const int n = q.FieldCount();
  while (ANode->Records.Staged() < FetchBatch && !q.Eof()) {
    ANode->Records.Stage(n, [&](int i) -> const Variant& { return q.Field(i); });
    q.Next();
  }
  if (q.Eof()) {
    ANode->Done = true;
    q.Close();
  }
  const int staged = ANode->Records.Staged();
  if (staged == 0) return;
  const int first = ANode->Records.Count();
  beginInsertRows(AParent, first, first + staged - 1);
  ANode->Records.Publish();
  endInsertRows();
}
