/*
 * Reads the views of a batch of links in its constructor and then answers lookups from memory. The
 * rows of the views come first, and the view ids found in them select the column trees and decide
 * whether filters are read at all. Each instance makes itself the current one and puts its
 * predecessor back when destroyed, so instances must end in the reverse order of their creation.
 * The trees can be taken once, while the other lookups can be repeated.
 */
#include "ttblreadahead.h"

#include <QStringList>

#include "errors.h"
#include "ibsql.h"
#include "tdb.h"
#include "tobjlink.h"
#include "ttbl.h"

namespace {

TTblReadAhead*& CurrentReadAhead() {
  static TTblReadAhead* current = nullptr;
  return current;
}

// The numbers go straight into an "in (...)" clause: 3 and 7 give "3, 7". An empty list would make
// invalid SQL, so the constructor checks for one before each use.
QString IdList(const QList<int>& AIds) {
  QStringList s;
  for (int id : AIds) s << QString::number(id);
  return s.join(QStringLiteral(", "));
}

}  // namespace

TTblReadAhead* TTblReadAhead::Current() { return CurrentReadAhead(); }

TTblReadAhead::TTblReadAhead(const QList<TObjLink*>& ALinks, int AUserId)
    : FPrevious(CurrentReadAhead()), FUserId(AUserId) {
  // Null links and repeated ids are left out, so each link is asked for once.
  QList<int> links;
  for (const TObjLink* l : ALinks)
    if (l && !FLinks.contains(l->Id())) {
      FLinks.insert(l->Id());
      links << l->Id();
    }
  if (!links.isEmpty()) {
    std::unique_ptr<TIBSQL> q = DB->CreateIBSQLS();
    // As TTbl::LoadByUser: the first of the user's views of a link, else
    // the first default one in the order of development. The signed-in
    // user's arrangement of each view comes with it, after its columns.
    FLayoutUserId = DB->CurrentUserId;
    const QString layout = QStringLiteral(",\nL.USRLAYOUT_ID as LAYOUT_ID, L.USRLAYOUT_COLS, L.USRLAYOUT_SORT, L.USRLAYOUT_DESC");
    const QString layoutJoin =
        QStringLiteral("\nleft join USRLAYOUT L on L.TBL_ID = T.TBL_ID and L.USR_ID = %1").arg(FLayoutUserId);
    auto read = [&](const QString& AText) {
      q->SetText(AText);
      q->ForEachRow([&] {
        const int link = VarToIntChecked(q->FieldByName(QStringLiteral("DEP_ID")));
        // The first row of a link wins. This is what puts the user's choice, read first, before
        // the default views read second.
        if (FTables.count(link)) return;
        // The last four fields are those of the layout text, in its order. With 10 fields own is
        // 6: field 6 is LAYOUT_ID and 7 to 9 are the columns, sort and direction. Changing that
        // list means changing this count and the offsets below.
        const int own = q->FieldCount() - 4;
        auto row = std::make_unique<TSObj>();
        for (int i = 0; i < own; ++i) row->Append(q->FieldName(i), q->Field(i));
        const int tbl = VarToIntChecked(row->FldByField(QStringLiteral("TBL_ID"))->Value);
        // A null LAYOUT_ID means the left join found no arrangement; the view then gets no entry.
        if (!q->Field(own).IsNull()) FLayouts[tbl] = {q->Field(own + 1), q->Field(own + 2), q->Field(own + 3)};
        FTables[link] = std::move(row);
      });
    };
    read(QStringLiteral("select T.*%1\nfrom USRTBL U\njoin TBL T on T.TBL_ID = U.TBL_ID%2\nwhere T.DEP_ID in (%3)\n"
                        "and U.USR_ID = %4")
             .arg(layout, layoutJoin, IdList(links))
             .arg(AUserId));
    // Since the first row wins, the sort decides between several defaults: DevMode prefers the
    // highest TBL_DEV, otherwise the lowest is taken.
    read(QStringLiteral("select T.*%1\nfrom TBL T%2\nwhere T.DEP_ID in (%3)\nand T.TBL_DEFAULT = 1\n%4")
             .arg(layout, layoutJoin, IdList(links),
                  DevMode ? QStringLiteral("order by T.TBL_DEV desc") : QStringLiteral("order by T.TBL_DEV")));
    QList<int> tbls;
    for (const auto& [link, row] : FTables) {
      const int id = VarToIntChecked(row->FldByField(QStringLiteral("TBL_ID"))->Value);
      FTblIds.insert(id);
      tbls << id;
    }
    if (!tbls.isEmpty()) {
      // Ordering by TBLTREE_LFT within a view puts a parent before its descendants in each list.
      q->SetText(QStringLiteral("select *\nfrom TBLTREE\nwhere TBL_ID in (%1)\norder by TBL_ID, TBLTREE_LFT").arg(IdList(tbls)));
      q->ForEachRow([&] {
        auto node = std::make_unique<TTblTree>();
        node->CopyDataFrom(*q);
        FTrees[VarToIntChecked(q->FieldByName(QStringLiteral("TBL_ID")))].push_back(std::move(node));
      });
      // Not limited to the views read: filters may hang on a view, a link or an object, and
      // Filters picks the fitting ones later.
      q->SetText(QStringLiteral("select FLTR_ID, TBL_ID, DEP_ID, OBJ_ID\nfrom FLTR F\nwhere F.FLTR_ALWAYS = 1") +
                 (DevMode ? QStringLiteral("\nand F.FLTR_DEV <> 1") : QString()));
      q->ForEachRow([&] {
        FFilters.push_back({VarToIntChecked(q->Field(0)), q->Field(1), q->Field(2), q->Field(3)});
      });
    }
  }
  // Done last, so that a failed read, after which no destructor runs, leaves the previous instance
  // current.
  CurrentReadAhead() = this;
}

