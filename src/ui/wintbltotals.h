#pragma once

#include <QLabel>
#include <QPointer>
#include <vector>

#include "tbackquery.h"
#include "trowcache.h"
#include "ttotals.h"
#include "variant.h"

class QWidget;
class TWinTbl;

// The line under a grid with the number of rows and the sum of each column
// marked "Суммировать в итогах" over every row the grid's statement
// selects, counted by the engine in the background (TBackQuery) while the
// grid is already in use: never on the interface thread, never again for
// a sort or a column moved, and after a row stored or deleted changed by
// that row's own values where that is exact. Hidden while the view has no
// such column.
class TWinTblTotals {
 public:
  TWinTblTotals(TWinTbl& AWinTbl, QWidget* AParent);
  ~TWinTblTotals();
  TWinTblTotals(const TWinTblTotals&) = delete;
  TWinTblTotals& operator=(const TWinTblTotals&) = delete;

  QLabel* Label() const { return FLabel; }
  // Counts in the background unless the rows selected are those last
  // counted (a sort); ARecount counts in any case.
  void Schedule(bool ARecount = false);
  // Forgets the count running and the figures.
  void Cancel();
  // Counts now, on the interface thread (benchmarks).
  void Update();
  // Whether a count runs in the background now.
  bool Counting() const { return !FTask.Cancelled(); }
  // Whether Figures are counted (or adjusted) for the grid's statement of
  // now: its conditions and columns.
  bool Current() const;

  // Before a row of the grid's cache changes or goes: its values and its
  // currency. AIndex -1: a new row comes.
  void RowChanging(int AIndex, int AId);
  // The same for a row whose change is already stored (its values in the
  // cache are still those before).
  void RowStored(int AIndex);
  // After it: the figures follow by the row's values when that is exact,
  // else they are counted again. AIndex -1: the row went.
  void RowChanged(int AIndex, int AId);

  // The grid columns summed and their sums over every row, as last counted.
  std::vector<int> Columns;
  std::vector<Currency> Sums;
  qint64 Rows = -1;
  TTotals Figures;

 private:
  void Start(const QString& AText, TParamValues AParams);
  void Show();
  void ShowFailure(std::exception_ptr AFailure);
  bool ReadCurrency(int AId, Variant& AKey, QString& AText);

  TWinTbl& FWinTbl;
  QPointer<QLabel> FLabel;
  TBackTask FTask;
  QString FCountedText;  // the statement and values last counted (or running)
  TParamValues FCountedParams;
  bool FHaveOld = false;
  TRow FOld;
  Variant FOldCurr;
  bool FOldCurrKnown = false;
};
