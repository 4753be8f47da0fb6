#pragma once

// The engine's own catalogue of a database (the RDB$ tables) read into
// plain values, and the statements that make each object again: what the
// upgrade compares between a database made from the description and an
// existing one.

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

class TIBDatabase;
class TIBTransaction;

struct TCatColumn {
  QString Name;
  QString Type;  // "NUM182", "VARCHAR(100) CHARACTER SET UTF8 COLLATE UNICODE_CI", …
  QString Default;  // "default 0", or empty
  bool NotNull = false;
  QString Computed;  // "computed by (…)", or empty
  QString Definition() const;  // what follows the name in "alter table … add"
};

struct TCatTable {
  QString Name;
  bool View = false;
  QString ViewSource;
  std::vector<TCatColumn> Cols;
  const TCatColumn* Col(const QString& AName) const;
};

struct TCatDomain {
  QString Name;
  QString Type;
  QString Default;
  QString Check;
  bool NotNull = false;
  QString Statement() const;
};

struct TCatConstraint {
  QString Name;
  QString Table;
  QString Kind;  // PRIMARY KEY, UNIQUE, FOREIGN KEY, CHECK
  QStringList Cols;
  QString RefTable;
  QStringList RefCols;
  QString UpdateRule, DeleteRule;
  QString Check;  // "check (…)"
  bool AutoName() const { return Name.startsWith(QLatin1String("INTEG_")); }
  // What the constraint asks, whatever its name.
  QString Signature() const;
  QString Statement() const;
};

struct TCatTrigger {
  QString Name;
  QString Table;  // empty: a database trigger
  qint64 Type = 0;
  int Sequence = 0;
  bool Inactive = false;
  QString Source;
  QString Statement() const;
  QString Signature() const;
};

struct TCatIndex {
  QString Name;
  QString Table;
  bool Unique = false;
  bool Descending = false;
  QStringList Cols;
  QString Expression;
  QString Statement() const;
  QString Signature() const;
};

struct TCatalog {
  std::vector<TCatDomain> Domains;
  std::vector<TCatTable> Tables;  // tables and views, in the order the engine made them
  std::vector<TCatConstraint> Constraints;
  std::vector<TCatTrigger> Triggers;
  std::vector<TCatIndex> Indexes;
  QStringList Sequences;
  std::map<QString, QString> Exceptions;  // name → message
  QStringList Routines;  // procedures, functions and packages, "KIND NAME"

  const TCatTable* Table(const QString& AName) const;
};

TCatalog ReadCatalog(TIBDatabase* ADatabase, TIBTransaction* ATransaction);

QString ExceptionStatement(const QString& AName, const QString& AMessage);

// Blanks collapsed, for comparing texts the engine keeps as typed.
QString NormalizedSql(const QString& AText);
