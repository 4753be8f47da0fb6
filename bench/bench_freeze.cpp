// Whether the interface thread stays free while a table window works on a
// large table: a probe timer ticks every 5 ms and the longest gap between
// two ticks is the longest time the thread was held, for each of opening
// the window, a sort click, a search, a row stored by a card, a row added
// and deleted, and the start of an export (until its progress dialog is
// up), "Обновить" of the sorted grid and the start of printing. Then the
// totals line's statement against the bare count and sums of
// the table's own columns, and against the statement with every join of
// the grid, each the best of three.
//   bench_freeze DATABASE [OBJECT [SORTCOLUMN [SEARCH]]]
// (default DEALPROD, sorted by its first joined text column, searched for
// "Кабель"). Make the database with
//   build/db/tervalon-initdb /tmp/big.fdb --demo --scale 350
// The bench adds one row to the table and deletes it again.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <functional>

#include "benchgrid.h"
#include "errors.h"
#include "ibsql.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tsql.h"
#include "wintbl.h"
#include "wintblexport.h"
#include "wintblmodel.h"
#include "wintblprint.h"
#include "wintbltotals.h"

namespace {

// The longest time between two ticks of a 5 ms timer.
class TProbe {
 public:
  TProbe() {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const qint64 now = FClock.nsecsElapsed();
      FMax = std::max(FMax, now - FLast);
      FLast = now;
    });
  }
  void Start() {
    FClock.start();
    FLast = 0;
    FMax = 0;
    FTimer.start();
  }
  // The longest gap, the time since the last tick included.
  double StopMs() {
    FTimer.stop();
    FMax = std::max(FMax, FClock.nsecsElapsed() - FLast);
    return FMax / 1e6;
  }

 private:
  QTimer FTimer;
  QElapsedTimer FClock;
  qint64 FLast = 0;
  qint64 FMax = 0;
};

// Runs the event loop until ACond holds (or ATimeoutMs passed).
bool WaitUntil(const std::function<bool()>& ACond, int ATimeoutMs = 600000) {
  QElapsedTimer t;
  t.start();
  QEventLoop loop;
  QTimer check;
  check.setInterval(2);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (ACond() || t.elapsed() > ATimeoutMs) loop.quit();
  });
  check.start();
  if (!ACond()) loop.exec();
  return ACond();
}

class TBenchTbl : public TWinTbl {
 public:
  using TWinTbl::TWinTbl;
  bool ConfirmDelete() override { return true; }
};

