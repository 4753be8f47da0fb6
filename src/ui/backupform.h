#pragma once

// "Резервная копия…": the backup of the open database through the engine's
// service manager, its lines as they come, "Отмена", then unless declined
// the verification (the copy restored into a temporary file and every
// described table's rows counted against the database); the result said
// plainly. Also where the reminder's number of days is set.

#include "dbbackup.h"
#include "jobform.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QToolButton;

class TBackupForm : public TJobForm {
  Q_OBJECT
 public:
  explicit TBackupForm(QWidget* AOwner);

  QLabel* lbLast;
  QLineEdit* leFile;
  QToolButton* btBrowse;
  QCheckBox* cbVerify;
  QSpinBox* seDays;

  // The outcome of the last run, for the tests.
  TBackupResult Result;
  bool Succeeded = false;

 protected:
  void Start() override;

 private:
  void Finished(std::exception_ptr AFailure);
  void SaveDays();
  TDbTarget FDb;
  int FTables = 0;
};
