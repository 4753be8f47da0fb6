#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class TDB;

// A small database made for one test: a file in a temporary folder, created
// with the embedded engine and the given statements (one transaction each),
// and a client.ini beside it that names it.
class TTestDb {
 public:
  explicit TTestDb(const QStringList& AStatements, const QString& AFileName = QStringLiteral("test.fdb"));
  ~TTestDb();

  // A private copy of the demo database that the test "initdb_template"
  // makes once per run with tervalon-initdb --demo (tests that use it
  // declare FIXTURES_REQUIRED demo_template).
  static std::unique_ptr<TTestDb> FromTemplate(const QString& AFileName = QStringLiteral("test.fdb"));
  static QString TemplatePath();
  // The server's SYSDBA password: TERVALON_TEST_SERVER_PASSWORD, else as
  // Debian's package records it; empty when neither is there.
  static QString ServerPassword();

  QString Dir() const { return FDir.path(); }
  QString Path() const { return FPath; }
  QString IniPath() const;
  // Writes client.ini with the given lines below "[DataBase]"; by default
  // the line naming the database file.
  void WriteIni(const QStringList& ALines = {}) const;
  // A TDB whose configuration is this database's client.ini.
  std::unique_ptr<TDB> MakeDB() const;

  // Runs statements on a separate connection, each committed.
  void Exec(const QStringList& AStatements) const;

  // The tables USR and USRCRED with users ("login", "name", "password").
  static QStringList UserTables();
  void AddUser(int AId, const QString& ALogin, const QString& AName, const QString& APassword) const;

 private:
  struct TCopyTag {};
  TTestDb(TCopyTag, const QString& ASource, const QString& AFileName);
  QTemporaryDir FDir;
  QString FPath;
};
