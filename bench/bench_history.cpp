// The cost of the history of changes, on a copy of the tests' demo template:
//  1. 10,000 updates of deal products, one field each (the quantity), each
//     its own statement, committed every 100, with the products' history
//     trigger and without it (dropped and made again as the configurator
//     does), the best of three rounds each, alternating;
//  2. the history of one record among 1,000,000 history rows, read as the
//     "История" window reads it, against the client library's plain read of
//     the same rows, the best of five;
//  3. switching the products' history on (its flag stored, the trigger
//     made and granted, committed) against the bare DDL of an empty trigger
//     of the same kind on the same table: no row is written, so the size of
//     the table (a --scale 350 database has a million products) does not
//     count; the best of three.
//   bench_history [DATABASE [--switch]]   (a demo database, copied first; by
//                               default build/tests/template.fdb; --switch:
//                               the third part alone)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <vector>

#include "histddl.h"
#include "ibsql.h"
#include "tdb.h"
#include "testdb.h"
#include "thistory.h"
#include "tobj.h"

namespace {

constexpr int Updates = 10000;
constexpr int HistRows = 1000000;
constexpr int BenchKey = 2000000000;  // a key no product has

void Exec(TDB& ADB, const QString& ASQL) {
  ADB.StartTransaction();
  try {
    auto q = ADB.CreateIBSQLC();
    q->SetText(ASQL);
    q->ExecQuery();
    q->Close();
    ADB.CommitTransaction();
  } catch (...) {
    ADB.RollbackTransaction();
    throw;
  }
}

void SetHist(TDB& ADB, int AObjId, bool AOn) {
  ADB.StartTransaction();
  try {
    SetHistOn(ADB, AObjId, AOn);
    ADB.CommitTransaction();
  } catch (...) {
    ADB.RollbackTransaction();
    throw;
  }
}

// Seconds for the updates of the products AIds, each quantity up by ADelta.
double UpdateRound(TDB& ADB, const std::vector<int>& AIds, int ADelta) {
  auto q = ADB.CreateIBSQLC();
  q->SetText(QStringLiteral("update DEALPROD set DEALPROD_SHIP = DEALPROD_SHIP + :D where DEALPROD_ID = :ID"));
  QElapsedTimer t;
  t.start();
  ADB.StartTransaction();
  for (int i = 0; i < Updates; ++i) {
    q->ParamByName(QStringLiteral("D")) = ADelta;
    q->ParamByName(QStringLiteral("ID")) = AIds[size_t(i) % AIds.size()];
    q->ExecQuery();
    if (i % 100 == 99) {
      ADB.CommitTransaction();
      ADB.StartTransaction();
    }
  }
  ADB.CommitTransaction();
  return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const QString source = argc > 1 ? QString::fromLocal8Bit(argv[1]) : TTestDb::TemplatePath();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("bench.fdb"));
  if (!QFile::copy(source, path)) {
    out << "cannot copy " << source << Qt::endl;
    return 1;
  }
  QFile ini(dir.filePath(QStringLiteral("client.ini")));
  ini.open(QIODevice::WriteOnly);
  ini.write(QStringLiteral("[DataBase]\nDataBaseName=%1\n").arg(path).toUtf8());
  ini.close();
  TDB db;
  DB = &db;
  db.IniFileName = ini.fileName();
  try {
    db.Connect();
    db.Init();
    TObj* prods = db.ObjList->GetObjByTable(QStringLiteral("DEALPROD"));
    std::vector<int> ids;
    {
      auto q = db.CreateIBSQLS();
      q->SetText(QStringLiteral("select DEALPROD_ID from DEALPROD order by DEALPROD_ID"));
      q->ForEachRow([&] { ids.push_back(q->Field(0).AsInteger()); });
    }
    const bool switchOnly = argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("--switch");
    if (!switchOnly) {
    out << "1. " << Updates << " updates of DEALPROD_SHIP over " << ids.size() << " products" << Qt::endl;
    double on = 1e9, off = 1e9;
    UpdateRound(db, ids, 1);  // warm the cache
    for (int round = 0; round < 3; ++round) {
      SetHist(db, prods->Id(), false);
      off = std::min(off, UpdateRound(db, ids, 1));
      SetHist(db, prods->Id(), true);
      on = std::min(on, UpdateRound(db, ids, 1));
    }
    out << QStringLiteral("   history off %1 s, on %2 s: %3x (goal <= 1.5x)")
               .arg(off, 0, 'f', 3)
               .arg(on, 0, 'f', 3)
               .arg(on / off, 0, 'f', 2)
        << Qt::endl;

    // 1,000,000 rows of history, 10 of them the bench record's.
    out << "2. filling " << HistRows << " history rows ..." << Qt::endl;
    QElapsedTimer fill;
    fill.start();
    Exec(db, QString::fromUtf8(
                 "insert into HIST (HIST_ID, HIST_TIME, HIST_USER, HIST_LOGIN, HIST_TRANS, HIST_TABLE, HIST_KEY, "
                 "HIST_ACT, HIST_FIELD, HIST_SYS, HIST_OLD, HIST_NEW)\n"
                 "with recursive N (I) as (select 0 from RDB$DATABASE union all select I + 1 from N where I < 999)\n"
                 "select next value for HIST_ID, dateadd(A.I * 1000 + B.I second to timestamp '2026-01-01 00:00:00'), "
                 "'SYSDBA', 'telmar', A.I * 1000 + B.I, 'DEALPROD', "
                 "case when mod(A.I * 1000 + B.I, 100000) = 7 then ") + QString::number(BenchKey) +
                 QString::fromUtf8(" else 1000000 + mod(A.I * 1000 + B.I, 100000) end, 2, 'DEALPROD_SHIP', 0, '1.000', '2.000'\n"
                 "from N A cross join N B"));
    out << QStringLiteral("   filled in %1 s").arg(fill.nsecsElapsed() / 1e9, 0, 'f', 1) << Qt::endl;
    double lib = 1e9, window = 1e9;
    size_t changes = 0;
    int libRows = 0;
    for (int round = 0; round < 5; ++round) {
      QElapsedTimer t;
      t.start();
      auto q = db.CreateIBSQLS();
      q->SetText(QStringLiteral("select * from HIST where HIST_TABLE = :T and HIST_KEY = :K order by HIST_ID desc"));
      q->ParamByName(QStringLiteral("T")) = QStringLiteral("DEALPROD");
      q->ParamByName(QStringLiteral("K")) = BenchKey;
      std::vector<Variant> keep;
      libRows = 0;
      q->ForEachRow([&] {
        for (int c = 0; c < q->FieldCount(); ++c) keep.push_back(q->Field(c));
        ++libRows;
      });
      lib = std::min(lib, t.nsecsElapsed() / 1e9);
      t.restart();
      const auto entries = ReadRecordHistory(*prods, BenchKey, false);
      window = std::min(window, t.nsecsElapsed() / 1e9);
      changes = 0;
      for (const THistEntry& e : entries) changes += e.Changes.size();
    }
    out << QStringLiteral("   one record (%1 changes, the library read %2 rows): library %3 ms, history %4 ms: %5x "
                          "(goal <= 2x)")
               .arg(changes)
               .arg(libRows)
               .arg(lib * 1000, 0, 'f', 2)
               .arg(window * 1000, 0, 'f', 2)
               .arg(window / lib, 0, 'f', 2)
        << Qt::endl;
    }

    out << "3. switching the history of " << ids.size() << " products on" << Qt::endl;
    double flag = 1e9, bare = 1e9;
    for (int round = 0; round < 3; ++round) {
      SetHist(db, prods->Id(), false);
      QElapsedTimer t;
      t.start();
      SetHist(db, prods->Id(), true);
      flag = std::min(flag, t.nsecsElapsed() / 1e9);
      t.restart();
      Exec(db, QStringLiteral("create trigger BENCH_BARE for DEALPROD active after insert or update or delete "
                              "position 32001 as begin end"));
      bare = std::min(bare, t.nsecsElapsed() / 1e9);
      Exec(db, QStringLiteral("drop trigger BENCH_BARE"));
    }
    out << QStringLiteral("   flag on %1 ms, a bare trigger %2 ms: %3x")
               .arg(flag * 1000, 0, 'f', 1)
               .arg(bare * 1000, 0, 'f', 1)
               .arg(flag / bare, 0, 'f', 2)
        << Qt::endl;
  } catch (const std::exception& e) {
    out << "failed: " << e.what() << Qt::endl;
    return 1;
  }
  return 0;
}
