#pragma once

#include "tatr.h"
#include "winatr.h"
#include "wincard.h"
#include "wintbl.h"

// Table views, cards and detail books of an object in the configurator.
// A new view starts with its root column (the key of the object it
// shows) and a new card with its root control and sensible sizes, so that
// the object's data window opens with them at once.

class TAtrTbl : public TAtr {
 public:
  void Post() override;
};

class TWinAtrTbl : public TWinAtr {
 public:
  using TWinAtr::TWinAtr;
  void CreateAtr() override;
};

class TWinCardTbl : public TWinCard {
 public:
  using TWinCard::TWinCard;
  void CreateWinAtr() override;
};

class TWinTblTbl : public TWinTbl {
 public:
  using TWinTbl::TWinTbl;
  TWinCard* CreateWinCard(bool ANew) override;
};

class TAtrCard : public TAtr {
 public:
  void Post() override;
  void SetDefaultValues(TObjLink* AObjLink, const Variant& AParentId) override;
};

class TWinAtrCard : public TWinAtr {
 public:
  using TWinAtr::TWinAtr;
  void CreateAtr() override;
};

class TWinCardCard : public TWinCard {
 public:
  using TWinCard::TWinCard;
  void CreateWinAtr() override;
};

class TWinTblCard : public TWinTbl {
 public:
  using TWinTbl::TWinTbl;
  TWinCard* CreateWinCard(bool ANew) override;
};

class TAtrDetBook : public TAtr {};

class TWinAtrDetBook : public TWinAtr {
 public:
  using TWinAtr::TWinAtr;
  void CreateAtr() override;
};

class TWinCardDetBook : public TWinCard {
 public:
  using TWinCard::TWinCard;
  void CreateWinAtr() override;
};

class TWinTblDetBook : public TWinTbl {
 public:
  using TWinTbl::TWinTbl;
  TWinCard* CreateWinCard(bool ANew) override;
};
