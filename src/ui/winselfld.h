#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>

class QWidget;
class TFld;
class TFldList;
class TObj;
class TWinBotBtns;
class TWinTreeObj;

// The modal field chooser "Выбор поля": the fields of an object with those
// behind its foreign keys; answers the chosen field and the keys that lead
// to it.
class TWinSelFld {
 public:
  TWinSelFld(QWidget* AOwner, QWidget* AParentPosition);
  ~TWinSelFld();
  TWinSelFld(const TWinSelFld&) = delete;
  TWinSelFld& operator=(const TWinSelFld&) = delete;

  void Init(TObj* AObj);
  // True when closed with OK; Fld and Path then hold the choice.
  bool Execute();

  QDialog* Form() const { return FForm; }
  std::unique_ptr<TWinTreeObj> WinTreeObj;
  TWinBotBtns* WinBotBtns = nullptr;  // belongs to the form
  TFld* Fld = nullptr;
  // The foreign keys to the chosen field's object, outermost first: the
  // tree's list, valid while the chooser lives.
  const TFldList* Path = nullptr;

 private:
  QPointer<QDialog> FForm;
  QPointer<QWidget> FParentPosition;
};
