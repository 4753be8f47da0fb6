#pragma once

#include "winatr.h"
#include "newobjrights.h"
#include "wincard.h"

class TObj;
class TWinCtrlTreeObjTempl;
class ECheckFldException;

// The attribute panel of the object card: a hierarchy can be switched on
// only for a reference book.
class TWinAtrObj : public TWinAtr {
 public:
  using TWinAtr::TWinAtr;
  void WriteRecId(const Variant& Value) override;
  TWinCtrlTree* CreateWinCtrlTree(QObject* AOwner, QWidget* AParent, TCtrlTree* ACtrlTree) override;
  void CreateAtr() override;
  void InitDefaultValues(TObjLink* AObjLink, const Variant& AParentId) override;

  TWinCtrlTree* WCTRef = nullptr;
  TWinCtrlTree* WCTHasTree = nullptr;
  TWinCtrlTreeObjTempl* WCTTempl = nullptr;

 private:
  void UpdateReadOnly();
};

// The object card: stores the OBJ row with the table, its key and its
// group hierarchy in one changing transaction, then brings the model up to
// date.
class TWinCardObj : public TWinCard {
 public:
  using TWinCard::TWinCard;
  void PostCard() override;
  void CreateWinAtr() override;
  void InitDefaultValues(TObjLink* AObjLink, const Variant& AParentId) override;

  // The roles' rights on the new object, stored with its table.
  TNewObjRights NewRights;
};

// A name field of the configurator (a table's or a column's) takes a text
// of any length: a name too long is refused with its reason when the card
// is stored, never cut or dropped while it is typed or pasted.
void FreeNameLength(TWinCtrlTree* AWinCtrlTree);

// Where a field-check error raised by a configurator store is shown: over
// the control of its item, when the card has one.
void PlaceCheckError(TWinAtr* AWinAtr, ECheckFldException& E);
