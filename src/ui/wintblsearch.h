#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QLineEdit;
class QTimer;
class QWidget;

// The quick search line above a grid: what is typed applies after a short
// pause (or at once with Enter or Down, which then give the keys to the
// grid); Esc clears it, Ctrl+F anywhere in the panel focuses it.
class TWinTblSearch {
 public:
  // AApply applies the line's text; ALeave moves the focus to the grid.
  TWinTblSearch(QWidget* APanel, std::function<void()> AApply, std::function<void()> ALeave);
  QLineEdit* Edit() const { return FEdit; }
  // The text as it is applied.
  QString Text() const;
  // Stops the pause; Again starts it anew (typed while a statement ran).
  void Stop();
  void Again();

 private:
  QPointer<QLineEdit> FEdit;
  QPointer<QTimer> FTimer;
};
