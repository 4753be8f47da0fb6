/*
 * Brings up a loopback Firebird server and a delaying relay in the constructor, then hands out
 * shared database files and connection strings that reach them directly or through the relay. Each
 * setup step that fails leaves its reason in FError and ends the constructor, so a caller has to
 * look at Error() before using the object. After that the order is Share for a file, Conn for its
 * string, and Open to connect with the password found at the start. The destructor ends the relay
 * first and then stops the server, if this object started it.
 */
#include "benchnet.h"

#include <QFile>
#include <QRegularExpression>

#include "ibdatabase.h"
#include "tdb.h"

namespace {

const QString BenchDir = QStringLiteral(TERVALON_BENCH_DIR);

QString ServerScript() { return BenchDir + QStringLiteral("/../tests/server/fbserver.sh"); }

// The server's SYSDBA password as Debian's package records it.
QString ServerPassword() {
  // A variable that is set but empty still wins over the file; the constructor then reports a
  // missing password.
  if (qEnvironmentVariableIsSet("TERVALON_TEST_SERVER_PASSWORD"))
    return qEnvironmentVariable("TERVALON_TEST_SERVER_PASSWORD");
  QFile f(QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  // MultilineOption lets ^ match at any line of the file, and the quotes are optional:
  // ISC_PASSWORD="abc" and ISC_PASSWORD=abc both give abc.
  const QRegularExpression re(QStringLiteral("^ISC_PASSWORD=\"?([^\"\\n]*)\"?"), QRegularExpression::MultilineOption);
  const auto m = re.match(QString::fromUtf8(f.readAll()));
  return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

TBenchNet::TBenchNet() {
  FPassword = ServerPassword();
  if (FPassword.isEmpty()) {
    FError = QStringLiteral("no SYSDBA password: set TERVALON_TEST_SERVER_PASSWORD");
    return;
  }
  // The server runs as its own user: the folder must be open to it.
  QFile::setPermissions(FDir.path(), QFileDevice::Permissions(0x7777));
  QProcess server;
  server.setProcessChannelMode(QProcess::MergedChannels);
  server.start(ServerScript(), {QStringLiteral("start"), FDir.filePath(QStringLiteral("fbserver"))});
  server.waitForFinished(30000);
  const QString said = QString::fromLocal8Bit(server.readAll()).trimmed();
  if (server.exitStatus() != QProcess::NormalExit || server.exitCode() != 0) {
    FError = QStringLiteral("the Firebird server did not start: ") + said;
    return;
  }
  // The script's output decides who owns the server: without the word "started" the destructor
  // leaves it running.
  FStartedServer = said.contains(QStringLiteral("started"));

  FRelay.start(QStringLiteral("python3"),
               {BenchDir + QStringLiteral("/delayrelay.py"), QStringLiteral("127.0.0.1"), QStringLiteral("3050"),
                QStringLiteral("5")});
  if (!FRelay.waitForStarted(10000)) {
    FError = QStringLiteral("the relay did not start");
    return;
  }
  // The empty body is intended: the wait itself reads more output until a whole line is there, or
  // ends when 10 s pass without data or the relay exits.
  while (!FRelay.canReadLine() && FRelay.waitForReadyRead(10000)) {
  }
  const QString line = QString::fromLatin1(FRelay.readLine()).trimmed();
  // "port 40123" gives 40123; any other text, or no line at all, gives 0 and so an error.
  FPort = line.startsWith(QStringLiteral("port ")) ? line.mid(5).toInt() : 0;
  if (FPort <= 0) FError = QStringLiteral("the relay said: ") + line;
}

TBenchNet::~TBenchNet() {
  if (FRelay.state() != QProcess::NotRunning) {
    FRelay.closeWriteChannel();  // the relay ends with its standard input
    if (!FRelay.waitForFinished(5000)) {
      FRelay.kill();
      FRelay.waitForFinished(5000);
    }
  }
  // Runs while FDir still exists, since members are destroyed only after this body.
  if (FStartedServer)
    QProcess::execute(ServerScript(), {QStringLiteral("stop"), FDir.filePath(QStringLiteral("fbserver"))});
}

QString TBenchNet::Share(const QString& ASource, const QString& AName) {
  const QString path = FDir.filePath(AName);
  // QFile::copy refuses to overwrite, so an earlier copy of the same name has to go first.
  QFile::remove(path);
  if (!QFile::copy(ASource, path)) qFatal("cannot copy %s", qPrintable(ASource));
  QFile::setPermissions(path, QFileDevice::Permissions(0x6666));
  return path;
}

QString TBenchNet::Conn(const QString& APath, bool ADelayed) const {
  return ADelayed ? QStringLiteral("127.0.0.1/%1:%2").arg(FPort).arg(APath) : QStringLiteral("127.0.0.1:") + APath;
}

void TBenchNet::Open(TDB& ADB, const QString& AConn, bool ACompress) const {
  TIBDatabase* db = ADB.IBDB();
  db->DatabaseName = AConn;
  // Replaces the whole list instead of adding to it, so settings of an earlier connection don't
  // remain.
  db->Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + FPassword,
                           QStringLiteral("lc_ctype=UTF8")};
  if (ACompress) db->Params << QStringLiteral("config=WireCompression=true");
  ADB.OpenConnection();
}
