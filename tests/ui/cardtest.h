#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "../edit/editfixture.h"
#include "errors.h"
#include "tobjlink.h"

// A logged-in copy of the demo database for card tests, with the errors
// that reach the user kept instead of shown.
struct TCardFixture : TEditFixture {
  QStringList Errors;
  QList<QObject*> ErrorParents;

  explicit TCardFixture(const QStringList& AStatements = {}) : TEditFixture(AStatements) {
    UiHooks().ShowError = [this](const QString& AText, QObject* AParent) {
      Errors << AText;
      ErrorParents << AParent;
    };
  }
  ~TCardFixture() { UiHooks().ShowError = nullptr; }

  TObjLink* Link(const QString& ASId) const {
    for (TObj* o : *DB->ObjList)
      if (TObjLink* l = o->ChildList.GetBySId(ASId)) return l;
    return nullptr;
  }
  int Count(const QString& ATable) const {
    return Scalar(QStringLiteral("select count(*) from ") + ATable).AsInteger();
  }
};

// Runs AAct on the next modal widget of class T once it is shown.
template <class T>
void OnModal(std::function<void(T*)> AAct, QWidget* ANotThis = nullptr) {
  QTimer::singleShot(0, [AAct, ANotThis] {
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!w || w == ANotThis || !w->isVisible()) {
      OnModal<T>(AAct, ANotThis);
      return;
    }
    AAct(w);
  });
}

// Answers the next message box with the button of that text; its text
// goes to *AText.
inline void AnswerMsg(const QString& AButton, QString* AText) {
  OnModal<QMessageBox>([AButton, AText](QMessageBox* box) {
    *AText = box->text();
    for (QAbstractButton* b : box->buttons())
      if (b->text() == AButton) {
        b->click();
        return;
      }
    box->reject();
  });
}
