#pragma once

#include <QLabel>
#include <QPointer>
#include <memory>
#include <vector>

#include "variant.h"

class QTimer;
class QWidget;
class TWinTbl;

// The line under a grid with the sum of each fixed-point column over every
// row the grid's statement selects, counted by the engine in one aggregate
// statement over the same joins and conditions. It runs once the event loop
// has shown the first screen, so it never delays it, and again after every
// change the window makes. Hidden while the view has no such column.
class TWinTblTotals {
 public:
  TWinTblTotals(TWinTbl& AWinTbl, QWidget* AParent);
  ~TWinTblTotals();
  TWinTblTotals(const TWinTblTotals&) = delete;
  TWinTblTotals& operator=(const TWinTblTotals&) = delete;

  QLabel* Label() const { return FLabel; }
  // Counts again as soon as the event loop is free.
  void Schedule();
  // Forgets a count not yet run.
  void Cancel();
  // Counts now (nothing while the grid is closed).
  void Update();

  // The grid columns summed and their sums, as last counted.
  std::vector<int> Columns;
  std::vector<Currency> Sums;
  qint64 Rows = -1;

 private:
  TWinTbl& FWinTbl;
  QPointer<QLabel> FLabel;
  std::unique_ptr<QTimer> FTimer;
};
