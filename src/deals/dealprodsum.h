#pragma once

#include "ownlist.h"
#include "variant.h"

// One marked product of a payment: what it still owes and its part of the
// payment, both fixed point.
class TDealProdSum {
 public:
  int DealProdId = 0;
  Currency DealProdPay;   // still owed
  Currency DealProdPaid;  // its part of this payment
};

// The marked products of a payment in grid order; owning.
class TDealProdSumList : public TOwnList<TDealProdSum> {
 public:
  TDealProdSumList() : TOwnList<TDealProdSum>(true) {}
  ~TDealProdSumList() { Clear(); }

  void AddItem(int ADealProdId, Currency ADealProdPay);
  // The sum of what the products owe.
  Currency TotalPay() const;
  // Spreads ASum over the products in proportion to what each owes, in
  // whole kopecks by the largest remainder: every part between 0 and what
  // its product owes, the parts adding up to ASum exactly. Integer
  // arithmetic throughout. Raises when the products owe nothing in total or
  // less than ASum.
  void Distribute(Currency ASum);
};
