#include "dealprodsum.h"

#include "errors.h"

namespace {

// ANum / ADen rounded to a whole number, a half going away from zero.
__int128 DivRoundHalfAway(__int128 ANum, __int128 ADen) {
  if (ADen < 0) {
    ANum = -ANum;
    ADen = -ADen;
  }
  __int128 q = ANum / ADen;
  const __int128 r = ANum % ADen;
  const __int128 absR = r < 0 ? -r : r;
  if (2 * absR >= ADen) q += ANum < 0 ? -1 : 1;
  return q;
}

}  // namespace

void TDealProdSumList::AddItem(int ADealProdId, Currency ADealProdPay) {
  auto* item = new TDealProdSum;
  item->DealProdId = ADealProdId;
  item->DealProdPay = ADealProdPay;
  Add(item);
}

Currency TDealProdSumList::TotalPay() const {
  qint64 total = 0;
  for (const TDealProdSum* p : *this) total += p->DealProdPay.Units;
  return Currency::FromUnits(total);
}

void TDealProdSumList::Distribute(Currency ASum) {
  const Currency total = TotalPay();
  if (total.Units == 0)
    RaiseErr(QStringLiteral("Отмеченные продукты полностью оплачены: сумму платежа не на что распределить."));
  // A kopeck is 100 units of the fixed-point type.
  constexpr qint64 Kopeck = Currency::Scale / 100;
  qint64 rest = ASum.Units;
  for (TDealProdSum* p : *this) {
    const __int128 kopecks = DivRoundHalfAway(__int128(p->DealProdPay.Units) * ASum.Units, __int128(total.Units) * Kopeck);
    p->DealProdPaid = Currency::FromUnits(qint64(kopecks * Kopeck));
    rest -= p->DealProdPaid.Units;
  }
  if (Count() > 0) Items(Count() - 1)->DealProdPaid.Units += rest;
}
