#pragma once

#include <QPointer>
#include <QString>
#include <memory>

#include "variant.h"

#include <QDialog>
class QWidget;
class TObj;
class TWinBotBtns;
class TWinData;

// The modal value chooser: a data window of an object with OK and Cancel;
// answers the key of the row the user picked.
class TWinSelVal {
 public:
  TWinSelVal(QWidget* AOwner, QWidget* AParentPosition);
  ~TWinSelVal();
  TWinSelVal(const TWinSelVal&) = delete;
  TWinSelVal& operator=(const TWinSelVal&) = delete;

  void Init(TObj* AObj, const QString& ATblSId, const QString& AFormCapt);
  // Shows the chooser positioned on Value; true when closed with OK, Value
  // then holding the chosen key (null when no row was focused).
  bool Execute();

  QDialog* Form() const { return FForm; }
  TWinBotBtns* WinBotBtns = nullptr;  // owned by the form
  std::unique_ptr<TWinData> WinData;
  Variant Value;

 private:
  QPointer<QDialog> FForm;
  QPointer<QWidget> ParentPosition;
  TObj* FObj = nullptr;
};
