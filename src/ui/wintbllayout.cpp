#include "wintbllayout.h"

#include "statementwait.h"

#include <QHeaderView>
#include <QScopeGuard>
#include <algorithm>

#include "errors.h"
#include "guardslot.h"
#include "ibdatabase.h"
#include "tbllayout.h"
#include "tdb.h"
#include "ttbl.h"
#include "ttblquery.h"
#include "wintbl.h"
#include "wintblmodel.h"
#include "wintblgroup.h"

TWinTblLayout::TWinTblLayout(TWinTbl& AWinTbl) : FWinTbl(AWinTbl) {
  QHeaderView* h = AWinTbl.Grid()->horizontalHeader();
  FTimer = new QTimer(AWinTbl.Grid());
  FTimer->setSingleShot(true);
  FTimer->setInterval(1000);
  QObject::connect(FTimer, &QTimer::timeout, FTimer, GuardSlot([this] {
                     // The connection is busy with a statement under way (a
                     // sort or search clicked meanwhile): storing would hold
                     // the interface until it ends.
                     if (TStatementWait::Running()) return FTimer->start();
                     Store();
                   }));
  QObject::connect(h, &QHeaderView::sectionResized, FTimer, [this] { Schedule(); });
  QObject::connect(h, &QHeaderView::sectionMoved, FTimer, [this] { Schedule(); });
}

TWinTblLayout::~TWinTblLayout() {
  // (When the connection is gone already, there is nothing to keep it in.)
  if (!FTimer || !FTimer->isActive() || !DB || !DB->IBDB()->Connected()) return;
  // The window is going away: a failure is no reason to keep it, and
  // nobody could answer a dialog.
  try {
    Store();
  } catch (...) {
    DebMsg(QStringLiteral("Раскладка таблицы не сохранена: ") + ExceptionText(std::current_exception()));
  }
}

void TWinTblLayout::Restore() {
  TWinTblGrid* vt = FWinTbl.Grid();
  TTblQuery& q = FWinTbl.Query();
  if (!vt || !FWinTbl.Tbl || q.ColumnCount() == 0) return;
  TTblLayout layout;
  if (!layout.Load(DB->CurrentUserId, FWinTbl.Tbl->Id())) return;
  Restoring = true;
  auto back = qScopeGuard([this] { Restoring = false; });
  QHeaderView* h = vt->horizontalHeader();
  int place = 0;
  for (const TTblLayoutCol& c : layout.Cols) {
    // Columns the view no longer has are passed over; new ones stay last.
    for (int column = 0; column < q.ColumnCount(); ++column) {
      if (q.ColumnTblTreeId(column) != c.TblTreeId) continue;
      h->moveSection(h->visualIndex(column), place++);
      h->resizeSection(column, std::clamp(c.Width, 16, 2000));
      break;
    }
  }
  q.SetSort(-1, false);
  for (int column = 0; layout.SortTblTreeId > 0 && column < q.ColumnCount(); ++column)
    if (q.ColumnTblTreeId(column) == layout.SortTblTreeId) q.SetSort(column, layout.SortDesc);
  FWinTbl.ShowSortIndicator();
  if (FWinTbl.FGroup) FWinTbl.FGroup->RestoreFrom(layout);
}

void TWinTblLayout::Schedule() {
  if (!Restoring && FTimer && FWinTbl.Query().ColumnCount() > 0) FTimer->start();
}

void TWinTblLayout::Store() {
  if (FTimer) FTimer->stop();
  TWinTblGrid* vt = FWinTbl.Grid();
  TTblQuery& q = FWinTbl.Query();
  if (!vt || !FWinTbl.Tbl || q.ColumnCount() == 0) return;
  TTblLayout layout;
  QHeaderView* h = vt->horizontalHeader();
  for (int place = 0; place < h->count(); ++place) {
    const int column = h->logicalIndex(place);
    if (const int id = q.ColumnTblTreeId(column); id > 0) layout.Cols.push_back({id, h->sectionSize(column)});
  }
  layout.SortTblTreeId = q.ColumnTblTreeId(q.SortColumn());
  layout.SortDesc = q.SortDesc() && layout.SortTblTreeId > 0;
  if (FWinTbl.FGroup) FWinTbl.FGroup->StoreTo(layout);
  layout.Store(DB->CurrentUserId, FWinTbl.Tbl->Id());
}
