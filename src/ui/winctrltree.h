#pragma once

#include <QColor>
#include <QMetaObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "codes.h"
#include "ownlist.h"
#include "variant.h"

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QTabWidget;
class QWidget;
class TAtrItem;
class TCtrlTree;
class TIBSQL;
class TObj;
class TWinCtrlTree;
class TWinSelVal;

using TWinCtrlTreeNotify = std::function<void(TWinCtrlTree* ASender)>;

// The control of one node of a card's control tree: made from the node's
// type and stored geometry, it carries the value between the control and
// the attribute item of the node's field in both directions. The wrappers
// form the same tree as the nodes; a wrapper owns its child wrappers, the
// controls belong to the card's form.
class TWinCtrlTree : public TOwnList<TWinCtrlTree> {
 public:
  TWinCtrlTree(QObject* AOwner, QWidget* AParent, TCtrlTree* ACtrlTree);
  virtual ~TWinCtrlTree();

  // Overridable, in this order.
  virtual QString GetTblSId();
  virtual Variant GetValue();
  virtual void SetValue(const Variant& AValue);

  Variant Value() { return GetValue(); }
  QString Caption() const;
  void SetCaption(const QString& AValue);
  bool ShowButton() const;
  void SetShowButton(bool AValue);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue);
  // The item's flag when an item is bound, else the wrapper's own; a text
  // that could not be taken counts as a change too.
  bool Modified() const;
  void SetModified(bool AValue);

  // The change handler of the control (user input).
  void OnWinControlChange();
  // Called by the item when its value was set from elsewhere.
  void AtrItemChange(TAtrItem* AAtrItem);
  // Shows the value in the control without sending it back to the item.
  void FillFrom(const Variant& AValue);
  // Key filter of numeric edits: "," and "." become the locale's decimal
  // separator.
  void OnKeyPress(QObject* ASender, QChar& AKey);
  // Brings every tab on the way to the root to the front, then focuses
  // the control.
  void SetFocus();
  // A page control grows to hold the controls of its tabs.
  void HoldChildren();
  // The widget that takes the input focus for this node, or none.
  QWidget* FocusWidget() const;

  // The conversion error of the text the control shows, empty while the
  // text is a valid value of the field.
  QString InputError() const { return FInputError; }
  void ClearInputError();

  TCtrlTree* CtrlTree = nullptr;
  QWidget* WinControl = nullptr;
  QLabel* LabelControl = nullptr;
  TWinCtrlTree* ParentWinCtrlTree = nullptr;
  TWinCtrlTreeNotify OnChange;
  TAtrItem* AtrItem = nullptr;

  // The pieces of the control, by type (none where the type has none).
  QLineEdit* Edit = nullptr;
  QAction* ButtonAction = nullptr;  // the chooser button at the edit's right end
  QDateEdit* DateEdit = nullptr;
  QCheckBox* DateCheck = nullptr;
  QCheckBox* CheckBox = nullptr;
  QPushButton* Button = nullptr;
  QTabWidget* PageControl = nullptr;

 protected:
  TCtrlType CtrlType() const { return FCtrlType; }
  // Connects a control's signal to the change flow; undone when the
  // wrapper is freed.
  void Track(const QMetaObject::Connection& AConnection) { FConnections.push_back(AConnection); }
  // Raises "<AOperation>: Неизвестный тип контрола "<type>"."
  [[noreturn]] void RaiseUnknownType(const QString& AOperation) const;

  bool FReadOnly = false;
  bool FModified = false;
  std::unique_ptr<TIBSQL> IBSQLS;

 private:
  void CreateControl(QObject* AOwner, QWidget* AParent);
  void PlaceControl(QWidget* AParent);
  void Shade(QWidget* AWidget, bool AReadOnly);
  TCtrlType FCtrlType = ctNone;
  bool FFilling = false;  // the control is being filled from the item
  QString FInputError;
  std::vector<QMetaObject::Connection> FConnections;
  QObject* FKeyFilter = nullptr;
};

// The wrapper of a link field: a read-only edit with the referenced
// record's display text and a button (or F2) that opens the value chooser.
class TWinCtrlTreeObj : public TWinCtrlTree {
 public:
  TWinCtrlTreeObj(QObject* AOwner, QWidget* AParent, TCtrlTree* ACtrlTree);

  Variant GetValue() override;
  void SetValue(const Variant& AValue) override;
  // Overridable, in this order.
  virtual void SelectValue();
  virtual void BeforeSelect();

  Variant ObjRecId;
  TWinSelVal* WinSelVal = nullptr;  // the chooser while it is open
  TObj* Obj = nullptr;
};
