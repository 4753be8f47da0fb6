#pragma once

// The upgrade of an existing database to the program's description: a
// backup first; then a database made from the description in a temporary
// folder is compared with the existing one, and what the existing one
// lacks (domains, tables, columns, keys, checks, triggers, views, the
// metadata's rows: objects, fields, links, views, cards, filters, detail
// books, code rows) is added, with the numbered steps for what comparing
// cannot find; the new version is stamped last. The business's rows and
// the administrator's own objects are left alone; system parts the
// administrator changed are kept and reported.
//
// Firebird cannot write rows into a table or column made in the same
// transaction, so the upgrade commits three times (the schema, the rows and
// the version, the keys); the database carries UpgradeMark() from the first
// commit to the last and is refused until then. Running the upgrade again
// finishes an interrupted one: comparing finds what is still missing.

#include <QString>
#include <QStringList>
#include <functional>

struct TUpgradeOptions {
  QString Path;            // a file (embedded engine) or host:/path
  QString DescriptionDir;  // the folder with manifest.json
  QString ServerUser = QStringLiteral("SYSDBA");
  QString ServerPassword;
  bool Backup = true;      // a verified backup beside the database first
  QString Reference;       // a database made from the description already (tests); empty: made here
  std::function<void(const QString&)> Log;  // progress lines
};

struct TUpgradeResult {
  int FromVersion = 0;
  int ToVersion = 0;
  QString BackupFile;
  QStringList Added;    // what the upgrade added, a line each
  QStringList Replaced;  // system parts the description changed, taken over
  QStringList Changed;  // system parts the administrator changed, kept as they are
};

TUpgradeResult UpgradeTervalonDatabase(const TUpgradeOptions& AOptions);

// The fingerprints of the system parts of the database at APath as JSON:
// what db/upgrade/parts-vN.json keeps for a version of the description
// whose databases keep none (made from a pristine database of that version).
QByteArray SystemPartsJson(const QString& APath, const QString& AUser, const QString& APassword);

struct TCatalog;
// What the upgrade would add to ADatabase from AReference, and what it
// finds changed (prefixed "Изменено: "); empty when the schemas agree.
QStringList SchemaDifferences(const TCatalog& AReference, const TCatalog& ADatabase);
