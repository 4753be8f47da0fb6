#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

// Runs the database creator (tervalon-initdb) and kills it when it reports
// the step that begins with AStep, so that the test stops it at a place in
// its work rather than at a moment of the clock. Returns true when it was
// killed there, false when it ended before reporting the step (its output
// is then in AOutput).
inline bool KillCreatorAtStep(const QString& AProgram, const QStringList& AArgs, const QString& AStep,
                              QString* AOutput = nullptr,
                              const QProcessEnvironment& AEnv = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(AEnv);
  p.start(AProgram, AArgs);
  if (!p.waitForStarted()) return false;
  QString out;
  QElapsedTimer limit;
  limit.start();
  while (limit.elapsed() < 300000) {
    while (p.canReadLine()) {
      const QString line = QString::fromUtf8(p.readLine());
      out += line;
      if (line.startsWith(AStep)) {
        p.kill();
        p.waitForFinished();
        if (AOutput) *AOutput = out;
        return true;
      }
    }
    if (p.state() == QProcess::NotRunning) break;
    p.waitForReadyRead(1000);
  }
  p.waitForFinished();
  out += QString::fromUtf8(p.readAll());
  if (AOutput) *AOutput = out + QString::fromUtf8(p.readAllStandardError());
  return false;
}
