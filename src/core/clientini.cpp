/*
 * Works out where client.ini may lie and picks the one to use. The folders are tried in order of
 * preference and the first that holds the file wins; the user's own path also appears in the
 * message shown when none does.
 */
#include "clientini.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString FileName = QStringLiteral("client.ini");
const QString AppFolder = QStringLiteral("tervalon");

QString ExeDir() {
  // Qt knows the executable's folder only once an application object exists; before that the
  // current folder stands in.
  return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

}  // namespace

QStringList ClientIniPlaces(const QString& AExeDir, const QString& AUserConfigDir, const QString& ASystemDir) {
  return {QDir(AExeDir).filePath(FileName), QDir(AUserConfigDir).filePath(FileName),
          QDir(ASystemDir).filePath(FileName)};
}

QStringList ClientIniPlaces() {
  // Derived from UserClientIni, so the place searched and the file named to the user stay the
  // same.
  return ClientIniPlaces(ExeDir(), QFileInfo(UserClientIni()).path(), QStringLiteral("/etc/tervalon"));
}

// A folder of that name does not count.
bool ClientIniExists(const QString& AFileName) { return !AFileName.isEmpty() && QFileInfo(AFileName).isFile(); }

QString FindClientIni(const QStringList& APlaces) {
  for (const QString& p : APlaces)
    if (ClientIniExists(p)) return p;
  // For an empty list this gives an empty string, where indexing would fail.
  return APlaces.value(0);
}

QString UserClientIni() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return QDir(base).filePath(AppFolder + QLatin1Char('/') + FileName);
}

QString UserDataDir() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(AppFolder);
}

QString MissingClientIniText(const QStringList& APlaces, const QString& ADefaultDb) {
  QStringList quoted;
  for (const QString& p : APlaces) quoted << QLatin1Char('"') + p + QLatin1Char('"');
  // All three texts go in through one call, so a "%1" inside a path is left as it is.
  return QStringLiteral("Файл настроек client.ini не найден ни в одном из мест, где он ищется: %1; база данных "
                        "\"%2\" взята по умолчанию. Запустите программу заново и выберите базу данных или "
                        "запишите её в свой файл настроек \"%3\" (строка DataBaseName= в разделе [DataBase]).")
      .arg(quoted.join(QStringLiteral(", ")), ADefaultDb, UserClientIni());
}

bool IsServerPath(const QString& APath) {
  const qsizetype colon = APath.indexOf(QLatin1Char(':'));
  return colon > 1;  // "C:/…" is a drive letter
}
