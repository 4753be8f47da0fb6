#pragma once

// The upgrade of the database to this program's description, run by the
// database tool (tervalon-initdb --upgrade) while the program holds no
// connection to it: a backup first, then the new parts; each line of the
// tool shows as it comes.

#include <QDialog>
#include <QProcess>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TUpgradeForm : public QDialog {
  Q_OBJECT
 public:
  TUpgradeForm(QWidget* AOwner, const QString& ADbName, const QStringList& AParams);
  ~TUpgradeForm() override;

  QLabel* lbStage;
  QProgressBar* pb;
  QPlainTextEdit* mmLog;
  QPushButton* btClose;

  // Runs the upgrade and returns when it has ended; raises with the tool's
  // message when it failed.
  void Run();
  bool Succeeded() const { return FSucceeded; }

 protected:
  void reject() override;

 private:
  void ReadLines();
  QString FDbName;
  QStringList FParams;
  QProcess* FProcess = nullptr;
  QString FStderr;
  bool FSucceeded = false;
  bool FDone = false;
};

// At log-in, on the open connection of DB: refuses a database newer than
// the program; offers "Обновить базу данных" for an older one (or one whose
// upgrade was interrupted) and runs it. Returns true when the database
// stays older because the person declined (the log-in then goes on only if
// the old description is enough).
bool GateDatabaseVersion(QWidget* AParent);

// After a log-in: tells once that the last backup is older than the days
// set (counted from the database's creation when it has none).
void RemindOfBackup(QWidget* AParent);
