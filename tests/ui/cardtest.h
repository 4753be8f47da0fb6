#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "../edit/editfixture.h"
#include "modaltest.h"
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
