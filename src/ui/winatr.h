#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "variant.h"

class QObject;
class QWidget;
class TAtr;
class TCard;
class TCtrlTree;
class TFld;
class TObjLink;
class TWinCtrlTree;

// The attribute panel of a card: the record's attribute set and one
// control wrapper per node of the card's control tree, bound to the items
// of their fields.
//
// CreateAtr is overridable; since a constructor cannot reach a derived
// class, Init runs it when no attribute set was made before.
class TWinAtr {
 public:
  TWinAtr(QObject* AOwner, QWidget* AParent);
  virtual ~TWinAtr();
  // Gives the keyboard focus to the first control that takes input (not a
  // read-only one); false when there is none.
  bool FocusFirstEditable();
  TWinAtr(const TWinAtr&) = delete;
  TWinAtr& operator=(const TWinAtr&) = delete;

  // Overridable, in this order.
  virtual void WriteRecId(const Variant& Value);
  virtual TWinCtrlTree* CreateWinCtrlTree(QObject* AOwner, QWidget* AParent, TCtrlTree* ACtrlTree);
  virtual void CreateAtr();
  virtual void Post();
  virtual void InitDefaultValues(TObjLink* AObjLink, const Variant& AParentId);

  void Init(TCard* ACard);
  TWinCtrlTree* CreateControls(TWinCtrlTree* AParentWinCtrlTree, TCtrlTree* ACtrlTree);
  TWinCtrlTree* GetWinCtrlTreeByCtrlTree(const TCtrlTree* ACtrlTree) const;
  TWinCtrlTree* GetWinCtrlTreeByFld(const TFld* AFld) const;
  TWinCtrlTree* GetWinCtrlTreeByField(const QString& AField) const;
  TWinCtrlTree* GetWinCtrlTreeByCtrlTreeSId(const QString& ASId) const;
  // Frees the wrapper's control and label and removes it from its parent
  // wrapper (which frees it).
  void DeleteWinCtrlTree(TWinCtrlTree* AWinCtrlTree);
  bool Modified() const;
  void RefreshArgFlieds();
  Variant RecId() const;
  void SetRecId(const Variant& Value) { WriteRecId(Value); }
  // Clears the modified marks of the items and of the wrappers.
  void SetModifiedFalse();

  QObject* Owner = nullptr;
  QWidget* Parent = nullptr;
  std::unique_ptr<TWinCtrlTree> RootWinCtrlTree;
  std::unique_ptr<TAtr> Atr;

 protected:
  // Every wrapper but the root read-only as the node asks for the mode.
  void SetReadOnlyByMode();
  // A control whose text is no value of its field refuses the store.
  void CheckInput();
  TWinCtrlTree* Find(const std::function<bool(TWinCtrlTree*)>& APred) const;
  TCard* Card = nullptr;
};
