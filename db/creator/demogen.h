#pragma once

// The generated part of the demo business: more counterparties and
// products, monthly currency rates, and deals with products, payments split
// into parts per product and shipments split into parts per product. Values
// agree with the formulas of the deal module; the same parameters give the
// same rows.

#include <QDate>
#include <functional>

#include "description.h"

class TDB;
class TRowWriter;

struct TDemoParams {
  quint32 Seed = 20240917;       // seed of the generator
  int DealsPerScale = 300;       // deals per unit of the scale
  int Scale = 1;                 // --scale N
  int MinDealProducts = 6;       // products of one deal: MinDealProducts…MaxDealProducts,
  int MaxDealProducts = 14;      //   distinct, 10 on average
  int Clients = 40;              // generated counterparties
  int Products = 60;             // generated products
  int Days = 730;                // deals lie within the Days days up to EndDate
  QDate EndDate = QDate::currentDate();
  int CommitEvery = 20000;       // rows per transaction
};

// Writes the generated rows on AWriter, committing DB's changing transaction
// (already started) every ACommitEvery rows; ALog receives progress lines.
// The description's rows (currencies, rates, users, products, groups) must
// be written already.
void GenerateDemo(TDB& ADB, TRowWriter& AWriter, const TDescription& ADesc, const TDemoParams& AParams,
                  const std::function<void(const QString&)>& ALog);
