// Sorting and searching in the table window on a large table, against the
// bare client library in the same run: the first screen after a click on a
// column's caption, and after a search, each against the library's time to
// the first 50 rows of the same statement.
//   bench_sortsearch DATABASE [COLUMN [TEXT]]
// COLUMN is the grid column sorted by (0, DEALPROD's deal number, by
// default), TEXT the text searched for ("Кабель" by default; "-" measures
// the sort alone). Make the
// database with
//   build/db/tervalon-initdb /tmp/big.fdb --demo --scale 350
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTextStream>

#include "benchgrid.h"
#include "ibsql.h"
#include "tdb.h"
#include "tobj.h"
#include "tsql.h"
#include "wintbl.h"
#include "wintblmodel.h"

namespace {

// The library alone: the first 50 rows of ASQL.
qint64 Library50(TDB& ADB, const QString& ASQL, const TWinTbl& AWinTbl, const QString& ASearch = QString()) {
  qint64 rows = 0;
  return LibraryRead(ADB, ASQL, AWinTbl, 50, rows, &ASearch);
}

// Runs AAction on an open grid and waits until its first screen is full.
qint64 ToFirstScreen(QApplication& AApp, TWinTbl& AWinTbl, const std::function<void()>& AAction) {
  const int screen = AWinTbl.Grid()->ScreenRows();
  // What the window still had to do (the totals line of the last change)
  // is done before the clock starts.
  AApp.processEvents();
  QElapsedTimer t;
  t.start();
  AAction();
  while (AWinTbl.CanFetch() && AWinTbl.Count() < screen) AApp.processEvents();
  return t.nsecsElapsed();
}

struct TBest {
  qint64 Value = -1;
  void Take(qint64 A) { Value = Value < 0 ? A : std::min(Value, A); }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTextStream out(stdout);
  if (argc < 2 || !QFileInfo::exists(QString::fromLocal8Bit(argv[1]))) {
    out << "usage: bench_sortsearch DATABASE [COLUMN [TEXT]]\n"
           "make DATABASE with: build/db/tervalon-initdb /tmp/big.fdb --demo --scale 350\n";
    return 2;
  }
  const int column = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
  const QString text = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("Кабель");
  TDB db;
  OpenBenchDb(db, QString::fromLocal8Bit(argv[1]));
  TObj* obj = db.ObjList->GetObjByTable(QStringLiteral("DEALPROD"));

  QWidget form;
  form.resize(900, 700);
  TWinTbl w(&form, &form);
  w.InitByUser(obj, nullptr, db.CurrentUserId, true);
  form.show();
  app.processEvents();
  w.Open();
  while (w.CanFetch() && w.Count() < w.Grid()->ScreenRows()) app.processEvents();

  TBest libSort, gridSort, libSearch, gridSearch;
  QString sortSQL, searchSQL;
  // Each statement is read once by the library before the grid runs it, so
  // both find the same pages in the engine's cache; the library's figure is
  // the better of its runs before and after the grid's.
  for (int round = 0; round < 3; ++round) {
    // A click on the caption: ascending.
    w.SortByColumn(column);
    sortSQL = w.IBSQLSelect->Text();
    w.SortByColumn(column);
    w.SortByColumn(column);  // back to the view's own order
    libSort.Take(Library50(db, sortSQL, w));
    gridSort.Take(ToFirstScreen(app, w, [&] { w.SortByColumn(column); }));
    libSort.Take(Library50(db, sortSQL, w));
    w.SortByColumn(column);
    w.SortByColumn(column);

    if (text == QStringLiteral("-")) continue;
    w.SearchEdit()->setText(text);
    w.ApplySearch();
    searchSQL = w.IBSQLSelect->Text();
    w.SearchEdit()->clear();
    w.ApplySearch();
    libSearch.Take(Library50(db, searchSQL, w, text));
    gridSearch.Take(ToFirstScreen(app, w, [&] {
      w.SearchEdit()->setText(text);
      w.ApplySearch();
    }));
    libSearch.Take(Library50(db, searchSQL, w, text));
    w.SearchEdit()->clear();
    w.ApplySearch();
  }
  out << "DEALPROD, column " << column << " (" << w.Model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()
      << "), search \"" << text << "\"\n";
  out << "library, first 50 rows of the sorted statement:  " << libSort.Value / 1e6 << " ms (baseline)\n";
  out << "grid, caption click to the first screen:         " << gridSort.Value / 1e6 << " ms\n";
  out << "ratio sort / library: " << double(gridSort.Value) / double(libSort.Value) << " (target <= 2)\n";
  if (text == QStringLiteral("-")) {
    w.Close();
    db.Deinit();
    db.Disconnect();
    DB = nullptr;
    return 0;
  }
  out << "library, first 50 rows of the search statement:  " << libSearch.Value / 1e6 << " ms (baseline)\n";
  out << "grid, search to the first screen:                " << gridSearch.Value / 1e6 << " ms\n";
  out << "ratio search / library: " << double(gridSearch.Value) / double(libSearch.Value) << " (target <= 2)\n";
  w.Close();
  db.Deinit();
  db.Disconnect();
  DB = nullptr;
  return 0;
}
