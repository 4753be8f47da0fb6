/*
 * Each insert runs through a statement kept per table and column list: the first row of a shape
 * checks the identifiers and builds it, later rows only bind new values. A row that goes in also
 * raises the table's largest key, in the form AdvanceGenerators takes.
 */
#include "rowwriter.h"

#include "errors.h"
#include "ibsql.h"
#include "sqlident.h"
#include "tdb.h"

TRowWriter::TRowWriter(TDB& ADB) : FDB(ADB) {}

TRowWriter::~TRowWriter() = default;

void TRowWriter::Release() { FStatements.clear(); }

TIBSQL& TRowWriter::Statement(const QString& ATable, const QStringList& ACols) {
  // Column order is part of the key: T(A,B) and T(B,A) get two statements.
  const QString key = ATable + QLatin1Char('(') + ACols.join(QLatin1Char(',')) + QLatin1Char(')');
  auto it = FStatements.find(key);
  if (it != FStatements.end()) return *it->second;
  const QString where = QStringLiteral("TRowWriter.Insert");
  CheckSqlIdentifier(ATable, where);
  QStringList params;
  for (const QString& c : ACols) {
    CheckSqlIdentifier(c, where);
    params << QLatin1Char(':') + c;
  }
  std::unique_ptr<TIBSQL> q = FDB.CreateIBSQLC();
  q->SetText(QStringLiteral("insert into %1 (%2) values (%3)").arg(ATable, ACols.join(QStringLiteral(", ")),
                                                                       params.join(QStringLiteral(", "))));
  // Taken before the move empties q; the statement itself stays at the same address until Release.
  TIBSQL& ref = *q;
  FStatements.emplace(key, std::move(q));
  return ref;
}

void TRowWriter::Insert(const QString& ATable, const QStringList& ACols, const QList<Variant>& AValues) {
  TIBSQL& q = Statement(ATable, ACols);
  for (int i = 0; i < ACols.size(); ++i) q.ParamByName(ACols[i]) = AValues[i];
  try {
    q.ExecQuery();
  } catch (...) {
    RaiseErrFmt(QStringLiteral("Не удалось вставить строку с ключом %s в таблицу \"%s\"."),
                {AValues.value(0).AsString(), ATable});
  }
  // A null key counts as 0 and leaves the maximum alone; keys 5, 3, 9 leave 9.
  const int key = AValues.value(0).IsNull() ? 0 : AValues[0].AsInteger();
  int& max = MaxKey[ATable];
  if (key > max) max = key;
  ++Count;
}

void TRowWriter::InsertAll(const TTableRows& ARows) {
  for (const QList<Variant>& r : ARows.Rows) Insert(ARows.Table, ARows.Cols, r);
}
