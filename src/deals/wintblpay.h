#pragma once

#include "wintbl.h"

// The payments of a deal: a new payment is added in the payment card, which
// spreads it over the deal's products; an existing one opens the ordinary
// card.
class TWinTblPay : public TWinTbl {
 public:
  using TWinTbl::TWinTbl;
  TWinCard* CreateWinCard(bool ANew) override;
};
