#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

// The description with the demo people's log-ins made unique to a run
// (AStamp_telmar, …), so that a test's engine accounts never meet another
// run's on the shared server.
inline bool CopyDescriptionForRun(const QString& AFrom, const QString& ATo, const QString& AStamp) {
  QDirIterator it(AFrom, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString src = it.next();
    const QString dst = ATo + QLatin1Char('/') + QDir(AFrom).relativeFilePath(src);
    QDir().mkpath(QFileInfo(dst).path());
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QByteArray data = in.readAll();
    for (const char* who : {"telmar", "ivanov", "petrova"})
      data.replace(QByteArray("\"USR_LOGIN\": \"") + who + '"',
                   QByteArray("\"USR_LOGIN\": \"") + AStamp.toUtf8() + '_' + who + '"');
    QFile out(dst);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size()) return false;
  }
  return true;
}
