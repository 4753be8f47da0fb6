#pragma once

// Inserts rows through prepared statements of DB's changing transaction, one
// statement per table and column list, reused for every row.

#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

#include "description.h"

class TDB;
class TIBSQL;

class TRowWriter {
 public:
  explicit TRowWriter(TDB& ADB);
  ~TRowWriter();
  TRowWriter(const TRowWriter&) = delete;
  TRowWriter& operator=(const TRowWriter&) = delete;

  // One row; the first column is the table's key.
  void Insert(const QString& ATable, const QStringList& ACols, const QList<Variant>& AValues);
  void InsertAll(const TTableRows& ARows);
  // Frees the statements (a table in use by one cannot be altered).
  void Release();

  // The largest key written per table.
  std::map<QString, int> MaxKey;
  qint64 Count = 0;

 private:
  TIBSQL& Statement(const QString& ATable, const QStringList& ACols);
  TDB& FDB;
  std::map<QString, std::unique_ptr<TIBSQL>> FStatements;
};
