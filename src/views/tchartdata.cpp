/*
 * Turns the rows of a grid into chart figures. Load sums one column by another through a grouping
 * statement and lays the result out as Points, each with one amount per entry of Series at the
 * same index. KeepLargest then folds the smaller points into one, and PieRefusal judges what the
 * fields hold at that moment. They share these public fields, so Load comes first and Series must
 * keep its order afterwards.
 */
#include "tchartdata.h"

#include <algorithm>
#include <numeric>

#include "celltext.h"
#include "errors.h"
#include "ibsql.h"
#include "tdb.h"
#include "tfld.h"
#include "tgroupby.h"
#include "ttblquery.h"
#include "ttotals.h"

void TChartData::Load(TTblQuery& AQuery, int AByColumn, TGroupPeriod APeriod, int ASumColumn) {
  // Emptied before the checks, so a refused call leaves no points of an earlier chart.
  Series.clear();
  Points.clear();
  TFld* by = AQuery.ColumnFld(AByColumn);
  TFld* sum = AQuery.ColumnFld(ASumColumn);
  if (!by || !sum) RaiseErr(QStringLiteral("Выберите столбец, по которому строить диаграмму, и столбец значений."));
  Decimals = FldDecimals(sum->FldType());
  // A negative number of decimals means the type is refused, with ftInt as the one exception.
  if (Decimals < 0 && sum->FldType() != ftInt)
    RaiseErrFmt(QStringLiteral("Столбец \"%s\" не число: складывать его нельзя."), {sum->Capt()});
  if (APeriod != gpNone && by->FldType() != ftDate)
    RaiseErrFmt(QStringLiteral("Столбец \"%s\" не дата: группировать его по периодам нельзя."), {by->Capt()});
  ValueCapt = sum->Capt();
  ByCapt = by->Capt();
  const int sumTag = AQuery.ColumnTags()[size_t(ASumColumn)];
  // Money is added up per currency where the records reach one.
  std::vector<TFld*> currPath;
  QString currText;
  if (Decimals == 2) {
    TTotals t;
    t.SetColumns(*AQuery.SelectSQL, {sumTag});
    currPath = t.CurrPath;
    currText = t.CurrText;
  }
  const TGroupKey key{AQuery.ColumnTags()[size_t(AByColumn)], APeriod};
  auto q = DB->CreateIBSQLS();
  q->SetText(AQuery.SelectSQL->GetGroupSQL({}, {}, key, {sumTag}, currPath, currText, TGroupBy::goValue, false));
  AQuery.SelectSQL->SetParams(*q);
  std::vector<std::vector<Variant>> rows;
  // Columns 0, 2 and 4 serve as the key, the currency text and the sum. The rows are kept because
  // Values can be sized only when the whole list of series is known.
  q->ForEachRow([&] { rows.push_back({q->Field(0), q->Field(2), q->Field(4)}); });
  for (const auto& r : rows) {
    const QString s = r[1].AsString();
    if (!Series.contains(s)) Series << s;
  }
  // Sorted before any point is built, since Values is indexed by the position in Series.
  std::sort(Series.begin(), Series.end());
  if (Series.isEmpty()) Series << QString();
  for (const auto& r : rows) {
    // Only the last point is compared, so rows of one key must come next to each other. Two null
    // keys match without reaching the == of the values.
    if (Points.empty() || !(Points.back().Key.IsNull() == r[0].IsNull() && (r[0].IsNull() || Points.back().Key == r[0]))) {
      TPoint p;
      p.Key = r[0];
      // A month key is year * 100 + month: 202503 gives 3, padded to "03", and 2025.
      p.Text = TGroupBy::KeyText(by->FldType(), APeriod, r[0]);
      // A month as "03.2025": a chart's axis has little room for a word.
      if (APeriod == gpMonth && !r[0].IsNull())
        p.Text = QStringLiteral("%1.%2").arg(r[0].AsInt64() % 100, 2, 10, QLatin1Char('0')).arg(r[0].AsInt64() / 100);
      p.Values.assign(size_t(Series.size()), Currency());
      Points.push_back(std::move(p));
    }
    Points.back().Values[size_t(Series.indexOf(r[1].AsString()))].Units += r[2].AsCurrency().Units;
  }
}

// With AMax 20 and 25 points, 20 stay and 5 are added into a last one, 21 in all; a second call
// with the same AMax would fold again.
void TChartData::KeepLargest(int AMax) {
  if (int(Points.size()) <= AMax) return;
  // Amounts count without their sign and across series, for ranking only: -50 and 30 give 80.
  auto size = [](const TPoint& P) {
    qint64 s = 0;
    for (const Currency& v : P.Values) s += v.Units < 0 ? -v.Units : v.Units;
    return s;
  };
  std::vector<size_t> order(Points.size());
  std::iota(order.begin(), order.end(), size_t(0));
  // Stable, so of equal categories the earlier one is kept.
  std::stable_sort(order.begin(), order.end(), [&](size_t A, size_t B) { return size(Points[A]) > size(Points[B]); });
  std::vector<bool> keep(Points.size(), false);
  for (int i = 0; i < AMax; ++i) keep[order[size_t(i)]] = true;
  TPoint rest;
  rest.Text = QStringLiteral("прочие");
  rest.Values.assign(size_t(Series.size()), Currency());
  std::vector<TPoint> kept;
  for (size_t i = 0; i < Points.size(); ++i) {
    if (keep[i]) {
      kept.push_back(std::move(Points[i]));
      continue;
    }
    // Signs are kept here: -5 and 8 fold into 3, after which HasNegative no longer sees the -5.
    for (size_t s = 0; s < rest.Values.size(); ++s) rest.Values[s].Units += Points[i].Values[s].Units;
  }
  kept.push_back(std::move(rest));
  Points = std::move(kept);
}

bool TChartData::HasNegative() const {
  for (const TPoint& p : Points)
    for (const Currency& v : p.Values)
      if (v.Units < 0) return true;
  return false;
}

QString TChartData::PieRefusal() const {
  if (Series.size() > 1)
    return QStringLiteral("Круговая диаграмма показывает одну валюту, а суммы здесь в нескольких (%1). Выберите "
                          "одну поиском или фильтром либо постройте столбцы.")
        .arg(Series.join(QStringLiteral(", ")));
  if (HasNegative())
    return QStringLiteral("Круговая диаграмма не показывает отрицательные суммы, а они здесь есть. Постройте столбцы "
                          "или линию.");
  return QString();
}
