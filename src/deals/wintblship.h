#pragma once

#include "wintbl.h"

// The shipments of a deal: a new shipment is added in the shipment card,
// which lists the quantities left to ship; an existing one opens the
// ordinary card.
class TWinTblShip : public TWinTbl {
 public:
  using TWinTbl::TWinTbl;
  TWinCard* CreateWinCard(bool ANew) override;
};
