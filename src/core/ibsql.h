#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "ibdatabase.h"
#include "variant.h"

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

// The text of a statement with its named parameters (":NAME", ":0") turned
// into positional markers. Parameters are looked for outside string
// literals, quoted names and comments; the same name twice is one parameter
// bound in both places.
struct TParsedSQL {
  QString Text;             // the text given to the server
  QStringList Names;        // distinct names, in order of first use
  std::vector<int> Places;  // for every marker, the index into Names
};
TParsedSQL ParseSQLParams(const QString& ASQL);

// Statements executed and rows fetched by every statement of the process,
// for the benchmarks and tests that count the trips to the server.
struct TSQLTally {
  qint64 Statements = 0;
  qint64 Rows = 0;
  // When set, the text of every statement executed is added to it.
  QStringList* Texts = nullptr;
};
TSQLTally& SQLTally();

// One statement over a connection and a transaction. The text is built
// line by line; executing prepares it when needed, binds the parameters
// (values kept until the text changes) and, for a SELECT, opens the cursor
// on its first row.
class TIBSQL {
 public:
  TIBSQL(TIBDatabase* ADatabase, TIBTransaction* ATransaction);
  ~TIBSQL();
  TIBSQL(const TIBSQL&) = delete;
  TIBSQL& operator=(const TIBSQL&) = delete;

  TIBDatabase* Database() const { return FDatabase; }
  TIBTransaction* Transaction() const { return FTransaction; }

  // The text. Any change closes the statement and forgets the parameters.
  void Clear();
  void Add(const QString& ALine);
  void SetText(const QString& AText);
  QString Text() const { return FLines.join(QLatin1Char('\n')); }
  const QStringList& Lines() const { return FLines; }

  void Prepare();
  bool Prepared() const { return FStatement != nullptr; }
  void ExecQuery();
  bool Open() const { return FCursor != nullptr; }
  bool Eof() const { return FEof; }
  void Next();
  void Close();
  // Like Close, and the statement is unprepared; the engine's work of both
  // is done on the connection's own thread (TIBDatabase::ReleaseLater), so
  // that a statement replaced by another need not be waited for.
  void ReleaseLater();
  // Hands the cursor alone over the same way; the statement stays prepared
  // and runs again once the connection has closed the cursor (a statement
  // that may be cancelled waits for that).
  void CloseLater();
  // Executes the statement, calls ARow for every row and closes it, also
  // when ARow raises.
  template <class F>
  void ForEachRow(F&& ARow) {
    try {
      for (ExecQuery(); !Eof(); Next()) ARow();
      Close();
    } catch (...) {
      Close();
      throw;
    }
  }
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int RowsAffected() const { return FRowsAffected; }

  // Parameters by name (as written after the colon; case-insensitive).
  int ParamCount() const { return int(FParsed.Names.size()); }
  QString ParamName(int AIndex) const { return FParsed.Names.at(AIndex); }
  Variant& ParamByName(const QString& AName);
  bool HasParam(const QString& AName) const { return ParamIndex(AName) >= 0; }

  // Result columns of the current row.
  int FieldCount() const { return int(FColumns.size()); }
  const QString& FieldName(int AIndex) const;
  int FieldIndex(const QString& AName) const;  // -1 when there is none
  const Variant& Field(int AIndex) const;
  const Variant& FieldByName(const QString& AName) const;

 private:
  friend class TIBDatabase;
  struct TColumn {
    QString Name;
    unsigned Type = 0;
    int Scale = 0;
    unsigned SubType = 0;
    unsigned Offset = 0;
    unsigned NullOffset = 0;
    unsigned Length = 0;
  };
  void Unprepare();
  void FreeHandle();
  int ParamIndex(const QString& AName) const;
  void CheckOpen() const;
  std::vector<unsigned char> BindParams(Firebird::IMessageMetadata*& AMeta);
  void ReadRow();

  TIBDatabase* FDatabase;
  TIBTransaction* FTransaction;
  QStringList FLines;
  TParsedSQL FParsed;
  bool FParsedValid = false;
  std::vector<Variant> FParams;
  Firebird::IStatement* FStatement = nullptr;
  Firebird::IResultSet* FCursor = nullptr;
  Firebird::IMessageMetadata* FOutMeta = nullptr;
  unsigned FStatementType = 0;
  std::vector<unsigned char> FOutBuffer;
  std::vector<TColumn> FColumns;
  std::vector<Variant> FRow;
  bool FEof = true;
  int FRowsAffected = 0;
};
