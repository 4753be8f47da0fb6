#include "fblockdir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* LockVariable = "FIREBIRD_LOCK";

}  // namespace

// A folder of this account only: made with mode 0700 when missing; an
// existing one must be a real folder (no link) owned by this account.
bool MakePrivateLockDir(const QString& APath) {
  const QByteArray path = QFile::encodeName(APath);
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) return false;
  return true;
}

namespace {

// The runtime folder is used only when it is a folder of this account.
bool UsableRuntimeDir(const QString& APath) {
  if (APath.isEmpty() || !QDir::isAbsolutePath(APath)) return false;
  struct stat st {};
  const QByteArray path = QFile::encodeName(APath);
  return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

}  // namespace

QString OwnEmbeddedLockDir(const QString& ARuntimeDir, const QString& ATempDir, uint AUid) {
  if (UsableRuntimeDir(ARuntimeDir)) return QDir(ARuntimeDir).filePath(QStringLiteral("firebird"));
  return QDir(ATempDir).filePath(QStringLiteral("firebird-lock-%1").arg(AUid));
}

QString UseOwnEmbeddedLockDir() {
  static QString chosen;
  static std::once_flag once;
  std::call_once(once, [] {
    if (qEnvironmentVariableIsSet(LockVariable)) {
      chosen = qEnvironmentVariable(LockVariable);
      return;
    }
    const QString dir = OwnEmbeddedLockDir(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath(), ::getuid());
    if (!MakePrivateLockDir(dir)) return;
    qputenv(LockVariable, QFile::encodeName(dir));
    chosen = dir;
  });
  return chosen;
}
