/*
 * Locates companion files by comparing the executable's folder with build paths compiled in as
 * macros, preferring build-tree or installed copies accordingly.
 */
#include "installpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "buildconfig.h"

namespace {

QString ExeDir() {
  // Without an application object there is no executable folder to ask for, so the current one
  // stands in.
  return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

bool IsExecutable(const QString& AFile) {
  const QFileInfo f(AFile);
  return f.isFile() && f.isExecutable();
}

}  // namespace

bool RunsFromBuildTree() {
  // A canonical path has its links resolved and is empty when the folder doesn't exist.
  const QString build = QFileInfo(QStringLiteral(TERVALON_BUILD_DIR)).canonicalFilePath();
  const QString exe = QFileInfo(ExeDir()).canonicalFilePath();
  // The added slash keeps "/b/build2" from passing as inside "/b/build".
  return !build.isEmpty() && (exe == build || exe.startsWith(build + QLatin1Char('/')));
}

QString DescriptionDir() {
  const QString installed = QDir::cleanPath(QDir(ExeDir()).filePath(QStringLiteral(TERVALON_BIN_TO_DESCRIPTION)));
  const QString source = QStringLiteral(TERVALON_SOURCE_DESCRIPTION_DIR);
  const QString manifest = QStringLiteral("manifest.json");
  // The manifest decides whether a folder counts as present.
  if (RunsFromBuildTree() && QFileInfo(QDir(source).filePath(manifest)).isFile()) return source;
  if (QFileInfo(QDir(installed).filePath(manifest)).isFile()) return installed;
  // Neither: the creator says that the description is missing there.
  return RunsFromBuildTree() ? source : installed;
}

QString InitDbProgram() {
  const QString name = QStringLiteral("tervalon-initdb");
  const QString beside = QDir(ExeDir()).filePath(name);
  if (IsExecutable(beside)) return beside;
  if (RunsFromBuildTree() && IsExecutable(QStringLiteral(TERVALON_BUILD_INITDB)))
    return QStringLiteral(TERVALON_BUILD_INITDB);
  return QStandardPaths::findExecutable(name);
}
