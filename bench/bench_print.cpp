// Printing, against figures of the same run:
//  - a large grid to PDF: the time per page of the last tenth of the pages
//    against the first tenth (flat when near 1), and the peak memory of a
//    print of 100,000 rows against one of 10,000 (each in a process of its
//    own, so that the high-water mark is its own);
//  - the demo's invoice for a deal of 50 products to PDF, its time against
//    the goal of 0.3 s.
//   bench_print DATABASE
// Make the database with
//   build/db/tervalon-initdb /tmp/big.fdb --demo --scale 35
// (DEALPROD then holds about 100,000 rows).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include "benchgrid.h"
#include "errors.h"
#include "ibsql.h"
#include "printformprint.h"
#include "printpreview.h"
#include "tdb.h"
#include "tobj.h"
#include "wintbl.h"
#include "wintblprint.h"

namespace {

qint64 ProcStatusKb(const char* AKey) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(AKey)) return line.mid(qstrlen(AKey)).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

void Exec(const QString& ASQL) {
  auto q = DB->CreateIBSQLC();
  q->SetText(ASQL);
  q->ExecQuery();
}

// One print of the first ARows rows of the grid of DEALPROD to PDF.
int PrintGrid(QTextStream& AOut, const QString& APath, qint64 ARows) {
  TDB db;
  OpenBenchDb(db, APath);
  QWidget form;
  form.resize(900, 700);
  TWinTbl w(&form, &form);
  w.InitByUser(db.ObjList->GetObjByTable(QStringLiteral("DEALPROD")), nullptr, db.CurrentUserId, true);
  w.Open();
  TTblPrint print = TWinTblPrint(w).Make();
  print.SQL += QStringLiteral("\nrows %1").arg(ARows);
  print.RowCount = std::min(print.RowCount, ARows);
  std::vector<qint64> at;
  QElapsedTimer t;
  t.start();
  print.OnProgress = [&](int, int) {
    at.push_back(t.nsecsElapsed());
    return true;
  };
  TPrintJob job;
  job.Title = print.Title;
  job.Orientation = print.Orientation();
  job.Paint = [&](QPagedPaintDevice& ADevice) { return print.Print(ADevice); };
  const QString file = QDir::tempPath() + QStringLiteral("/bench_print.pdf");
  job.SavePdf(file);
  at.push_back(t.nsecsElapsed());
  const size_t pages = at.size() - 1;
  const size_t tenth = std::max<size_t>(1, pages / 10);
  auto perPage = [&](size_t AFrom) { return double(at[AFrom + tenth] - at[AFrom]) / double(tenth) / 1e6; };
  const double first = perPage(0), last = perPage(pages - tenth);
  AOut << "grid of " << print.RowCount << " rows to PDF: " << pages << " pages, " << t.elapsed() << " ms, file "
       << QFileInfo(file).size() / 1024 << " KB\n"
       << "  ms per page, first tenth: " << first << ", last tenth: " << last << ", ratio last/first: " << last / first
       << " (target near 1)\n"
       << "  peak memory: " << ProcStatusKb("VmHWM:") / 1024 << " MB\n";
  AOut << "PEAK " << ProcStatusKb("VmHWM:") << "\n";
  QFile::remove(file);
  w.Close();
  return 0;
}

// The demo invoice of a deal made with 50 products, to PDF (best of 5).
void PrintInvoice(QTextStream& AOut) {
  TObj* deal = DB->ObjList->GetObjByTable(QStringLiteral("DEAL"));
  const int dealId = 999001;
  DB->StartTransaction();
  try {
    Exec(QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID, CURR_ID, USR_ID) select %1, "
                        "'B-50', current_date, min(CLIENT_ID), (select first 1 CURR_ID from CURR where CURR_BASE = 1), "
                        "(select min(USR_ID) from USR) from CLIENT")
             .arg(dealId));
    Exec(QStringLiteral("insert into DEALPROD (DEALPROD_ID, DEAL_ID, PROD_ID, DEALPROD_SHIP, DEALPROD_PRICE, "
                        "DEALPROD_PAY) select first 50 %1 + PROD_ID, %2, PROD_ID, 2, 100.5, 201 from PROD")
             .arg(dealId * 10)
             .arg(dealId));
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }
  const std::vector<TPrintFormRec> forms = PrintFormsOf(deal->Id());
  const QString file = QDir::tempPath() + QStringLiteral("/bench_invoice.pdf");
  qint64 best = -1;
  for (int round = 0; round < 5 && !forms.empty(); ++round) {
    QElapsedTimer t;
    t.start();
    TPrintFormPrint(deal, forms[0], dealId).SavePdf(file);
    best = best < 0 ? t.nsecsElapsed() : std::min(best, t.nsecsElapsed());
  }
  AOut << "invoice of 50 products to PDF: " << best / 1e6 << " ms, ratio to the goal of 300 ms: " << best / 3e8
       << " (target <= 1)\n";
  QFile::remove(file);
  DB->StartTransaction();
  try {
    Exec(QStringLiteral("delete from DEALPROD where DEAL_ID = %1").arg(dealId));
    Exec(QStringLiteral("delete from DEAL where DEAL_ID = %1").arg(dealId));
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTextStream out(stdout);
  QStringList args = app.arguments();
  if (args.size() < 2 || !QFileInfo::exists(args[1])) {
    out << "usage: bench_print DATABASE\n"
           "make DATABASE with: build/db/tervalon-initdb /tmp/big.fdb --demo --scale 35\n";
    return 2;
  }
  try {
    if (args.size() > 3 && args[2] == QStringLiteral("--grid")) return PrintGrid(out, args[1], args[3].toLongLong());
    {
      TDB db;
      OpenBenchDb(db, args[1]);
      PrintInvoice(out);
      db.Deinit();
      db.Disconnect();
      DB = nullptr;
    }
  } catch (...) {
    out << "failed: " << ExceptionMessage(std::current_exception()) << "\n";
    return 1;
  }
  out.flush();
  // The grid at two row counts, each in a fresh process.
  qint64 peaks[2] = {0, 0};
  int i = 0;
  for (qint64 n : {qint64(10000), qint64(100000)}) {
    QProcess p;
    p.start(app.applicationFilePath(), {args[1], QStringLiteral("--grid"), QString::number(n)});
    p.waitForFinished(-1);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
      if (line.startsWith(QStringLiteral("PEAK ")))
        peaks[i] = line.mid(5).toLongLong();
      else if (!line.isEmpty())
        out << line << "\n";
    }
    ++i;
  }
  out << "peak memory 100,000 rows / 10,000 rows: " << double(peaks[1]) / double(peaks[0]) << " (target <= 1.2)\n";
  return 0;
}
