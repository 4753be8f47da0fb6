#pragma once

#include "winatr.h"
#include "wincard.h"

// The attribute panel of the link card: its child object is chosen among
// the objects of the metadata.
class TWinAtrDep : public TWinAtr {
 public:
  using TWinAtr::TWinAtr;
  void CreateAtr() override;
  TWinCtrlTree* CreateWinCtrlTree(QObject* AOwner, QWidget* AParent, TCtrlTree* ACtrlTree) override;
};

// The card of a child link: a new link gets its foreign-key field row and
// column in the child's table, its DEP row and its constraint; the delete
// trigger follows its tick; a changed delete rule re-creates the
// constraint. All in one changing transaction, then the model follows.
class TWinCardChildDep : public TWinCard {
 public:
  using TWinCard::TWinCard;
  void CreateWinAtr() override;
  void PostCard() override;
};
