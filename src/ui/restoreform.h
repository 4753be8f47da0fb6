#pragma once

// "Восстановить из копии…": a backup restored into a NEW database (never
// over the open one), with the engine's lines and "Отмена"; then the offer
// to switch this desk's client.ini to it.

#include "jobform.h"

class QLineEdit;
class QToolButton;

class TRestoreForm : public TJobForm {
  Q_OBJECT
 public:
  explicit TRestoreForm(QWidget* AOwner);

  QLineEdit* leFile;
  QToolButton* btFile;
  QLineEdit* leTarget;
  QToolButton* btTarget;

  bool Succeeded = false;
  // Set when the person chose to switch client.ini to the restored database.
  bool Switched = false;
  // Asked after a restore; tests answer it.
  std::function<bool(const QString&)> AskSwitch;

 protected:
  void Start() override;

 private:
  void Finished(std::exception_ptr AFailure, const QString& ATarget);
  bool FOnServer = false;
  QString FHost;
};
