#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "tsql.h"
#include "variant.h"

class TTblQuery;

// The figures of a chart over a grid's rows: a summed column added up by
// the values of a grouping column (a date by its period), by the engine's
// GROUP BY over the grid's statement (search, filters, group tree). Money
// of several currencies gives a series per currency.
class TChartData {
 public:
  // Categories beyond this many (by their size) go into one, "прочие".
  static constexpr int MaxCategories = 20;

  struct TPoint {
    QString Text;
    Variant Key;                  // null for "(пусто)" and "прочие"
    std::vector<Currency> Values;  // one per series
  };
  QStringList Series;  // the currencies; one empty name without them
  std::vector<TPoint> Points;
  int Decimals = 2;
  QString ValueCapt;  // the summed column's caption
  QString ByCapt;     // the grouping column's

  // Reads the sums of the grid column ASumColumn by the grid column
  // AByColumn (APeriod for a date). The sum column must be a number.
  void Load(TTblQuery& AQuery, int AByColumn, TGroupPeriod APeriod, int ASumColumn);
  // Keeps the AMax largest categories (by the size of their values) in
  // their order and adds up the rest as "прочие".
  void KeepLargest(int AMax = MaxCategories);
  bool HasNegative() const;
  // The reason a pie cannot show these figures; empty when it can.
  QString PieRefusal() const;
};
