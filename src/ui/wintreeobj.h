#pragma once

#include <QTreeView>

#include "tfld.h"

class QObject;
class QWidget;
class TFldTreeModel;
class TObj;

// The tree of an object's fields, the fields behind each foreign key nested
// below it; keeps the focused field and the keys that lead to it.
class TWinTreeObj {
 public:
  TWinTreeObj(QObject* AOwner, QWidget* AParent);
  ~TWinTreeObj();
  TWinTreeObj(const TWinTreeObj&) = delete;
  TWinTreeObj& operator=(const TWinTreeObj&) = delete;

  // Shows the fields of AObj; none: an empty tree.
  void Init(TObj* AObj);

  QTreeView* vt = nullptr;  // belongs to the parent widget
  TFldTreeModel* Model = nullptr;
  // The focused field, none without focus.
  TFld* Fld = nullptr;
  // The foreign keys from the object to the focused field's object,
  // outermost first; not owning.
  TFldList Path{false};

 private:
  void FocusChanged(const QModelIndex& AIndex);
  QMetaObject::Connection FFocusConnection;
};
