// Loading and renumbering a large group tree, against reading the same rows
// through the client library in the same run; then the group window opening
// on it (the first level shown) and focusing its last group (the path to it
// opened).
//   bench_grouptree [groups]   (default 100000), flat and deep shapes
#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <vector>

#include "ibsql.h"
#include "tdb.h"
#include "testdb.h"
#include "tobj.h"
#include "ttree.h"
#include "wintreegrp.h"

namespace {

// Replaces the product groups by AGroups groups under the root: all on the
// first level (flat) or in chains of ADepth nested groups (deep).
void Generate(TTestDb& ADb, int AGroups, int ADepth) {
  TIBDatabase db;
  db.DatabaseName = ADb.Path();
  db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
  db.Open();
  TIBTransaction tr(&db);
  tr.Params << QStringLiteral("write") << QStringLiteral("concurrency");
  tr.StartTransaction();
  TIBSQL q(&db, &tr);
  // Products move to the root group first, so no product still points at a group when the second
  // statement deletes it.
  for (const char* s : {"update PROD set PRODGRP_ID = 1", "delete from PRODGRP where PRODGRP_ID <> 1"}) {
    q.SetText(QString::fromLatin1(s));
    q.ExecQuery();
    q.Close();
  }
  // Each group takes two numbers and the root two more: 3 groups give the root 1 to 8, with 2 to 7
  // left for them.
  q.SetText(QStringLiteral("update PRODGRP set PRODGRP_LFT = 1, PRODGRP_RGT = :R where PRODGRP_ID = 1"));
  q.ParamByName(QStringLiteral("R")) = 2 * AGroups + 2;
  q.ExecQuery();
  q.Close();
  q.SetText(QStringLiteral("insert into PRODGRP (PRODGRP_ID, PRODGRP_LFT, PRODGRP_RGT, PRODGRP_CAPT) "
                           "values (:ID, :L, :R, :C)"));
  for (int i = 0; i < AGroups; ++i) {
    // The chain a group belongs to and its depth inside it. At depth 1 each group is a chain of
    // its own, which gives the flat shape.
    const int chain = i / ADepth, level = i % ADepth;
    const int len = std::min(ADepth, AGroups - chain * ADepth);  // the last chain may be shorter
    // Only the last chain can be short, so the ones before it take 2 * ADepth numbers each. With
    // 250 groups in chains of 100, group 249 has chain 2, level 49, len 50 and start 402, so its
    // bounds are 451 and 452: the innermost group, with nothing between them.
    const int start = 2 + 2 * ADepth * chain;
    q.ParamByName(QStringLiteral("ID")) = 1000 + i;
    q.ParamByName(QStringLiteral("L")) = start + level;
    q.ParamByName(QStringLiteral("R")) = start + 2 * len - 1 - level;
    q.ParamByName(QStringLiteral("C")) = QStringLiteral("Группа %1").arg(i);
    q.ExecQuery();
  }
  // One commit covers the clearing and all the inserts; the benchmark's own connection can see the
  // rows only after it.
  tr.Commit();
}

// Returns nanoseconds, with creating and preparing the query included. The values are kept in a
// vector so that the baseline also pays for holding the rows in memory; freeing them falls outside
// the measured time.
qint64 ReadRows(TDB& ADB) {
  QElapsedTimer t;
  t.start();
  auto q = ADB.CreateIBSQLS();
  std::vector<Variant> values;
  q->SetText(QStringLiteral("select * from PRODGRP order by PRODGRP_LFT"));
  q->ExecQuery();
  for (; !q->Eof(); q->Next())
    for (int i = 0; i < q->FieldCount(); ++i) values.push_back(q->Field(i));
  q->Close();
  return t.nsecsElapsed();
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin when QApplication is constructed, so this has to come first; no
  // display is then needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int groups = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
  QTextStream out(stdout);
  for (const auto& [shape, depth] : {std::pair{"flat", 1}, std::pair{"deep (chains of 100)", 100}}) {
    auto db = TTestDb::FromTemplate();
    Generate(*db, groups, depth);
    auto conn = db->MakeDB();
    DB = conn.get();
    conn->Connect();
    conn->Init();
    TObj* obj = conn->ObjList->GetObjByTable(QStringLiteral("PRODGRP"));
    ReadRows(*conn);  // warm the page cache
    // -1 means not measured yet; afterwards each holds the smallest time of the three rounds.
    qint64 read = -1, load = -1, renumber = -1, open = -1, focus = -1;
    int shown = 0;
    for (int round = 0; round < 3; ++round) {
      const qint64 r = ReadRows(*conn);
      TTree tree;
      QElapsedTimer t;
      t.start();
      tree.Load(obj);
      const qint64 l = t.nsecsElapsed();
      t.restart();
      tree.Renumber();
      const qint64 n = t.nsecsElapsed();
      QWidget form;
      // Built before the timer restarts, so construction is not counted. Declared after form, it
      // is destroyed before it.
      TWinTreeGrp w(&form, &form);
      t.restart();
      w.Init(obj);
      const qint64 o = t.nsecsElapsed();
      t.restart();
      // Generate numbers the groups from 1000, so this is the last one inserted; in the deep shape
      // it is the innermost of the last chain.
      w.SetFocusRecId(1000 + groups - 1);
      const qint64 f = t.nsecsElapsed();
      shown = 0;
      // indexBelow steps through expanded rows only, so groups under closed parents are not
      // counted.
      for (QModelIndex i = w.Model()->index(0, 0); i.isValid(); i = w.View()->indexBelow(i)) ++shown;
      open = open < 0 ? o : std::min(open, o);
      focus = focus < 0 ? f : std::min(focus, f);
      read = read < 0 ? r : std::min(read, r);
      load = load < 0 ? l : std::min(load, l);
      renumber = renumber < 0 ? n : std::min(renumber, n);
    }
    out << shape << ", " << groups + 1 << " groups\n";
    out << "  reading the rows: " << read / 1000000.0 << " ms (baseline)\n";
    out << "  loading the tree: " << load / 1000000.0 << " ms, ratio " << double(load) / double(read) << "\n";
    out << "  renumbering it:   " << renumber / 1000000.0 << " ms, ratio " << double(renumber) / double(read) << "\n";
    out << "  the group window: " << open / 1000000.0 << " ms, ratio " << double(open) / double(read)
        << " (the tree loaded, its first level shown)\n";
    out << "  focusing the last group: " << focus / 1000000.0 << " ms (" << shown << " lines shown then)\n";
    out.flush();
    conn->Deinit();
    conn.reset();
    DB = nullptr;
  }
  return 0;
}
