#pragma once

#include <QPersistentModelIndex>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "trowcache.h"
#include "ttblquery.h"
#include "variant.h"
#include "wintblmodel.h"

class QWidget;
class TFilter;
class TFilterList;
class TFld;
class TIBSQL;
class TObj;
class TObjLink;
class TSQL;
class TTbl;
class TWinCard;
class QTimer;
class TWinTbl;
class TWinTblGrid;
class TWinTblModel;
class TWinToolBar;
class TWinTreeGrp;
class TWinTblTotals;
class TWinTblLayout;
class TWinTblSearch;
class TWinTblGroup;

using TTblEvent = std::function<void(TWinTbl* ASender)>;
using TNotifyEvent = std::function<void()>;

// Puts a window's panel into its parent so that it fills it: the next pane
// of a splitter, else the next item of the parent's layout (a vertical one
// is made when there is none).
void PlaceInParent(QWidget* AParent, QWidget* APanel);

// The rows of one object in a grid, as one table view describes them: the
// statement of a TTblQuery (the SELECT under the view's always-applied
// filters, one parent condition, the search and the order), fetched lazily
// into its cache Rows. The window keeps the grid, its actions and drag and
// drop. The base of every list of the program; subclasses change it
// through the virtual operations.
class TWinTbl {
  // The statement and its rows; first, for the names below refer to it.
  std::unique_ptr<TTblQuery> FQuery = std::make_unique<TTblQuery>();

 public:
  TWinTbl(QWidget* AOwner, QWidget* AParent);
  virtual ~TWinTbl();
  TWinTbl(const TWinTbl&) = delete;
  TWinTbl& operator=(const TWinTbl&) = delete;

  // Virtual operations, in this order.
  virtual void DeleteRec();
  virtual void ChangeFocus();
  virtual void PrepareSQL();
  virtual bool ConfirmDelete();
  virtual TWinCard* CreateWinCard(bool ANew);
  virtual void AfterDelete();
  virtual void WriteParentId(const Variant& Value);

  void InitById(int AId);
  void InitBySId(TObj* AObj, TObjLink* AObjLink, const QString& ATblSId);
  bool InitByUser(TObj* AObj, TObjLink* AObjLink, int AUserId, bool ARaise);

  void Open();
  void Close();
  // The rows read again; the rows shown stay until the new ones come (the
  // statement can be cancelled: then they stay and the answer is false).
  bool Reopen();
  void GotoEnd();
  Variant FocusedRecId() const;
  void SetFocusRecId(int AId);
  // A click on a column's caption: sorted by it, then descending, then back
  // to the view's own order; the same record stays focused.
  void SortByColumn(int AColumn);
  int SortColumn() const { return FQuery->SortColumn(); }
  // The quick search line above the grid: rows whose shown texts contain
  // what was typed (Ctrl+F focuses it, Esc clears it).
  QLineEdit* SearchEdit() const;
  // Applies what the search line holds now, without waiting for the pause.
  void ApplySearch();
  // Letters typed in the grid go on in the search line (the chooser);
  // otherwise they jump to the first line that starts with them.
  void SetTypingSearches(bool AValue);
  bool SortDescending() const { return FQuery->SortDesc(); }
  int Count() const { return int(Rows.size()); }
  void SetFocus();
  void EnableAddBtn();

  Variant GetFirstChecked();
  Variant GetNextChecked();
  bool IsChecked(int AIndex) const;
  void SetChecked(int AIndex, bool AValue);
  bool EditableColumn(TFld* AFld, bool AEditable);
  Variant GetDataByIndexFld(int AIndex, TFld* AFld) const;
  void SetDataByIndexFld(int AIndex, TFld* AFld, const Variant& AValue);

  // The card's change callback: a stored new record is inserted at the
  // focused line, a changed one re-read in place.
  void CardChange(int AId, bool ANew);
  // The card's delete callback: the row of the record AId, which the card
  // stored and then deleted, goes.
  void CardDelete(int AId);

  void AddClick();
  void EditClick();
  // Opens the card of the record AId; answers whether the data changed.
  bool EditRecId(int AId);
  // The grouped view (grouping with subtotals).
  TWinTblGroup* Group() const { return FGroup.get(); }
  void DeleteClick();

  Variant ParentId() const;
  void SetParentId(const Variant& AValue) { WriteParentId(AValue); }
  TNotifyEvent OnDblClick() const { return FOnDblClick; }
  void SetOnDblClick(TNotifyEvent AValue);
  bool CheckSupport() const { return FCheckSupport; }
  void SetCheckSupport(bool AValue);
  TWinTreeGrp* WinTreeGrp() const { return FWinTreeGrp; }
  void SetWinTreeGrp(TWinTreeGrp* AValue);

  // A row was dropped on the group AGrpId of the attached group tree.
  void GrpDragDrop(int AGrpId);

