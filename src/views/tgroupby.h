#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "tsql.h"
#include "ttotals.h"
#include "variant.h"

class TIBSQL;
class TTblQuery;

// One level of a grid's grouping: a grid column, a date by its period.
struct TGroupLevel {
  int Column = 0;
  TGroupPeriod Period = gpNone;
  bool operator==(const TGroupLevel&) const = default;
};

// The grouping of the rows a grid's statement gives: up to three levels,
// the columns summed in each group (those marked "Суммировать в итогах",
// money per currency), the order of the groups. The statements it makes
// are the engine's GROUP BY over the grid's own joins and conditions
// (search, group tree, filters).
class TGroupBy {
 public:
  static constexpr int MaxLevels = 3;
  // The order of the groups of each level.
  enum TOrder { goValue = 0, goCount = 1, goSum = 2 };  // goSum + k: the k-th summed column

  explicit TGroupBy(TTblQuery& AQuery);
  TTblQuery& Query() const { return FQuery; }

  // Checks the levels (a period only for a date, a column once, at most
  // three) and takes them; the summed columns follow the grid's of now.
  void SetLevels(const std::vector<TGroupLevel>& ALevels);
  const std::vector<TGroupLevel>& Levels() const { return FLevels; }
  bool Active() const { return !FLevels.empty(); }
  int Order = goValue;
  bool Desc = false;
  // The summed columns and the way to the currency.
  const TTotals& Sums() const { return FSums; }

  TGroupKey Key(int ALevel) const;
  // The groups of level ALevel under the values AKeys of the levels above.
  QString LevelSQL(int ALevel, const std::vector<Variant>& AKeys) const;
  // The one group of level ALevel whose values (down to its own) are AKeys.
  QString OneGroupSQL(int ALevel, const std::vector<Variant>& AKeys) const;
  // The rows of the group of the values AKeys (of every level).
  QString RowsSQL(const std::vector<Variant>& AKeys) const;
  // An export of the grouped rows: every row with the values of the levels
  // after its own fields (from ExportKeyField on), ordered by them; the
  // groups of level ALevel with those of the levels above, in the same
  // order (see TSQL::GetGroupLinesSQL). Groups ordered by a count or a sum
  // on screen come by their value there.
  QString ExportRowsSQL() const;
  QString ExportLinesSQL(int ALevel) const;
  int ExportKeyField() const;
  // Binds the grid's parameters and the values AKeys (":G0", …).
  void Bind(TIBSQL& AQuery, const std::vector<Variant>& AKeys) const;

  // The text of a group's value: "(пусто)" for none, a period as
  // "март 2025", "2025, II квартал", "2025".
  QString KeyText(int ALevel, const Variant& AKey) const;
  static QString KeyText(TFldType AFldType, TGroupPeriod APeriod, const Variant& AKey);
  static QString PeriodName(TGroupPeriod APeriod);

 private:
  TTblQuery& FQuery;
  std::vector<TGroupLevel> FLevels;
  TTotals FSums;
  std::vector<int> SumSelFlds() const;
};
