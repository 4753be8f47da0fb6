#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <functional>

// Passes the key presses of a control to a handler first; a press the
// handler answers true for goes no further.
class TKeyFilter : public QObject {
 public:
  TKeyFilter(QObject* AParent, std::function<bool(QKeyEvent*)> AHandler)
      : QObject(AParent), FHandler(std::move(AHandler)) {}

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::KeyPress && FHandler(static_cast<QKeyEvent*>(AEvent))) return true;
    return QObject::eventFilter(AWatched, AEvent);
  }

 private:
  std::function<bool(QKeyEvent*)> FHandler;
};
