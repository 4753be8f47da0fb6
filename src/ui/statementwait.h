#pragma once

#include <functional>

class QWidget;
class TIBDatabase;

// Runs AWork (a statement and the reading of its first rows) on a worker
// thread. Work that ends within a tenth of a second is simply waited for;
// longer work runs while the program stays painted. After a moment the
// wait cursor shows and "Отменить" appears: in the status bar of the main
// window, else at the foot of the window of AWidget. The button or Esc
// cancels the statement in the engine; meanwhile the mouse and keyboard
// reach nothing else. AWork touches no widget and nothing the interface
// thread uses.
class TStatementWait {
 public:
  // Answers false when the work was cancelled (its result is then to be
  // dropped, even when it came through); rethrows the work's failure.
  static bool Run(QWidget* AWidget, TIBDatabase* ADatabase, const std::function<void()>& AWork);
  // Whether a wait runs now: work that would use the connection from the
  // interface thread waits for it.
  static bool Running();

  // How long the work runs before the cancel button shows, in ms.
  static inline int ShowDelay = 400;
  // Called on the interface thread once the cancel button shows (tests).
  static inline std::function<void()> OnShown;
};
