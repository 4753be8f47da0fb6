#pragma once

// A dialog for a long job of the database (backup, restore, upgrade): the
// form's own fields above, then the step under way, a progress bar and the
// engine's lines as they come, and "Отмена", which stops the job. The job
// runs on a thread of its own; the dialog cannot close while it runs.

#include <QDialog>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>

class QFormLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TJobForm : public QDialog {
  Q_OBJECT
 public:
  TJobForm(QWidget* AOwner, const QString& ATitle, const QString& AStartCaption);
  ~TJobForm() override;

  QFormLayout* flOptions;
  QLabel* lbStage;
  QProgressBar* pb;
  QPlainTextEdit* mmLog;
  QPushButton* btStart;
  QPushButton* btCancel;

  bool Running() const { return FThread.joinable(); }
  // Ends when the job has ended (tests and the program's end).
  void WaitJob();

 protected:
  // What "Начать" does; runs on the dialog's thread.
  virtual void Start() = 0;
  // Runs AWork on the job's thread and ADone back here with its failure
  // (none: success). AWork's hooks may be called from the job's thread.
  void RunJob(std::function<void()> AWork, std::function<void(std::exception_ptr)> ADone);
  // Thread-safe: a line of the engine's output, the step under way, a step
  // of the progress bar.
  void AddLine(const QString& ALine);
  void SetStage(const QString& AStage);
  void Step();
  void SetSteps(int AMax);
  void SetFieldsEnabled(bool AEnabled);
  std::atomic<bool> FCancel{false};

  void reject() override;
  void closeEvent(QCloseEvent* AEvent) override;

 private:
  std::thread FThread;
  QWidget* FOptions;
};
