#pragma once

#include <QPointer>
#include <QTimer>

class TWinTbl;

// The user's own arrangement of a table window (column order and widths,
// the sort, the grouping), kept in the database: put on the grid after its
// columns are made, and kept a moment after the user changes it.
class TWinTblLayout {
 public:
  explicit TWinTblLayout(TWinTbl& AWinTbl);
  // Stores a change of the last moment (the window is going).
  ~TWinTblLayout();
  void Restore();
  void Schedule();
  void Store();
  // While set (columns made, a layout put on), changes are not kept.
  bool Restoring = false;

 private:
  TWinTbl& FWinTbl;
  QPointer<QTimer> FTimer;
};
