#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>

class QListWidget;
class QWidget;
class TObj;
class TObjValue;
class TTemplFldList;
class TWinBotBtns;
class TWinToolBar;

// The modal editor of a value template's fields: one row per field, read
// along its path (Клиент>Город); "Добавить" picks a field with the field
// chooser, "Удалить" drops the focused one.
class TWinObjTempl {
 public:
  TWinObjTempl(QWidget* AOwner, const QString& ACaption, QWidget* AParentPosition);
  ~TWinObjTempl();
  TWinObjTempl(const TWinObjTempl&) = delete;
  TWinObjTempl& operator=(const TWinObjTempl&) = delete;

  // Shows TemplFldList; true when closed with OK.
  bool Execute();

  QDialog* Form() const { return FForm; }
  QListWidget* vt = nullptr;          // belongs to the form
  TWinBotBtns* WinBotBtns = nullptr;  // belongs to the form
  std::unique_ptr<TWinToolBar> WinToolBar;
  TObj* Obj = nullptr;
  std::unique_ptr<TTemplFldList> TemplFldList;

  // The row text of a template field.
  static QString RowText(const TObjValue* AItem);

 private:
  void AddFld();
  void DeleteFld();
  QPointer<QDialog> FForm;
};
