#include "dealprodsum.h"

#include <algorithm>
#include <vector>

#include "errors.h"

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
  // A kopeck is 100 units of the fixed-point type; the split is in whole
  // kopecks, a product owing less than nothing takes no part.
  constexpr qint64 Kopeck = Currency::Scale / 100;
  std::vector<qint64> owed;
  qint64 total = 0;
  for (const TDealProdSum* p : *this) {
    owed.push_back(std::max<qint64>(p->DealProdPay.Units / Kopeck, 0));
    total += owed.back();
  }
  if (total == 0)
    RaiseErr(QStringLiteral("Отмеченные продукты полностью оплачены: сумму платежа не на что распределить."));
  const qint64 sum = ASum.Units / Kopeck;
  if (ASum.Units % Kopeck != 0 || sum < 0)
    RaiseErrFmt(QStringLiteral("Сумму платежа %s нельзя распределить по копейкам."), {CurrToStr(ASum)});
  if (sum > total)
    RaiseErrFmt(QStringLiteral("Сумма платежа %s больше долга по отмеченным продуктам. Осталось оплатить: %s."),
                {CurrToGroupedStr(ASum, 2), CurrToGroupedStr(Currency::FromUnits(total * Kopeck), 2)});
  // Largest remainder: each product first takes the whole kopecks of its
  // share sum·owed/total, the kopecks left go one each to the largest
  // remainders (the earlier product on a tie). A share is never above what
  // its product owes, so neither is the part.
  std::vector<qint64> part(owed.size());
  std::vector<__int128> rem(owed.size());
  qint64 rest = sum;
  for (size_t i = 0; i < owed.size(); ++i) {
    const __int128 share = __int128(sum) * owed[i];
    part[i] = qint64(share / total);
    rem[i] = share % total;
    rest -= part[i];
  }
  std::vector<size_t> order(owed.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rem[a] > rem[b]; });
  for (size_t k = 0; rest > 0 && k < order.size(); ++k, --rest) ++part[order[k]];
  for (size_t i = 0; i < owed.size(); ++i) Items(int(i))->DealProdPaid = Currency::FromUnits(part[i] * Kopeck);
}
