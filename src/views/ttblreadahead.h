#pragma once

#include <QList>
#include <QSet>
#include <memory>
#include <unordered_map>
#include <vector>

#include "sobj.h"

class TObjLink;
class TTblTree;

// The table views of several links read at once: while one is alive, the
// views of those links loaded by user (TTbl::LoadByUser), their column
// trees, their always-on filters and the signed-in user's arrangements of
// them (TTblLayout::Load) come from the rows it read with four statements
// instead of five statements a view. A detail book keeps one while it
// builds its tabs. Everything else reads as without it.
class TTblReadAhead {
 public:
  TTblReadAhead(const QList<TObjLink*>& ALinks, int AUserId);
  ~TTblReadAhead();
  TTblReadAhead(const TTblReadAhead&) = delete;
  TTblReadAhead& operator=(const TTblReadAhead&) = delete;

  // The one alive, or none.
  static TTblReadAhead* Current();

  // Whether the view of the link for the user was read ahead.
  bool Covers(const TObjLink* ALink, int AUserId) const;
  // The view's row of the link: the user's choice, else the default; none
  // when there is neither.
  const TSObj* Table(const TObjLink* ALink) const;
  // Takes the column tree rows of a view read ahead, in TBLTREE_LFT order;
  // false when they were not read (or were taken before).
  bool TakeTree(int ATblId, std::vector<std::unique_ptr<TTblTree>>& ANodes);
  // The always-on filters (FLTR_ID) of a view read ahead, in the order read;
  // false when the view was not read ahead.
  bool Filters(int ATblId, int ALinkId, int AObjId, std::vector<int>& AIds) const;
  // A row of USRLAYOUT: a user's arrangement of a view.
  struct TLayoutRow {
    Variant Cols, Sort, Desc;
  };
  // The user's arrangement of a view read ahead (none when the user keeps
  // none); false when the view or the user was not read ahead.
  bool Layout(int AUserId, int ATblId, const TLayoutRow*& ARow) const;

 private:
  bool HasTable(int ATblId) const;
  TTblReadAhead* FPrevious;
  int FUserId;
  QSet<int> FLinks;
  std::unordered_map<int, std::unique_ptr<TSObj>> FTables;  // by DEP_ID
  QSet<int> FTblIds;
  std::unordered_map<int, std::vector<std::unique_ptr<TTblTree>>> FTrees;  // by TBL_ID
  struct TFilterRow {
    int Id;
    Variant TblId, LinkId, ObjId;
  };
  std::vector<TFilterRow> FFilters;
  int FLayoutUserId = 0;
  std::unordered_map<int, TLayoutRow> FLayouts;  // by TBL_ID
};