TTblReadAhead::~TTblReadAhead() { CurrentReadAhead() = FPrevious; }

// True also for a link that turned out to have no view; Table then returns null.
bool TTblReadAhead::Covers(const TObjLink* ALink, int AUserId) const {
  return ALink && AUserId == FUserId && FLinks.contains(ALink->Id());
}

const TSObj* TTblReadAhead::Table(const TObjLink* ALink) const {
  auto it = FTables.find(ALink->Id());
  return it == FTables.end() ? nullptr : it->second.get();
}

bool TTblReadAhead::TakeTree(int ATblId, std::vector<std::unique_ptr<TTblTree>>& ANodes) {
  if (!FTblIds.contains(ATblId)) return false;
  // The nodes are moved out, so a second call must return false. A view without nodes still gives
  // true, with an empty list.
  FTblIds.remove(ATblId);
  auto it = FTrees.find(ATblId);
  ANodes.clear();
  if (it != FTrees.end()) {
    ANodes = std::move(it->second);
    FTrees.erase(it);
  }
  return true;
}

// Looks in FTables and not in FTblIds, because TakeTree removes ids from the latter while filters
// and layouts must still be found.
bool TTblReadAhead::HasTable(int ATblId) const {
  for (const auto& [link, row] : FTables)
    if (VarToIntChecked(row->FldByField(QStringLiteral("TBL_ID"))->Value) == ATblId) return true;
  return false;
}

bool TTblReadAhead::Filters(int ATblId, int ALinkId, int AObjId, std::vector<int>& AIds) const {
  if (!HasTable(ATblId)) return false;
  AIds.clear();
  const Variant tbl(ATblId), obj(AObjId);
  // One match of the three is enough, and a filter matching several is listed once. A link id of 0
  // stands for no link and isn't compared.
  for (const TFilterRow& f : FFilters)
    if (f.TblId == tbl || (ALinkId && f.LinkId == Variant(ALinkId)) || f.ObjId == obj) AIds.push_back(f.Id);
  return true;
}

// There are three outcomes: false for not read, true with null for no arrangement, true with a
// row. The row belongs to this object and is valid only while it lives.
bool TTblReadAhead::Layout(int AUserId, int ATblId, const TLayoutRow*& ARow) const {
  if (AUserId != FLayoutUserId || !HasTable(ATblId)) return false;
  auto it = FLayouts.find(ATblId);
  ARow = it == FLayouts.end() ? nullptr : &it->second;
  return true;
}
