// Sorting and searching in the table window on a large table, against the
// bare client library in the same run: the first screen after a click on a
// column's caption (the first click, ascending, and the third, back to the
// view's own order after the descending one), and after a search, each
// against the library's time to the first 50 rows of the same statement.
//   bench_sortsearch DATABASE [COLUMN [TEXT]] [--one-round]
// COLUMN is the grid column sorted by (0, DEALPROD's deal number, by
// default), TEXT the text searched for ("Кабель" by default; "-" measures
// the sort alone). Every figure is the best of three rounds; --one-round
// measures one, without the search (a sorted click on a million rows sorts
// them all, so a round takes a minute). The window starts in the view's own
// order whatever order the user's layout keeps, and leaves it kept so. Make
// the database with
//   build/db/tervalon-initdb /tmp/big.fdb --demo --scale 350
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTextStream>
#include <memory>

#include "benchgrid.h"
#include "ibsql.h"
#include "tdb.h"
#include "tobj.h"
#include "tsql.h"
#include "wintbl.h"
#include "wintblmodel.h"

namespace {

// The library alone: the first 50 rows of ASQL. A cursor the grid replaced
// is freed first, as the grid's own statement finds it freed.
qint64 Library50(TDB& ADB, const QString& ASQL, const TWinTbl& AWinTbl, const QString& ASearch = QString()) {
  ADB.IBDB()->WaitReleases();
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

// Back to the view's own order on a closed window (no statement runs).
void ToOwnOrder(TWinTbl& AWinTbl) {
  while (AWinTbl.SortColumn() >= 0) AWinTbl.SortByColumn(AWinTbl.SortColumn());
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
  QStringList args;
  bool oneRound = false;
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (a == QStringLiteral("--one-round"))
      oneRound = true;
    else
      args << a;
  }
  if (args.isEmpty() || !QFileInfo::exists(args.at(0))) {
    out << "usage: bench_sortsearch DATABASE [COLUMN [TEXT]] [--one-round]\n"
           "make DATABASE with: build/db/tervalon-initdb /tmp/big.fdb --demo --scale 350\n";
    return 2;
  }
  const int column = args.size() > 1 ? args.at(1).toInt() : 0;
  const QString text = oneRound ? QStringLiteral("-") : args.size() > 2 ? args.at(2) : QStringLiteral("Кабель");
  TDB db;
  OpenBenchDb(db, args.at(0));
  TObj* obj = db.ObjList->GetObjByTable(QStringLiteral("DEALPROD"));

  QWidget form;
  form.resize(900, 700);
  auto window = std::make_unique<TWinTbl>(&form, &form);
  TWinTbl& w = *window;
  w.InitByUser(obj, nullptr, db.CurrentUserId, true);
  ToOwnOrder(w);
  form.show();
  app.processEvents();
  w.Open();
  while (w.CanFetch() && w.Count() < w.Grid()->ScreenRows()) app.processEvents();

  TBest libSort, gridSort, libOwn, gridOwn, libSearch, gridSearch;
  const QString ownSQL = w.IBSQLSelect->Text();
  // The statement of the ascending click, made by the grid once.
  w.SortByColumn(column);
  const QString sortSQL = w.IBSQLSelect->Text();
  w.SortByColumn(column);
  w.SortByColumn(column);
  QString searchSQL;
  // Each statement is read once by the library before the grid runs it, so
  // both find the same pages in the engine's cache; the library's figure is
  // the better of its runs before and after the grid's.
  for (int round = 0; round < (oneRound ? 1 : 3); ++round) {
    // A click on the caption: ascending.
    libSort.Take(Library50(db, sortSQL, w));
    gridSort.Take(ToFirstScreen(app, w, [&] { w.SortByColumn(column); }));
    libSort.Take(Library50(db, sortSQL, w));
    w.SortByColumn(column);
    // The third click, back to the view's own order: the grid replaces the
    // cursor of the descending sort.
    libOwn.Take(Library50(db, ownSQL, w));
    gridOwn.Take(ToFirstScreen(app, w, [&] { w.SortByColumn(column); }));
    libOwn.Take(Library50(db, ownSQL, w));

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
  out << "library, first 50 rows in the view's own order:  " << libOwn.Value / 1e6 << " ms (baseline)\n";
  out << "grid, third click (own order) to the first screen: " << gridOwn.Value / 1e6 << " ms\n";
  out << "ratio own order / library: " << double(gridOwn.Value) / double(libOwn.Value) << " (target <= 2)\n";
  auto end = [&] {
    w.Close();
    ToOwnOrder(w);
    window.reset();  // keeps the layout, in the view's own order
    db.Deinit();
    db.Disconnect();
    DB = nullptr;
    return 0;
  };
  if (text == QStringLiteral("-")) return end();
  out << "library, first 50 rows of the search statement:  " << libSearch.Value / 1e6 << " ms (baseline)\n";
  out << "grid, search to the first screen:                " << gridSearch.Value / 1e6 << " ms\n";
  out << "ratio search / library: " << double(gridSearch.Value) / double(libSearch.Value) << " (target <= 2)\n";
  return end();
}
