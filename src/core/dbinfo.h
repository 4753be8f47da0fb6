#pragma once

// What a database knows about itself beyond the metadata: the version of
// the description it was made or last upgraded from, the time of its last
// backup and after how many days without one an administrator is reminded.
// They live in the program's own table DBINFO (name → value), which the
// metadata does not describe, like the credential table.

#include <QDateTime>
#include <QString>
#include <QStringList>

class TIBDatabase;
class TIBTransaction;

// The statements that make DBINFO.
QStringList DbInfoTableDDL();

// The version of the description in DIR (key "version" of manifest.json);
// raises when the manifest cannot be read or has none.
int DescriptionVersion(const QString& ADir);

// The comment a database carries while an upgrade is under way (with the
// columns the upgrade added, one "TABLE.COLUMN" a line after it); a
// database that still carries it was left half-upgraded: the program
// refuses it until the upgrade is run again, which finishes it.
QString UpgradeMark();

struct TDbInfo {
  // 1 for a database made before the version was kept (no DBINFO table).
  int Version = 1;
  QDateTime LastBackup;  // UTC; invalid: never
  int BackupDays = 7;
  bool Upgrading = false;  // carries UpgradeMark()
  QStringList UpgradeColumns;  // the columns an interrupted upgrade added

  // Reads them through ATransaction (started by the caller).
  static TDbInfo Read(TIBDatabase* ADatabase, TIBTransaction* ATransaction);
};

// Writes one value (inside the caller's changing transaction).
void WriteDbInfo(TIBDatabase* ADatabase, TIBTransaction* ATransaction, const QString& AName, const QString& AValue);

// Names of the values.
namespace DbInfoKey {
inline const char* Version = "VERSION";
inline const char* LastBackup = "LAST_BACKUP";
inline const char* BackupDays = "BACKUP_DAYS";
}  // namespace DbInfoKey

// The refusal of a database made by a newer program, the text an older
// database shows a person who may not upgrade it, and the check of both.
// Raises with a Russian message when ADbVersion is above AProgramVersion.
void CheckNotNewer(int ADbVersion, int AProgramVersion, const QString& ADatabaseName);
