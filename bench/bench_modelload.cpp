// Loading the metadata model of a large database, against reading the same
// OBJ, FLD and DEP rows through the client library in the same run.
//   bench_modelload [objects] [fields]   (default 1000 objects, 25 fields)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <vector>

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

// The same rows read with the client library into memory.
qint64 ReadRows(TDB& ADB, qint64& ARows) {
  QElapsedTimer t;
  t.start();
  auto q = ADB.CreateIBSQLS();
  std::vector<Variant> values;
  ARows = 0;
  for (const char* table : {"OBJ", "FLD", "DEP"}) {
    q->SetText(QStringLiteral("select * from ") + QString::fromLatin1(table));
    q->ExecQuery();
    for (; !q->Eof(); q->Next(), ++ARows)
      for (int i = 0; i < q->FieldCount(); ++i) values.push_back(q->Field(i));
    q->Close();
  }
  return t.nsecsElapsed();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int objects = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
  const int fields = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 25;
  QTextStream out(stdout);
  auto db = TTestDb::FromTemplate();
  Generate(*db, objects, fields);
  auto conn = db->MakeDB();
  DB = conn.get();
  conn->Connect();

  qint64 rows = 0;
  ReadRows(*conn, rows);  // warm the page cache
  qint64 bestRead = -1, bestLoad = -1;
  for (int round = 0; round < 3; ++round) {
    const qint64 read = ReadRows(*conn, rows);
    QElapsedTimer t;
    t.start();
    conn->Init();
    const qint64 load = t.nsecsElapsed();
    conn->Deinit();
    bestRead = bestRead < 0 ? read : std::min(bestRead, read);
    bestLoad = bestLoad < 0 ? load : std::min(bestLoad, load);
  }
  out << "objects " << objects << " x fields " << fields << ", rows of OBJ, FLD, DEP: " << rows << "\n";
  out << "reading the rows: " << bestRead / 1000000.0 << " ms (baseline)\n";
  out << "loading the model: " << bestLoad / 1000000.0 << " ms\n";
  out << "ratio model load / reading rows: " << double(bestLoad) / double(bestRead) << "\n";
  conn.reset();
  DB = nullptr;
  return 0;
}
