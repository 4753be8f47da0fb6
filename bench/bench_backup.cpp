// The backup and its verification against gbak on the same file in the same
// run: "gbak -b" against the program's backup through the service manager,
// "gbak -c" of that backup against the verification (the restore into a
// temporary file and the row counts of every described table on both
// sides). Usage: bench_backup DB (a file of the embedded engine, e.g. made
// with tervalon-initdb --demo --scale 350).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "dbbackup.h"
#include "errors.h"

namespace {

double RunGbak(const QStringList& AArgs) {
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.start(QStringLiteral("gbak"), AArgs);
  if (!p.waitForFinished(-1) || p.exitCode() != 0) {
    std::fprintf(stderr, "gbak failed: %s\n", p.readAllStandardError().constData());
    std::exit(1);
  }
  return double(t.elapsed()) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_backup DB\n");
    return 2;
  }
  const QString db = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  // Beside the database: the same disk for both.
  QTemporaryDir dir(QFileInfo(db).path() + QStringLiteral("/bench_backup-XXXXXX"));
  const QString user = QStringLiteral("SYSDBA");
  try {
    const double b = RunGbak({QStringLiteral("-b"), QStringLiteral("-user"), user, db, dir.filePath(QStringLiteral("gbak.fbk"))});
    const double c = RunGbak({QStringLiteral("-c"), QStringLiteral("-user"), user, dir.filePath(QStringLiteral("gbak.fbk")),
                              dir.filePath(QStringLiteral("gbak.fdb"))});
    std::printf("gbak -b %.1f s, gbak -c %.1f s (backup %lld MB)\n", b, c,
                QFileInfo(dir.filePath(QStringLiteral("gbak.fbk"))).size() / (1024 * 1024));
    QFile::remove(dir.filePath(QStringLiteral("gbak.fdb")));
    QFile::remove(dir.filePath(QStringLiteral("gbak.fbk")));

    TBackupJob job;
    job.Db = TDbTarget{db, {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")}};
    job.File = dir.filePath(QStringLiteral("program.fbk"));
    qint64 lines = 0;
    job.Lines = [&](const QString&) { ++lines; };
    QElapsedTimer t;
    t.start();
    const TBackupResult r = BackupDatabase(job);
    const double total = double(t.elapsed()) / 1000.0;
    const double pb = double(r.BackupMs) / 1000.0, pv = double(r.VerifyMs) / 1000.0;
    std::printf("program: backup %.1f s (%.2fx gbak -b), verification %.1f s (%.2fx gbak -c), "
                "all %.1f s (%.2fx gbak -b + gbak -c), %lld lines shown, verified: %s\n",
                pb, pb / b, pv, pv / c, total, total / (b + c), lines, r.Verified ? "yes" : "no");
    for (const QString& s : r.Report) std::printf("  %s\n", s.toUtf8().constData());
  } catch (...) {
    std::fprintf(stderr, "%s\n", ExceptionText(std::current_exception()).toUtf8().constData());
    return 1;
  }
  return 0;
}
