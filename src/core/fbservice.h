#pragma once

// Backups and restores through the engine's service manager (what gbak
// asks for, through the client library's service interface): the job runs
// in the engine, its output comes back line by line.

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// Where the service manager is and who asks it.
struct TServiceLogin {
  QString Host;  // "host" or "host/port"; empty: the embedded engine in this process
  QString User = QStringLiteral("SYSDBA");
  QString Password;  // empty: none given
};

// Splits a database name as client.ini gives it ("host:/path",
// "host/port:path" or a file) into the service's host and the path the
// engine there sees.
void SplitDatabaseName(const QString& AName, QString& AHost, QString& APath);

// Called with every line the job writes; ACancel, when it turns true, stops
// the job (the engine ends it and the call raises EAbort).
using TServiceLines = std::function<void(const QString&)>;

// Backs the database APath (as the engine at ALogin.Host sees it) up into
// AFile there, verbose. Raises ExceptionPos with a Russian message and the
// engine's text on a failure.
void ServiceBackup(const TServiceLogin& ALogin, const QString& APath, const QString& AFile, const TServiceLines& ALines,
                   const std::atomic<bool>* ACancel);
// Restores AFile into a new database APath (never over an existing one).
void ServiceRestore(const TServiceLogin& ALogin, const QString& AFile, const QString& APath,
                    const TServiceLines& ALines, const std::atomic<bool>* ACancel);