qint64 TimeStatement(TDB& ADB, const QString& AText, const TSQL* AParams) {
  qint64 best = -1;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer t;
    t.start();
    auto q = ADB.CreateIBSQLS();
    q->SetText(AText);
    if (AParams) AParams->SetParams(*q);
    q->ForEachRow([] {});
    const qint64 ns = t.nsecsElapsed();
    best = best < 0 ? ns : std::min(best, ns);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTextStream out(stdout);
  if (argc < 2 || !QFileInfo::exists(QString::fromLocal8Bit(argv[1]))) {
    out << "usage: bench_freeze DATABASE [OBJECT [SORTCOLUMN [SEARCH]]]\n"
           "make DATABASE with: build/db/tervalon-initdb /tmp/big.fdb --demo --scale 350\n";
    return 2;
  }
  const QString table = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("DEALPROD");
  const QString search = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("Кабель");
  TDB db;
  OpenBenchDb(db, QString::fromLocal8Bit(argv[1]));
  TObj* obj = db.ObjList->GetObjByTable(table);
  if (!obj) {
    out << "no object " << table << "\n";
    return 2;
  }
  QWidget form;
  form.resize(1000, 700);
  TBenchTbl w(&form, &form);
  w.InitByUser(obj, nullptr, db.CurrentUserId, true);
  form.show();
  app.processEvents();
  const int screen = w.Grid()->ScreenRows();
  int sortColumn = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : -1;
  if (sortColumn < 0)
    for (int c = 0; c < int(w.ColumnTags().size()) && sortColumn < 0; ++c)
      if (w.SelectSQL->SelFldList.Items(w.ColumnTags()[size_t(c)])->Join->Index != 0 &&
          w.ColumnFld(c)->FldType() == ftString)
        sortColumn = c;
  if (sortColumn < 0) sortColumn = 1;

  // Warms the page cache.
  w.Open();
  qint64 rows = 0;
  LibraryRead(db, w.IBSQLSelect->Text(), w, -1, rows);
  w.Close();
  WaitUntil([&] { return !w.Totals->Counting(); });
  out << "object " << table << ", rows " << rows << ", sort column " << w.Model()->Captions.value(sortColumn)
      << ", search \"" << search << "\"\n";
  out << "the longest time the interface thread was held (probe every 5 ms; target <= 100 ms):\n";

  TProbe probe;
  QElapsedTimer t;
  auto totalsIn = [&] { return w.Totals->Columns.empty() || w.Totals->Rows >= 0; };

  probe.Start();
  t.start();
  w.Open();
  WaitUntil([&] { return !w.CanFetch() || w.Count() >= screen; });
  const double firstScreen = t.nsecsElapsed() / 1e6;
  WaitUntil(totalsIn);
  const double totalsAt = t.nsecsElapsed() / 1e6;
  out << "  open:               " << probe.StopMs() << " ms (first screen at " << firstScreen << " ms, totals at "
      << totalsAt << " ms: " << w.Totals->Label()->text() << ")\n";

  probe.Start();
  t.start();
  w.SortByColumn(sortColumn);
  WaitUntil(totalsIn);
  out << "  sort click:         " << probe.StopMs() << " ms (" << t.nsecsElapsed() / 1e6 << " ms in all; totals "
      << (w.Totals->Counting() ? "counting" : "kept") << ")\n";
  probe.Start();
  t.start();
  w.Reopen();
  WaitUntil(totalsIn);
  out << "  refresh, sorted:    " << probe.StopMs() << " ms (" << t.nsecsElapsed() / 1e6
      << " ms in all, totals counted again)\n";
  w.SortByColumn(sortColumn);
  w.SortByColumn(sortColumn);  // back to the view's own order
  WaitUntil(totalsIn);

  probe.Start();
  t.start();
  w.SearchEdit()->setText(search);
  w.ApplySearch();
  WaitUntil(totalsIn);
  out << "  search:             " << probe.StopMs() << " ms (totals at " << t.nsecsElapsed() / 1e6
      << " ms: " << w.Totals->Label()->text() << ")\n";
  w.SearchEdit()->clear();
  w.ApplySearch();
  WaitUntil(totalsIn);

  // A row stored by a card: the same values written again.
  w.FocusLine(3);
  const int id = w.FocusedRecId().AsInteger();
  probe.Start();
  t.start();
  w.CardChange(id, false);
  const bool adjusted = !w.Totals->Counting();
  WaitUntil(totalsIn);
  out << "  row stored:         " << probe.StopMs() << " ms (" << (adjusted ? "totals adjusted" : "totals counted again")
      << ", " << t.nsecsElapsed() / 1e6 << " ms)\n";

  // A copy of that row added, then deleted through the window.
  int copy = 0;
  if (table == QStringLiteral("DEALPROD")) try {
    db.StartTransaction();
    auto q = db.CreateIBSQLC();
    q->SetText(QStringLiteral("insert into DEALPROD (DEALPROD_ID, DEAL_ID, PROD_ID, DEALPROD_SHIP, DEALPROD_PRICE, "
                              "DEALPROD_PAY) select gen_id(DEALPROD_ID, 1), DEAL_ID, PROD_ID, DEALPROD_SHIP, "
                              "DEALPROD_PRICE, DEALPROD_PAY from DEALPROD where DEALPROD_ID = :ID returning DEALPROD_ID"));
    q->ParamByName(QStringLiteral("ID")) = id;
    q->ExecQuery();
    copy = q->Field(0).AsInteger();
    q->Close();
    db.CommitTransaction();
  } catch (const std::exception& e) {
    db.RollbackTransaction();
    out << "  (no row added: " << ExceptionMessage(std::current_exception()) << ")\n";
  }
  if (copy) {
    probe.Start();
    w.CardChange(copy, true);
    const bool insAdjusted = !w.Totals->Counting();
    WaitUntil(totalsIn);
    const double insGap = probe.StopMs();
    probe.Start();
    w.DeleteClick();
    const bool delAdjusted = !w.Totals->Counting();
    WaitUntil(totalsIn);
    out << "  row added:          " << insGap << " ms (" << (insAdjusted ? "totals adjusted" : "counted again") << ")\n";
    out << "  row deleted:        " << probe.StopMs() << " ms (" << (delAdjusted ? "totals adjusted" : "counted again")
        << ")\n";
  }

  // The export until its progress dialog is up; then "Отмена".
  QTemporaryDir dir;
  TWinTblExport ex(w);
  double dialogAt = -1;
  QTimer watch;
  watch.setInterval(2);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QProgressDialog*>(top); d && d->isVisible()) {
        if (dialogAt < 0) dialogAt = t.nsecsElapsed() / 1e6;
        d->cancel();
      }
  });
  probe.Start();
  t.start();
  watch.start();
  bool written = true;
  try {
    written = ex.Write(dir.filePath(QStringLiteral("export.csv")), TExportFormat::Csv);
  } catch (const EAbort&) {
    written = false;
  }
  watch.stop();
  out << "  export start:       " << probe.StopMs() << " ms (progress dialog up at " << dialogAt << " ms, "
      << (written ? "written" : "cancelled") << " at " << t.nsecsElapsed() / 1e6 << " ms; target <= 200 ms)\n";

  // Printing up to its preview: the rows' count and the totals line.
  probe.Start();
  t.start();
  const TTblPrint made = TWinTblPrint(w).Make();
  out << "  print start:        " << probe.StopMs() << " ms (" << made.RowCount << " rows, "
      << (w.Totals->Current() ? "the totals line's figures" : "counted") << ", " << t.nsecsElapsed() / 1e6 << " ms)\n";

  // The totals statement against the bare count and sums.
  QStringList own;
  for (size_t i = 0; i < w.Totals->Figures.Columns.size(); ++i)
    own << QStringLiteral("sum(%1)").arg(w.Totals->Figures.Columns[i].Fld->Field());
  const QString bare = QStringLiteral("select count(*)%1 from %2")
                           .arg(own.isEmpty() ? QString() : QStringLiteral(", ") + own.join(QStringLiteral(", ")), table);
  const qint64 bareNs = TimeStatement(db, bare, nullptr);
  const QString totalsSql = w.Totals->Figures.SQL(*w.SelectSQL);
  const qint64 totalsNs = TimeStatement(db, totalsSql, w.SelectSQL.get());
  std::vector<int> tags;
  for (const auto& c : w.Totals->Figures.Columns) tags.push_back(c.SelFld);
  const qint64 allJoinsNs = TimeStatement(db, w.SelectSQL->GetSumSQL(tags), w.SelectSQL.get());
  std::vector<int> noTags;
  const qint64 countNs = TimeStatement(db, w.SelectSQL->GetTotalsSQL(noTags, {}, QString()), w.SelectSQL.get());
  out << "the totals' statement (best of 3):\n" << totalsSql << "\n";
  out << "  bare count and sums of the table's own columns: " << bareNs / 1e6 << " ms (baseline)\n";
  out << "  the totals line" << (w.Totals->Figures.ByCurrency() ? " (per currency)" : "") << ": " << totalsNs / 1e6
      << " ms, ratio " << double(totalsNs) / double(bareNs) << " (target <= 1.3)\n";
  out << "  the same sums over every join of the grid: " << allJoinsNs / 1e6 << " ms, ratio "
      << double(allJoinsNs) / double(bareNs) << "\n";
  out << "  the export's count: " << countNs / 1e6 << " ms, ratio " << double(countNs) / double(bareNs) << "\n";
  w.Close();
  db.Deinit();
  db.Disconnect();
  DB = nullptr;
  return 0;
}
