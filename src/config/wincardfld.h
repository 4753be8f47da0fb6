#pragma once

#include "wincard.h"

// The field card: stores the FLD row with its column (and, as the field
// asks, its link and constraint, its sum triggers, its formula rows) in
// one changing transaction, then brings the model up to date and fills a
// new sum field.
class TWinCardFld : public TWinCard {
 public:
  using TWinCard::TWinCard;
  void CreateWinAtr() override;
  void PostCard() override;
};
