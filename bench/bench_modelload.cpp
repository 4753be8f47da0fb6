// Loading the metadata model: embedded, a large generated model against
// reading the same rows through the client library in the same run; then
// the log-in of the demo model and of the generated one through the
// Firebird server on loopback, directly and behind a relay that delays
// every packet 5 ms each way, without and with wire compression.
//   bench_modelload [objects] [fields]   (default 1000 objects, 25 fields)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <ctime>
#include <vector>

#include "benchnet.h"
#include "ibsql.h"
#include "tdb.h"
#include "testdb.h"
#include "tobj.h"

namespace {

int Scalar(TIBSQL& AQ, const QString& ASQL) {
  AQ.SetText(ASQL);
  AQ.ExecQuery();
  const int v = AQ.Field(0).AsInteger();
  AQ.Close();
  return v;
}

// Adds AObjects objects of AFields fields each: a key, a link to the
// previous object and string fields.
void Generate(TTestDb& ADb, int AObjects, int AFields) {
  TIBDatabase db;
  db.DatabaseName = ADb.Path();
  db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
  db.Open();
  TIBTransaction tr(&db);
  tr.Params << QStringLiteral("write") << QStringLiteral("concurrency");
  tr.StartTransaction();
  TIBSQL q(&db, &tr);
  const int pk = Scalar(q, QStringLiteral("select FLDTYPE_ID from FLDTYPE where FLDTYPE_SID = 'PK'"));
  const int fk = Scalar(q, QStringLiteral("select FLDTYPE_ID from FLDTYPE where FLDTYPE_SID = 'FK'"));
  const int str = Scalar(q, QStringLiteral("select FLDTYPE_ID from FLDTYPE where FLDTYPE_SID = 'String'"));
  const int rule = Scalar(q, QStringLiteral("select FKRULE_ID from FKRULE where FKRULE_SID = 'NoAction'"));
  int objId = Scalar(q, QStringLiteral("select max(OBJ_ID) from OBJ"));
  int fldId = Scalar(q, QStringLiteral("select max(FLD_ID) from FLD"));
  int depId = Scalar(q, QStringLiteral("select max(DEP_ID) from DEP"));
  TIBSQL obj(&db, &tr), fld(&db, &tr), dep(&db, &tr);
  obj.SetText(QStringLiteral("insert into OBJ (OBJ_ID, OBJ_TABLE, OBJ_CAPT, OBJ_CAPT2) values (:ID, :T, :C, :C)"));
  fld.SetText(QStringLiteral("insert into FLD (FLD_ID, OBJ_ID, FLD_FIELD, FLDTYPE_ID, FLD_SIZE, FLD_CAPT) "
                             "values (:ID, :OBJ, :F, :TYPE, 50, :C)"));
  dep.SetText(QStringLiteral("insert into DEP (DEP_ID, OBJ_ID, FLD_ID, FKRULE_ID, DEP_CAPT) values (:ID, :OBJ, :FLD, :R, :C)"));
  int prevObj = 0;
  for (int o = 0; o < AObjects; ++o) {
    const QString table = QStringLiteral("GEN%1").arg(o);
    obj.ParamByName(QStringLiteral("ID")) = ++objId;
    obj.ParamByName(QStringLiteral("T")) = table;
    obj.ParamByName(QStringLiteral("C")) = QStringLiteral("Объект %1").arg(o);
    obj.ExecQuery();
    for (int f = 0; f < AFields; ++f) {
      const int type = f == 0 ? pk : (f == 1 && prevObj ? fk : str);
      fld.ParamByName(QStringLiteral("ID")) = ++fldId;
      fld.ParamByName(QStringLiteral("OBJ")) = objId;
      fld.ParamByName(QStringLiteral("F")) = f == 0 ? table + QStringLiteral("_ID") : QStringLiteral("%1_F%2").arg(table).arg(f);
      fld.ParamByName(QStringLiteral("TYPE")) = type;
      fld.ParamByName(QStringLiteral("C")) = QStringLiteral("Поле %1").arg(f);
      fld.ExecQuery();
      if (type == fk) {
        dep.ParamByName(QStringLiteral("ID")) = ++depId;
        dep.ParamByName(QStringLiteral("OBJ")) = prevObj;
        dep.ParamByName(QStringLiteral("FLD")) = fldId;
        dep.ParamByName(QStringLiteral("R")) = rule;
        dep.ParamByName(QStringLiteral("C")) = QStringLiteral("Связь %1").arg(o);
        dep.ExecQuery();
      }
    }
    prevObj = objId;
  }
  tr.Commit();
}

// The rows the model load reads, read with the client library into memory
// with the same statements: the check that the database is complete, then
// one statement for each kind of metadata, in the load's order and sort.
qint64 ReadRows(TDB& ADB, qint64& ARows) {
  QElapsedTimer t;
  t.start();
  auto q = ADB.CreateIBSQLS();
  std::vector<Variant> values;
  ARows = 0;
  for (const char* statement :
       {"select RDB$DESCRIPTION from RDB$DATABASE", "select * from OBJ", "select * from FLD", "select * from DEP",
        "select * from FRMLTREE order by FLD_ID, FRMLTREE_LFT",
        "select FRMLTREE_ID, FLD_ID from FRMLTRPT order by FRMLTREE_ID, FRMLTRPT_ID",
        "select * from OBJVALUE order by OBJ_ID, OBJVALUE_ID",
        "select OBJVALUE_ID, FLD_ID from OBJVALPT order by OBJVALUE_ID, OBJVALPT_ID"}) {
    q->SetText(QString::fromLatin1(statement));
    q->ExecQuery();
    for (; !q->Eof(); q->Next(), ++ARows)
      for (int i = 0; i < q->FieldCount(); ++i) values.push_back(q->Field(i));
    q->Close();
  }
  return t.nsecsElapsed();
}

// The processor time the process used so far, in nanoseconds.
qint64 CpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct TLogin {
  qint64 Connect = 0, Load = 0, Check = 0, Statements = 0, Rows = 0, Objects = 0;
  qint64 Total() const { return Connect + Load + Check; }
};

// One log-in as the log-in window runs it: connect, load the model, check
// the user's password; the best of ARounds.
TLogin LogIn(const TBenchNet& ANet, const QString& AConn, bool ACompress, int ARounds) {
  TLogin best;
  for (int r = 0; r < ARounds; ++r) {
    TDB db;
    DB = &db;
    TLogin one;
    QElapsedTimer t;
    t.start();
    ANet.Open(db, AConn, ACompress);
    one.Connect = t.nsecsElapsed();
    const TSQLTally before = SQLTally();
    t.restart();
    db.Init();
    one.Load = t.nsecsElapsed();
    one.Statements = SQLTally().Statements - before.Statements;
    one.Rows = SQLTally().Rows - before.Rows;
    one.Objects = db.ObjList->Count();
    t.restart();
    db.Login(QStringLiteral("telmar"), QStringLiteral("telmar"));
    one.Check = t.nsecsElapsed();
    db.Deinit();
    db.Disconnect();
    DB = nullptr;
    if (r == 0 || one.Total() < best.Total()) best = one;
  }
  return best;
}

// A statement of one row, the unit a round trip costs.
qint64 OneStatement(const TBenchNet& ANet, const QString& AConn) {
  TDB db;
  DB = &db;
  ANet.Open(db, AConn, false);
  auto q = db.CreateIBSQLS();
  qint64 best = -1;
  for (int r = 0; r < 5; ++r) {
    QElapsedTimer t;
    t.start();
    q->SetText(QStringLiteral("select %1 from RDB$DATABASE").arg(r));
    q->ExecQuery();
    q->Close();
    best = best < 0 ? t.nsecsElapsed() : std::min(best, t.nsecsElapsed());
  }
  q.reset();
  db.Disconnect();
  DB = nullptr;
  return best;
}

void PrintLogin(QTextStream& AOut, const QString& AWhat, const TLogin& A) {
  AOut << "  " << AWhat << ": log-in " << Ms(A.Total()) << " ms = connect " << Ms(A.Connect) << " + model load "
       << Ms(A.Load) << " + password check " << Ms(A.Check) << "; load ran " << A.Statements << " statements, "
       << A.Rows << " rows (" << A.Objects << " objects)\n";
}

// The model through the server: directly, then behind the relay without
// and with the engine's wire compression.
void OverNetwork(QTextStream& AOut, TBenchNet& ANet, const QString& AName, const QString& APath, double AGoalMs) {
  const QString file = ANet.Share(APath, AName + QStringLiteral(".fdb"));
  AOut << AName << " model through the Firebird server on loopback:\n";
  PrintLogin(AOut, QStringLiteral("direct (baseline)"), LogIn(ANet, ANet.Conn(file, false), false, 3));
  const TLogin delayed = LogIn(ANet, ANet.Conn(file, true), false, 3);
  PrintLogin(AOut, QStringLiteral("10 ms relay"), delayed);
  const TLogin packed = LogIn(ANet, ANet.Conn(file, true), true, 3);
  PrintLogin(AOut, QStringLiteral("10 ms relay, wire compression"), packed);
  AOut << "  model load through the relay: " << Ms(std::min(delayed.Load, packed.Load)) << " ms (goal <= " << AGoalMs
       << " ms)\n";
  AOut.flush();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int objects = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
  const int fields = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 25;
  QTextStream out(stdout);
  auto db = TTestDb::FromTemplate();
  Generate(*db, objects, fields);

  {
    auto conn = db->MakeDB();
    DB = conn.get();
    conn->Connect();
    qint64 rows = 0;
    ReadRows(*conn, rows);  // warm the page cache
    qint64 bestRead = -1, bestLoad = -1, statements = 0, cpuRead = -1, cpuLoad = -1;
    for (int round = 0; round < 5; ++round) {
      qint64 cpu = CpuNs();
      const qint64 read = ReadRows(*conn, rows);
      const qint64 readCpu = CpuNs() - cpu;
      const qint64 before = SQLTally().Statements;
      QElapsedTimer t;
      t.start();
      cpu = CpuNs();
      conn->Init();
      const qint64 load = t.nsecsElapsed();
      const qint64 loadCpu = CpuNs() - cpu;
      statements = SQLTally().Statements - before;
      conn->Deinit();
      bestRead = bestRead < 0 ? read : std::min(bestRead, read);
      bestLoad = bestLoad < 0 ? load : std::min(bestLoad, load);
      cpuRead = cpuRead < 0 ? readCpu : std::min(cpuRead, readCpu);
      cpuLoad = cpuLoad < 0 ? loadCpu : std::min(cpuLoad, loadCpu);
    }
    out << "embedded: objects " << objects << " x fields " << fields << ", rows the load reads: " << rows << "\n";
    out << "  reading the rows: " << Ms(bestRead) << " ms (baseline)\n";
    out << "  loading the model: " << Ms(bestLoad) << " ms in " << statements << " statements\n";
    out << "  ratio model load / reading rows: " << double(bestLoad) / double(bestRead) << " (goal <= 1.5)\n";
    // The processor time of this process, steadier than the clock on a
    // shared machine.
    out << "  processor time: reading " << Ms(cpuRead) << " ms, loading " << Ms(cpuLoad) << " ms, ratio "
        << double(cpuLoad) / double(cpuRead) << "\n";
    out.flush();
    conn->Disconnect();
    DB = nullptr;
  }

  TBenchNet net;
  if (!net.Error().isEmpty()) {
    out << "through the server: skipped, " << net.Error() << "\n";
    return 0;
  }
  const QString probe = net.Share(TTestDb::TemplatePath(), QStringLiteral("probe.fdb"));
  out << "one statement directly: " << Ms(OneStatement(net, net.Conn(probe, false))) << " ms, through the relay: "
      << Ms(OneStatement(net, net.Conn(probe, true))) << " ms\n";
  OverNetwork(out, net, QStringLiteral("demo"), TTestDb::TemplatePath(), 500);
  OverNetwork(out, net, QStringLiteral("generated"), db->Path(), 2000);
  return 0;
}
