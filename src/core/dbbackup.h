#pragma once

// A database's backup with its verification, and its restore into a new
// database, through the engine's service manager (fbservice.h). A file is
// written under a working name and takes its own only when whole, so an
// interrupted job never leaves a file that looks finished.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <map>

#include "fbservice.h"

// The database to back up or restore into, as client.ini names it, with
// the connection's parameter lines (user_name, password, lc_ctype).
struct TDbTarget {
  QString Name;
  QStringList Params;
  TServiceLogin Login() const;
  QString Host() const;
  QString Path() const;  // as the engine that opens it sees it
  bool OnServer() const { return !Host().isEmpty(); }
};

// Rows of every described table (OBJ), by table.
using TTableCounts = std::map<QString, qint64>;

struct TBackupResult {
  QString File;
  bool Verified = false;      // verification ran and every count agreed
  bool VerifyRun = false;
  QStringList Report;         // the verification's result, a line each, said plainly
  qint64 BackupMs = 0, VerifyMs = 0;
};

// What a step is doing, for the progress line above the engine's lines.
using TStageHook = std::function<void(const QString&)>;

struct TBackupJob {
  TDbTarget Db;
  QString File;  // the finished backup's name (on the server for a database there)
  bool Verify = true;
  TServiceLines Lines;
  TStageHook Stage;
  const std::atomic<bool>* Cancel = nullptr;
};

// "base-2026-12-16-1805.fbk" in the database's folder: the name offered
// for a backup of ADbName made at ANow.
QString DefaultBackupName(const QString& ADbName, const QDateTime& ANow);
// The working names: the backup while it is written, the verification's
// temporary database, a restore's target while it is restored.
QString BackupWorkName(const QString& AFile);
QString VerifyWorkName(const QString& AFile);
QString RestoreWorkName(const QString& APath);

// Counts the rows of every table the metadata describes, in one snapshot.
TTableCounts CountDescribedRows(const TDbTarget& ADb);

// Backs up, verifies unless told not to, and keeps the time of the backup
// in the database. Raises with a Russian message; a cancel raises EAbort.
// Either way nothing is left under AJob.File but a finished backup.
TBackupResult BackupDatabase(const TBackupJob& AJob);

struct TRestoreJob {
  QString File;     // the backup (on the server for a target there)
  TDbTarget Target;  // a new database
  int ProgramVersion = 0;  // refuse a copy of a newer database; 0: no check
  TServiceLines Lines;
  TStageHook Stage;
  const std::atomic<bool>* Cancel = nullptr;
};

// Restores into a new database: refuses a target that exists, a disk
// without room, a file that is no backup, a backup of another program's
// database and a database newer than the program, each in Russian; a
// failed or cancelled restore leaves no database under the target's name.
void RestoreDatabase(const TRestoreJob& AJob);

// Sets DataBaseName in the client.ini AIniFile, keeping its other lines;
// the file is replaced whole or not at all.
void SwitchClientIni(const QString& AIniFile, const QString& ADbName);
