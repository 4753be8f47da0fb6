#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TDB;

// The Firebird server on loopback and a relay in front of it that holds
// every packet 5 ms each way (a 10 ms round trip), for the benchmarks that
// measure the program over a network. The server is started when none
// listens and stopped afterwards only then; the relay (delayrelay.py) runs
// as long as this object.
class TBenchNet {
 public:
  TBenchNet();
  ~TBenchNet();
  TBenchNet(const TBenchNet&) = delete;
  TBenchNet& operator=(const TBenchNet&) = delete;

  // Empty when the server and the relay are up; else why not.
  QString Error() const { return FError; }
  // Copies a database file where the server may open it; returns its path.
  QString Share(const QString& ASource, const QString& AName);
  // The connection string of a shared file, through the relay or directly.
  QString Conn(const QString& APath, bool ADelayed) const;
  // Connects ADB as client.ini would, optionally with the engine's wire
  // compression, and starts its reading transaction.
  void Open(TDB& ADB, const QString& AConn, bool ACompress) const;

 private:
  QString FError;
  QString FPassword;
  QTemporaryDir FDir;
  QProcess FRelay;
  int FPort = 0;
  bool FStartedServer = false;
};

// Milliseconds since AStart in nanoseconds of a QElapsedTimer, for printing.
inline double Ms(qint64 ANs) { return double(ANs) / 1e6; }
