#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>

// Runs AAct on the next modal widget of class T once it is shown, looking
// again at every turn of the event loop. When none comes up within
// ATimeoutMs the watch ends; a modal dialog still up then is rejected, so
// that the test fails on its checks instead of hanging. The watch also
// ends with AContext (the application when none is given).
template <class T>
void OnModal(std::function<void(T*)> AAct, QWidget* ANotThis = nullptr, QObject* AContext = nullptr,
             int ATimeoutMs = 10000) {
  const QDeadlineTimer deadline(ATimeoutMs);
  auto step = std::make_shared<std::function<void()>>();
  QObject* context = AContext ? AContext : qApp;
  *step = [AAct, ANotThis, deadline, context, weak = std::weak_ptr<std::function<void()>>(step)] {
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (w && w != ANotThis && w->isVisible()) {
      AAct(w);
      return;
    }
    if (deadline.hasExpired()) {
      qWarning("OnModal: no %s came up in time", T::staticMetaObject.className());
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d && d != ANotThis) d->reject();
      return;
    }
    if (auto again = weak.lock()) QTimer::singleShot(0, context, [again] { (*again)(); });
  };
  QTimer::singleShot(0, context, [step] { (*step)(); });
}

// Answers the next message box with the button of that text; its text
// goes to *AText (when given).
inline void AnswerMsg(const QString& AButton, QString* AText, QObject* AContext = nullptr) {
  OnModal<QMessageBox>(
      [AButton, AText](QMessageBox* box) {
        if (AText) *AText = box->text();
        for (QAbstractButton* b : box->buttons())
          if (b->text() == AButton) {
            b->click();
            return;
          }
        box->reject();
      },
      nullptr, AContext);
}
