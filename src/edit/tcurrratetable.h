#pragma once

#include <QDate>
#include <memory>
#include <vector>

#include "variant.h"

class TIBSQL;

// One remembered rate.
struct TCurrRate {
  int Curr = 0;
  QDate Date;
  Currency Value;
};

// Currency rates by date, each currency and date fetched once: the base
// currency is 1, any other the latest stored rate on or before the date.
class TCurrRateTable {
 public:
  TCurrRateTable();
  ~TCurrRateTable();
  TCurrRateTable(const TCurrRateTable&) = delete;
  TCurrRateTable& operator=(const TCurrRateTable&) = delete;

  Variant GetRate(const Variant& ACurr, const Variant& ADate);

  int Count() const { return int(FItems.size()); }
  const TCurrRate& Items(int AIndex) const { return FItems.at(size_t(AIndex)); }
  Variant BaseValuteCode;

 private:
  std::unique_ptr<TIBSQL> IBSQLS;
  std::vector<TCurrRate> FItems;
};
