#pragma once

#include <QDialog>
#include <QProcess>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

// The first start, when no client.ini is found anywhere: the person either
// has the demo database created in the user's data folder (the creator runs
// as a separate process while the dialog shows its steps) or names an
// existing database, a file or "host:/path". Only then is the user's
// client.ini written; cancelling writes nothing.
class TFirstStartForm : public QDialog {
  Q_OBJECT
 public:
  // AIniFile: the client.ini to write; ADataDir: the folder of the demo.
  TFirstStartForm(QWidget* AOwner, const QString& AIniFile, const QString& ADataDir);
  ~TFirstStartForm() override;

  QRadioButton* rbDemo;
  QRadioButton* rbExisting;
  QLineEdit* leDbName;
  QPushButton* btBrowse;
  QLabel* lbStep;
  QProgressBar* pb;
  QPushButton* btOk;
  QPushButton* btCancel;

  // The database creator run for the demo (tervalon-initdb).
  QString InitDbProgram;

  QString DemoPath() const;
  QString IniFile() const { return FIniFile; }
  bool Creating() const { return FProcess != nullptr; }

  void btOkClick();
  void reject() override;

 private:
  void UseExisting();
  void StartDemo();
  void ReadSteps();
  void DemoFinished(int AExitCode, QProcess::ExitStatus AStatus);
  void DemoFailed(const QString& AText);
  void EndProcess();
  void SetBusy(bool ABusy);
  void WriteIni(const QString& ADbName);

  QString FIniFile;
  QString FDataDir;
  QProcess* FProcess = nullptr;
  QString FStderr;
};
