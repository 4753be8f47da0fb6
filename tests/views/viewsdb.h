#pragma once

// A test's own copy of the demo database, connected as the program's DB
// with the metadata model loaded, and a second connection that plays
// another desk.

#include <QTest>
#include <memory>

#include "errors.h"
#include "ibdatabase.h"
#include "ibsql.h"
#include "tdb.h"
#include "testdb.h"
#include "tobj.h"

class TViewsDb {
 public:
  TViewsDb() : FTestDb(TTestDb::FromTemplate(QStringLiteral("views.fdb"))) {
    FPath = FTestDb->Path();
    FDB = FTestDb->MakeDB();
    DB = FDB.get();
    DB->Connect();
    DB->Init();
  }
  ~TViewsDb() {
    FOtherTr.reset();
    FOther.reset();
    if (DB == FDB.get()) DB = nullptr;
    FDB.reset();
    FTestDb.reset();
  }

  // Statements on another connection, each committed.
  void Exec(const QStringList& AStatements) {
    for (const QString& s : AStatements) {
      OtherTr().StartTransaction();
      TIBSQL q(FOther.get(), FOtherTr.get());
      q.SetText(s);
      try {
        q.ExecQuery();
      } catch (const std::exception& e) {
        qFatal("%s\n%s", qPrintable(s), e.what());
      }
      q.Close();
      FOtherTr->Commit();
    }
  }
  // The other connection's transaction (read committed, not waiting).
  TIBTransaction& OtherTr() {
    if (!FOther) {
      FOther = std::make_unique<TIBDatabase>();
      FOther->DatabaseName = FPath;
      FOther->Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
      FOther->Open();
      FOtherTr = std::make_unique<TIBTransaction>(FOther.get());
      FOtherTr->Params << QStringLiteral("nowait") << QStringLiteral("read_committed")
                       << QStringLiteral("rec_version");
    }
    return *FOtherTr;
  }
  TIBDatabase* Other() {
    OtherTr();
    return FOther.get();
  }

  // The first column of every row, read by the program's reading statement.
  static QList<Variant> Column(const QString& ASQL) {
    auto q = DB->CreateIBSQLS();
    q->SetText(ASQL);
    q->ExecQuery();
    QList<Variant> values;
    for (; !q->Eof(); q->Next()) values << q->Field(0);
    q->Close();
    return values;
  }
  static Variant Value(const QString& ASQL) {
    const QList<Variant> values = Column(ASQL);
    return values.isEmpty() ? Variant() : values.first();
  }
  static int IntValue(const QString& ASQL) { return Value(ASQL).AsInteger(); }
  static int UserId(const QString& ALogin) {
    return IntValue(QStringLiteral("select USR_ID from USR where USR_LOGIN = '%1'").arg(ALogin));
  }

 private:
  std::unique_ptr<TTestDb> FTestDb;
  QString FPath;
  std::unique_ptr<TDB> FDB;
  std::unique_ptr<TIBDatabase> FOther;
  std::unique_ptr<TIBTransaction> FOtherTr;
};

// The message of what AAction throws; empty when it throws nothing.
template <class F>
QString ErrorOf(F&& AAction) {
  try {
    AAction();
  } catch (...) {
    return ExceptionMessage(std::current_exception());
  }
  return QString();
}
