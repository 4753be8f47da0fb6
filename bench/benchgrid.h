#pragma once
// What the benchmarks of the table window share: the demo database opened
// as the demo administrator, and the bare client library reading the grid's
// own statement.
#include <QElapsedTimer>
#include <QString>
#include <vector>

#include "ibsql.h"
#include "tdb.h"
#include "tsql.h"
#include "wintbl.h"

// Connects ADB (made the global DB) to the file APath and logs in.
inline void OpenBenchDb(TDB& ADB, const QString& APath) {
  DB = &ADB;
  ADB.IBDB()->DatabaseName = APath;
  ADB.IBDB()->Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
  ADB.OpenConnection();
  ADB.Init();
  ADB.Login(QStringLiteral("telmar"), QStringLiteral("telmar"));
}

// The library alone: prepare, open, read ARows rows (all when negative)
// into memory, with the grid's parameters (ASearch, when given, for the
// search text). Answers the time in ns; ACount receives the rows read.
inline qint64 LibraryRead(TDB& ADB, const QString& ASQL, const TWinTbl& AWinTbl, int ARows, qint64& ACount,
                          const QString* ASearch = nullptr) {
  QElapsedTimer t;
  t.start();
  auto q = ADB.CreateIBSQLS();
  q->SetText(ASQL);
  AWinTbl.SelectSQL->SetParams(*q);
  if (ASearch && q->HasParam(QStringLiteral("SEARCH"))) q->ParamByName(QStringLiteral("SEARCH")) = Variant(*ASearch);
  q->ExecQuery();
  std::vector<Variant> values;
  ACount = 0;
  for (; !q->Eof() && (ARows < 0 || ACount < ARows); q->Next(), ++ACount)
    for (int i = 0; i < q->FieldCount(); ++i) values.push_back(q->Field(i));
  const qint64 ns = t.nsecsElapsed();
  q->Close();
  return ns;
}
