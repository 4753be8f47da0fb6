#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "trowcache.h"
#include "variant.h"

class TFilter;
class TFilterList;
class TFld;
class TIBSQL;
class TObj;
class TSQL;
class TTbl;

// The statement a grid shows, apart from any widget: the SELECT of one
// table view under its conditions (the parent record or the group of a
// group tree, the view's stored filters, the search, the order), its
// cursor and the rows fetched from it into the cache. The grid, the totals
// line, export, printing, grouping and charts all ask this one object.
//
// A reopening runs in three steps so that the middle one, which waits for
// the engine, can run on any thread: Fresh() builds and binds the statement
// of the conditions of now (interface thread), Run() executes it and reads
// its first rows (touching nothing else), Adopt() puts it in place.
class TTblQuery {
 public:
  TTblQuery();
  ~TTblQuery();
  TTblQuery(const TTblQuery&) = delete;
  TTblQuery& operator=(const TTblQuery&) = delete;

  // The view's columns and stored filters; the parent condition compares
  // AParentFld (a link of the view, or the object's group link), if any.
  void Prepare(TTbl& ATbl);
  TObj* Obj() const;
  TTbl* Tbl() const { return FTbl; }

  // The selected field shown by each grid column (the view's columns).
  const std::vector<int>& ColumnTags() const { return FColumnTags; }
  int ColumnCount() const { return int(FColumnTags.size()); }
  TFld* ColumnFld(int AColumn) const;
  bool ColumnEditable(int AColumn) const;
  // The view's column (its TBLTREE row) a grid column shows; 0 for none.
  int ColumnTblTreeId(int AColumn) const;

  // --- conditions ---
  // Where the rows hang: none, under the parent record (a link of the
  // view), or in a group of a group tree (a null group: the rows without
  // one; the root group also shows those).
  enum class TParentMode { None, Link, TreeGroup };
  void SetParentMode(TParentMode AMode) { FParentMode = AMode; }
  TParentMode ParentMode() const { return FParentMode; }
  void SetTreeGroup(const Variant& AGrpId, bool AIsRoot);
  // The field compared by the parent condition.
  void SetParentFld(TFld* AFld);
  Variant ParentId() const;
  void SetParentId(const Variant& AValue);
  // Rows whose shown texts contain this (in every group of a tree).
  const QString& SearchText() const { return FSearchText; }
  void SetSearchText(const QString& AText) { FSearchText = AText; }
  // The grid column the rows are sorted by (-1: the view's own order).
  int SortColumn() const { return FSortColumn; }
  bool SortDesc() const { return FSortDesc; }
  void SetSort(int AColumn, bool ADesc);

  // The conditions of now, put on the builder afresh; the text of the
  // SELECT made of them.
  void ApplyConditions();
  QString SelectText();
  // Gives AQuery the text (a statement prepared with the same one stays
  // prepared) and the values of the builder's parameters.
  void Bind(TIBSQL& AQuery, const QString& AText);

  // --- the cursor ---
  // Runs the SELECT of the conditions of now; the rows come by Stage.
  void Open();
  // Whether the window shows the rows of the statement: from Open to
  // Close, also after the cursor ended with every row read.
  bool Shown() const { return FShown; }
  bool CanFetch() const;
  // Reads up to AMax further rows into the cache, staged (not yet
  // published); returns how many are staged. A failure keeps what came.
  int Stage(int AMax);
  void Close();

  // A statement run again while the rows shown stay.
  struct TFresh {
    std::unique_ptr<TIBSQL> Query;
    TRowCache Batch;
  };
  TFresh Fresh();
  // Executes it and reads up to AWant rows: the engine's part, safe on a
  // worker thread.
  static void Run(TFresh& AFresh, int AWant);
  // Puts it in place of the cursor and the rows; the cursor replaced is
  // kept prepared for a statement of the same text.
  void Adopt(TFresh& AFresh);
  // Drops a statement not taken (cancelled, failed).
  void Drop(TFresh& AFresh);

  std::unique_ptr<TIBSQL> IBSQLSelect;
  // The rows fetched: one value per column of the SELECT, in the order of
  // the SQL builder's selected fields; column 0 is the record's key.
  TRowCache Rows;
  std::unique_ptr<TSQL> SelectSQL;
  std::unique_ptr<TFilterList> FilterList;
  // The condition of the parent record or group: one node on the parent
  // field.
  std::unique_ptr<TFilter> ParentFilter;

 private:
  TTbl* FTbl = nullptr;
  std::unique_ptr<TFilter> FRootGrpFilter;
  TParentMode FParentMode = TParentMode::None;
  Variant FGrpId;
  bool FGrpRoot = false;
  QString FSearchText;
  int FSortColumn = -1;
  bool FSortDesc = false;
  bool FShown = false;
  std::vector<int> FColumnTags;
  // The statements of the last sorts and searches, still prepared (their
  // cursors closed): a text made again runs one of them instead of
  // preparing it anew.
  std::vector<std::unique_ptr<TIBSQL>> FPrepared;
  std::unique_ptr<TIBSQL> TakePrepared(const QString& AText);
  void KeepPrepared(std::unique_ptr<TIBSQL> AQuery);
  void FreePrepared();
};
