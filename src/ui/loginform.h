#pragma once

#include <QDialog>

class QLineEdit;
class QProgressBar;
class QPushButton;

// The log-in dialog: connects, loads the model while the progress bar
// follows, and checks the user; a failure keeps it open for another try.
class TLoginForm : public QDialog {
  Q_OBJECT
 public:
  explicit TLoginForm(QWidget* AOwner);

  QLineEdit* leLogin;
  QLineEdit* lePass;
  QProgressBar* pb;
  QPushButton* btOk;
  QPushButton* btCancel;

  void btOkClick();
};
