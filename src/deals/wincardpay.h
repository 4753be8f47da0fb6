#pragma once

#include "variant.h"
#include "wincard.h"

class TDealProdSumList;
class TWinTblProd;

// The card of a new payment of a deal: the payment's own fields above, the
// deal's products with check marks below. OK spreads the sum over the
// marked products and stores the payment with one part per product, all
// at once. An existing payment is edited as any other record.
class TWinCardPay : public TWinCard {
 public:
  using TWinCard::TWinCard;

  void PostCard() override;
  void CreateWinDetBook() override;
  void InitDefaultValues(TObjLink* AObjLink, const Variant& AParentId) override;

  TWinTblProd* WinTblProd() const;

 private:
  Currency ReadSum();
  void FillMarked(TDealProdSumList& AList);
  void CheckOwedUnchanged();
  void PostParts(const TDealProdSumList& AList);
};