  QWidget* Panel() const { return FPanel; }
  TWinTblGrid* Grid() const { return vt; }
  TWinTblModel* Model() const { return FModel; }
  // Whether the grid's SELECT is open, and whether it has rows left.
  bool SelectOpen() const;
  bool CanFetch() const;
  // Fetches up to AMax further rows into the cache and the grid; returns
  // how many came.
  int FetchRows(int AMax);
  bool FetchRow() { return FetchRows(1) == 1; }
  // The selected-field index shown by each grid column.
  const std::vector<int>& ColumnTags() const { return FQuery->ColumnTags(); }
  // The statement the grid shows.
  TTblQuery& Query() const { return *FQuery; }
  bool ColumnEditable(int AColumn) const;
  // The condition of the parent record or group (a filter of the builder).
  const TFilter* ParentFilterOf() const { return FQuery->ParentFilter.get(); }
  TFld* ColumnFld(int AColumn) const;
  // Text of a cell as the grid shows it.
  // The text a cell shows (sums with their decimals and digit groups) and
  // the text it is edited as.
  QString CellText(int ARow, int AColumn) const;
  QString CellEditText(int ARow, int AColumn) const;
  // Numbers are aligned to the right.
  bool ColumnNumeric(int AColumn) const;
  // The view's column (its TBLTREE row) a grid column shows; 0 for none.
  int ColumnTblTreeId(int AColumn) const;
  // A text typed into an editable cell: converted by the field's type and
  // stored in the cache; a text the type cannot take raises and changes
  // nothing. Windows may check the value further.
  virtual void SetCellText(int ARow, int AColumn, const QString& AText);
  // The line with the row index AIndex becomes focused and selected.
  void FocusLine(int AIndex);

  // The query's cursor.
  std::unique_ptr<TIBSQL>& IBSQLSelect = FQuery->IBSQLSelect;
  std::unique_ptr<TIBSQL> IBSQLRefresh;
  std::unique_ptr<TIBSQL> IBSQLDelete;
  // The rows fetched: one value per column of the SELECT, in the order of
  // the SQL builder's selected fields; column 0 is the record's key.
  TRowCache& Rows = FQuery->Rows;

  std::unique_ptr<TTbl> Tbl;
  TTblEvent OnChangeData;
  TNotifyEvent OnAddClick;
  TNotifyEvent OnChangeFocus;
  std::unique_ptr<TWinToolBar> WinToolBar;
  std::unique_ptr<TSQL>& SelectSQL = FQuery->SelectSQL;
  std::unique_ptr<TFilterList>& FilterList = FQuery->FilterList;
  // The line of sums under the grid.
  std::unique_ptr<TWinTblTotals> Totals;

 protected:
  // Opens the card that adds (ANew) or edits a row and returns whether it
  // closed with OK. A new row gets its defaults from ADefLink and
  // AParentId; an existing row is the record AId.
  virtual bool ExecCard(bool ANew, TObjLink* ADefLink, const Variant& AParentId, int AId);
  void UpdateButtons();
  void CreateColumns();
  // The record AId read again into the row AIndex; ReadRow reads it alone.
  void RefreshRow(int AIndex, int AId);
  TRow ReadRow(int AId);
  void RemoveFocusedRow();
  int FocusedIndex() const;
  // The parent, group, stored filters, search and order of now, added to
  // the builder.
  void AddSelectConditions();
  // Runs the SELECT again under the conditions of now while the rows shown
  // stay, and puts the first screen of the new one in their place. The
  // statement can be cancelled (TStatementWait): then nothing changes and
  // the answer is false.
  bool ReopenInPlace(bool ARecount = false);
  // ReopenInPlace; when it is cancelled or fails, ARestore puts the
  // conditions back as they were.
  void ReopenOrRestore(const std::function<void()>& ARestore);
  void ShowSortIndicator();
  // The user's own arrangement of the view (column order and widths, the
  // sort), kept in the database.
  void RestoreLayout();
  void ScheduleLayoutStore();
  void StoreLayout();
  TObj* Obj() const;

  QWidget* Owner;
  std::unique_ptr<TFilter>& ParentFilter = FQuery->ParentFilter;
  QPointer<TWinTblGrid> vt;

 private:
  friend class TWinTblModel;
  friend class TWinTblLayout;
  friend class TWinTblGroup;
  bool KeyDown(int AKey, Qt::KeyboardModifiers AModifiers);
  // Enter on a line does what a double click does (the card, as F2); false
  // where Enter is the grid's own or the form's.
  bool EnterKey(Qt::KeyboardModifiers AModifiers);
  void GridSelectionChange();
  void DblClick();
  bool ButtonEnabled(int ABtnType) const;

  QPointer<QWidget> FPanel;
  TWinTblModel* FModel = nullptr;
  bool Deleting = false;
  bool FFetching = false;
  bool FocusedRow = false;
  QPersistentModelIndex LastFindChecked;
  bool FFoundFirstChecked = false;
  std::unique_ptr<TSQL> RefreshSQL;
  std::unique_ptr<TSQL> DeleteSQL;
  std::unique_ptr<TFilter> PKFilter;
  TWinTreeGrp* FWinTreeGrp = nullptr;
  TNotifyEvent FOnDblClick;
  bool FDblClickEdits = true;  // the double click is the window's own EditClick
  std::unique_ptr<TWinTblSearch> FSearch;
  std::unique_ptr<TWinTblLayout> FLayout;
  std::unique_ptr<TWinTblGroup> FGroup;
  bool FCheckSupport = false;
  std::vector<char> FChecked;  // one flag per row of Rows
};
