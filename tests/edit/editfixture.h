/*
 * Gives a test its own database made from the template and opens it through Connect, Init and
 * Login, in that order. The extra statements run before the connection is made, so its first reads
 * can already see their rows. While the fixture lives, the global DB points at its connection.
 */
#pragma once

#include <QTest>
#include <memory>

#include "errors.h"
#include "tdb.h"
#include "testdb.h"
#include "tobj.h"

// A copy of the demo database, logged in as the program does, with the
// debug messages of the test kept for inspection.
struct TEditFixture {
  std::unique_ptr<TTestDb> Db;
  std::unique_ptr<TDB> Conn;
  QStringList Debug;

  explicit TEditFixture(const QStringList& AStatements = {}) {
    Db = TTestDb::FromTemplate();
    Db->Exec(AStatements);
    Conn = Db->MakeDB();
    DB = Conn.get();
    Conn->Connect();
    Conn->Init();
    Conn->Login(QStringLiteral("telmar"), QStringLiteral("telmar"));
    UiHooks().ShowDebug = [this](const QString& AText) { Debug << AText; };
    ShowDebMsg = true;
  }
  ~TEditFixture() {
    // The hook captures this and DB points into Conn, so both are cleared here and neither
    // outlives the fixture.
    ShowDebMsg = false;
    UiHooks().ShowDebug = nullptr;
    Conn.reset();
    DB = nullptr;
  }
  int CountDebug(const QString& APrefix) const {
    int n = 0;
    for (const QString& d : Debug) n += d.startsWith(APrefix) ? 1 : 0;
    return n;
  }
  Variant Scalar(const QString& ASQL) const {
    auto q = DB->CreateIBSQLS();
    q->SetText(ASQL);
    q->ExecQuery();
    // No row and a null field both come back as a null Variant.
    const Variant v = q->Eof() ? Variant() : q->Field(0);
    q->Close();
    return v;
  }
  TObj* Obj(const QString& ATable) const { return DB->ObjList->GetObjByTable(ATable); }
};
