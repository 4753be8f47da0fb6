// The export of a large table, against the bare client library in the same
// run: the CSV export of every row against the library's fetch of the same
// statement plus writing the same bytes to a file, and the XLSX export's
// peak memory at two row counts (each in a process of its own, so that the
// high-water mark is its own).
//   bench_export DATABASE [OBJECT]   (default object DEALPROD)
// Make the database with
//   build/db/tervalon-initdb /tmp/big.fdb --demo --scale 350
// (DEALPROD then holds about 3000 x 350 rows; the creator takes minutes).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTextStream>

#include "benchgrid.h"
#include "errors.h"
#include "ibsql.h"
#include "tblexport.h"
#include "tdb.h"
#include "tobj.h"
#include "tsql.h"
#include "wintbl.h"
#include "wintblexport.h"
#include "wintbltotals.h"

namespace {

// The library alone: prepare, open, read every value of every row.
qint64 LibraryFetch(TDB& ADB, const QString& ASQL, const TWinTbl& AWinTbl, qint64& ARows) {
  QElapsedTimer t;
  t.start();
  auto q = ADB.CreateIBSQLS();
  q->SetText(ASQL);
  AWinTbl.SelectSQL->SetParams(*q);
  q->ExecQuery();
  ARows = 0;
  qint64 nulls = 0;
  for (; !q->Eof(); q->Next(), ++ARows)
    for (int i = 0; i < q->FieldCount(); ++i) nulls += q->Field(i).IsNull() ? 1 : 0;
  const qint64 ns = t.nsecsElapsed();
  q->Close();
  return ns + (nulls < 0 ? 1 : 0);
}

// Writes ABytes to a file the way the export does (beside the name, synced,
// put in place).
qint64 WriteBytes(const QString& AFile, const QByteArray& ABytes) {
  QElapsedTimer t;
  t.start();
  QSaveFile f(AFile);
  if (!f.open(QIODevice::WriteOnly)) return -1;
  for (qsizetype at = 0; at < ABytes.size(); at += 1 << 20) f.write(ABytes.mid(at, 1 << 20));
  f.commit();
  return t.nsecsElapsed();
}

qint64 ProcStatusKb(const char* AKey) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(AKey)) return line.mid(qstrlen(AKey)).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTextStream out(stdout);
  QStringList args = app.arguments();
  // "--xlsx N": one XLSX export of the first N rows, its memory reported.
  qint64 xlsxRows = -1;
  if (const int i = int(args.indexOf(QStringLiteral("--xlsx"))); i > 0 && i + 1 < args.size()) {
    xlsxRows = args[i + 1].toLongLong();
    args.remove(i, 2);
  }
  if (args.size() < 2 || !QFileInfo::exists(args[1])) {
    out << "usage: bench_export DATABASE [OBJECT]\n"
           "make DATABASE with: build/db/tervalon-initdb /tmp/big.fdb --demo --scale 350\n"
           "(DEALPROD holds about 3000 rows per unit of scale)\n";
    return 2;
  }
  const QString table = args.size() > 2 ? args[2] : QStringLiteral("DEALPROD");
  TDB db;
  OpenBenchDb(db, args[1]);
  TObj* obj = db.ObjList->GetObjByTable(table);
  if (!obj) {
    out << "no object " << table << "\n";
    return 2;
  }
  QWidget form;
  form.resize(900, 700);
  TWinTbl w(&form, &form);
  w.InitByUser(obj, nullptr, db.CurrentUserId, true);
  w.Open();
  const QString dir = QDir::tempPath();

  if (xlsxRows >= 0) {
    TTblExport e = MakeTblExport(w);
    e.SQL += QStringLiteral("\nrows %1").arg(xlsxRows);
    const qint64 before = ProcStatusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    const qint64 n = e.Write(dir + QStringLiteral("/bench_export.xlsx"), TExportFormat::Xlsx);
    const qint64 ms = t.elapsed();
    const qint64 peak = ProcStatusKb("VmHWM:");
    out << "xlsx " << n << " rows: " << ms << " ms, file "
        << QFileInfo(dir + QStringLiteral("/bench_export.xlsx")).size() / 1024 / 1024 << " MB, peak memory "
        << peak / 1024 << " MB (" << (peak - before) / 1024 << " MB above the process before the export)\n";
    QFile::remove(dir + QStringLiteral("/bench_export.xlsx"));
    return 0;
  }

  const QString sql = w.IBSQLSelect->Text();
  const QString csv = dir + QStringLiteral("/bench_export.csv");
  qint64 rows = 0;
  LibraryFetch(db, sql, w, rows);  // warms the page cache
  qint64 bestExport = -1, bestFetch = -1, bestWrite = -1;
  qint64 bytes = 0;
  for (int round = 0; round < 3; ++round) {
    QElapsedTimer t;
    t.start();
    TTblExport e = MakeTblExport(w);
    const qint64 n = e.Write(csv, TExportFormat::Csv);
    const qint64 exp = t.nsecsElapsed();
    if (n != rows) out << "export wrote " << n << " rows of " << rows << "\n";
    QFile f(csv);
    f.open(QIODevice::ReadOnly);
    const QByteArray data = f.readAll();
    f.close();
    bytes = data.size();
    qint64 n2 = 0;
    const qint64 fetch = LibraryFetch(db, sql, w, n2);
    const qint64 write = WriteBytes(dir + QStringLiteral("/bench_export_raw.csv"), data);
    bestExport = bestExport < 0 ? exp : std::min(bestExport, exp);
    bestFetch = bestFetch < 0 ? fetch : std::min(bestFetch, fetch);
    bestWrite = bestWrite < 0 ? write : std::min(bestWrite, write);
  }
  QFile::remove(csv);
  QFile::remove(dir + QStringLiteral("/bench_export_raw.csv"));
  out << "object " << table << ", rows " << rows << ", columns " << w.ColumnTags().size() << ", CSV "
      << bytes / 1024 / 1024 << " MB\n";
  out << "library, fetch of every row:   " << bestFetch / 1e6 << " ms\n";
  out << "writing the same bytes:        " << bestWrite / 1e6 << " ms\n";
  out << "export to CSV:                 " << bestExport / 1e6 << " ms\n";
  out << "ratio CSV export / (fetch + write): " << double(bestExport) / double(bestFetch + bestWrite)
      << " (target <= 1.5)\n";
  // The totals line's statement over the same rows, for scale.
  if (!w.Totals->Columns.empty()) {
    QElapsedTimer t;
    t.start();
    w.Totals->Update();
    out << "totals line (" << w.Totals->Columns.size() << " sums over " << w.Totals->Rows
        << " rows): " << t.nsecsElapsed() / 1e6 << " ms\n";
  }
  out.flush();
  w.Close();
  db.Deinit();
  db.Disconnect();
  DB = nullptr;

  // XLSX at two row counts, each in a fresh process.
  for (qint64 n : {qint64(100000), rows}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(app.applicationFilePath(), {args[1], table, QStringLiteral("--xlsx"), QString::number(n)});
    p.waitForFinished(-1);
  }
  return 0;
}
