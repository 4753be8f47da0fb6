#include "clientini.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString FileName = QStringLiteral("client.ini");
const QString AppFolder = QStringLiteral("tervalon");

QString ExeDir() {
  return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

}  // namespace

QStringList ClientIniPlaces(const QString& AExeDir, const QString& AUserConfigDir, const QString& ASystemDir) {
  return {QDir(AExeDir).filePath(FileName), QDir(AUserConfigDir).filePath(FileName),
          QDir(ASystemDir).filePath(FileName)};
}

QStringList ClientIniPlaces() {
  return ClientIniPlaces(ExeDir(), QFileInfo(UserClientIni()).path(), QStringLiteral("/etc/tervalon"));
}

bool ClientIniExists(const QString& AFileName) { return !AFileName.isEmpty() && QFileInfo(AFileName).isFile(); }

QString FindClientIni(const QStringList& APlaces) {
  for (const QString& p : APlaces)
    if (ClientIniExists(p)) return p;
  return APlaces.value(0);
}

QString UserClientIni() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return QDir(base).filePath(AppFolder + QLatin1Char('/') + FileName);
}

QString UserDataDir() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(AppFolder);
}
