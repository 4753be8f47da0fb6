#pragma once

// Shared by the tests of backups, restores and upgrades: the kept old
// database unpacked, a process of the database tool stopped by kill -9 at
// a line it prints, a table's rows read whole.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <map>
#include <signal.h>

#include "ibdatabase.h"
#include "ibsql.h"

namespace backuptest {

// gzip -dc of AGz into ADest.
inline bool Gunzip(const QString& AGz, const QString& ADest) {
  QProcess p;
  p.setStandardOutputFile(ADest);
  p.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), AGz});
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Starts the tool with AArgs and kills it (SIGKILL) as soon as it prints a
// line containing AAt; returns whether it was killed there (false: it
// ended first). AOut receives what it printed.
inline bool KillAt(const QString& ATool, const QStringList& AArgs, const QString& AAt, QString* AOut = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(ATool, AArgs);
  if (!p.waitForStarted(10000)) return false;
  QString out;
  bool killed = false;
  while (!killed && (p.state() != QProcess::NotRunning || p.canReadLine())) {
    if (!p.canReadLine()) p.waitForReadyRead(200);
    while (p.canReadLine()) {
      const QString line = QString::fromUtf8(p.readLine());
      out += line;
      if (line.contains(AAt)) {
        ::kill(pid_t(p.processId()), SIGKILL);
        killed = true;
        break;
      }
    }
  }
  p.waitForFinished(30000);
  out += QString::fromUtf8(p.readAll());
  if (AOut) *AOut = out;
  return killed;
}

inline QStringList Params() { return {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")}; }

// Every row of a table as text, by its key (the first column), with the
// columns AColumns (all when empty).
inline std::map<QString, QString> TableRows(const QString& APath, const QString& ATable,
                                            const QStringList& AColumns = {}) {
  TIBDatabase db;
  db.DatabaseName = APath;
  db.Params = Params();
  db.Open();
  TIBTransaction t(&db);
  t.Params = {QStringLiteral("read"), QStringLiteral("concurrency")};
  t.StartTransaction();
  TIBSQL q(&db, &t);
  q.SetText(QStringLiteral("select %1 from %2").arg(AColumns.isEmpty() ? QStringLiteral("*") : AColumns.join(QLatin1Char(',')), ATable));
  std::map<QString, QString> r;
  q.ForEachRow([&] {
    QStringList v;
    for (int i = 0; i < q.FieldCount(); ++i) v << (q.Field(i).IsNull() ? QStringLiteral("<null>") : q.Field(i).AsString());
    r[v.first()] = v.join(QLatin1Char('|'));
  });
  t.Commit();
  return r;
}

// Runs statements on APath, each committed.
inline void ExecOn(const QString& APath, const QStringList& AStatements) {
  TIBDatabase db;
  db.DatabaseName = APath;
  db.Params = Params();
  db.Open();
  TIBTransaction t(&db);
  for (const QString& s : AStatements) {
    t.StartTransaction();
    TIBSQL q(&db, &t);
    q.SetText(s);
    q.ExecQuery();
    q.Close();
    t.Commit();
  }
}

inline QStringList Files(const QString& ADir) { return QDir(ADir).entryList(QDir::Files, QDir::Name); }

}  // namespace backuptest
