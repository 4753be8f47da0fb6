#pragma once

#include "variant.h"
#include "wincard.h"

class TWinTblProd;

// The card of a new shipment of a deal: the shipment's own fields above,
// the deal's products below with the quantity to ship now, which starts
// with what is left to ship. OK stores the shipment with one part per
// product with a quantity, all at once. An existing shipment is edited as
// any other record.
class TWinCardShip : public TWinCard {
 public:
  using TWinCard::TWinCard;

  void PostCard() override;
  void CreateWinDetBook() override;
  void InitDefaultValues(TObjLink* AObjLink, const Variant& AParentId) override;
  // A quantity typed over the rest it started with is a change that
  // Cancel asks about.
  bool Modified() const override;

  TWinTblProd* WinTblProd() const;

 private:
  void CheckShippedUnchanged(const std::vector<int>& ARows);
};
