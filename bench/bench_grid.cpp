// The table window on a large table, against the bare client library in
// the same run: the first screen of rows against the library's first 50
// rows, the fetch of everything (Ctrl+End) against the library reading
// every row into memory, and the cache's memory per row against the raw
// size of the row's values.
//   bench_grid DATABASE [OBJECT]   (default object DEALPROD)
// Make the database with
//   build/db/tervalon-initdb /tmp/big.fdb --demo --scale 350
// (DEALPROD then holds about 3000 x 350 rows; the creator takes minutes).
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <vector>

#include "benchgrid.h"
#include "errors.h"
#include "ibsql.h"
#include "tdb.h"
#include "tobj.h"
#include "tsql.h"
#include "wintbl.h"
#include "wintblmodel.h"

namespace {

// The heap in use, blocks the allocator mapped on their own included.
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

size_t RawSize(const Variant& AValue) {
  switch (AValue.VType()) {
    case Variant::Type::Null: return 0;
    case Variant::Type::Bool: return 1;
    case Variant::Type::Date: return 4;
    case Variant::Type::String: return size_t(AValue.AsString().toUtf8().size());
    default: return 8;
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTextStream out(stdout);
  if (argc < 2 || !QFileInfo::exists(QString::fromLocal8Bit(argv[1]))) {
    out << "usage: bench_grid DATABASE [OBJECT]\n"
           "make DATABASE with: build/db/tervalon-initdb /tmp/big.fdb --demo --scale 350\n"
           "(DEALPROD holds about 3000 rows per unit of scale)\n";
    return 2;
  }
  const QString table = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("DEALPROD");
  TDB db;
  OpenBenchDb(db, QString::fromLocal8Bit(argv[1]));
  TObj* obj = db.ObjList->GetObjByTable(table);
  if (!obj) {
    out << "no object " << table << "\n";
    return 2;
  }

  QWidget form;
  form.resize(900, 700);
  TWinTbl w(&form, &form);
  w.InitByUser(obj, nullptr, db.CurrentUserId, true);
  form.show();
  app.processEvents();
  const int screen = w.Grid()->ScreenRows();

  // The grid's own statement text, for the library to run the same.
  w.Open();
  const QString sql = w.IBSQLSelect->Text();
  qint64 rows = 0;
  LibraryRead(db, sql, w, -1, rows);  // warms the page cache
  w.Close();

  qint64 best50 = -1, bestOpen = -1, bestAll = -1, bestEnd = -1;
  size_t heapPerRow = 0;
  double rawPerRow = 0;
  int shown = 0;
  for (int round = 0; round < 3; ++round) {
    qint64 n = 0;
    const qint64 lib50 = LibraryRead(db, sql, w, 50, n);
    QElapsedTimer t;
    t.start();
    w.Open();
    // Until the grid has filled its screen (the view asks for more rows
    // from the event loop).
    while (w.CanFetch() && w.Count() < screen) app.processEvents();
    const qint64 open = t.nsecsElapsed();
    shown = w.Count();
    w.Close();

    const qint64 libAll = LibraryRead(db, sql, w, -1, n);

    w.Open();
    app.processEvents();
    const size_t heapBefore = HeapInUse();
    const int before = w.Count();
    t.start();
    w.GotoEnd();
    app.processEvents();
    const qint64 end = t.nsecsElapsed();
    const size_t heapAfter = HeapInUse();
    const int fetched = w.Count() - before;
    heapPerRow = fetched > 0 ? (heapAfter - heapBefore) / size_t(fetched) : 0;
    size_t raw = 0;
    for (const TRow& r : w.Rows)
      for (const Variant& v : r) raw += RawSize(v);
    rawPerRow = w.Count() > 0 ? double(raw) / w.Count() : 0;
    w.Close();

    best50 = best50 < 0 ? lib50 : std::min(best50, lib50);
    bestOpen = bestOpen < 0 ? open : std::min(bestOpen, open);
    bestAll = bestAll < 0 ? libAll : std::min(bestAll, libAll);
    bestEnd = bestEnd < 0 ? end : std::min(bestEnd, end);
  }
  out << "object " << table << ", rows " << rows << ", columns " << w.SelectSQL->SelFldList.Count()
      << ", first screen " << shown << " rows\n";
  out << "library, first 50 rows:        " << best50 / 1e6 << " ms (baseline)\n";
  out << "grid, Open to the first screen: " << bestOpen / 1e6 << " ms\n";
  out << "ratio first screen / library 50 rows: " << double(bestOpen) / double(best50) << " (target <= 2)\n";
  out << "library, all rows into memory: " << bestAll / 1e6 << " ms (baseline)\n";
  out << "grid, GotoEnd:                 " << bestEnd / 1e6 << " ms\n";
  out << "ratio GotoEnd / library all rows: " << double(bestEnd) / double(bestAll) << " (target <= 1.0)\n";
  out << "cache memory per row: " << heapPerRow << " bytes; raw values per row: " << rawPerRow << " bytes; ratio "
      << (rawPerRow > 0 ? double(heapPerRow) / rawPerRow : 0) << " (target <= 2)\n";
  db.Deinit();
  db.Disconnect();
  DB = nullptr;
  return 0;
}
