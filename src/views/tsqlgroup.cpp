// The grouping statements of the SQL builder: a grid's rows grouped by a
// column (a date by its period) with their count and sums, and the rows of
// one group, over the same joins and conditions as the grid's SELECT.
#include "errors.h"
#include "format.h"
#include "tfld.h"
#include "tobj.h"
#include "tsql.h"

namespace {

// The columns of a group line after its keys: the currency's key (CK), its
// text (CT, joined by AddCurrencyJoin) and the count of rows (N).
void AddCountColumns(QStringList& AInner, QStringList& AOuter, const QString& ACurrKey,
                     const std::vector<TFld*>& ACurrPath, const QString& ACurrText) {
  // Written even without a currency, as a typed null, because the callers address columns by
  // position: GetGroupSQL groups by columns 1 and 2 whether or not there is a currency path.
  AInner << QStringLiteral("    ") + (ACurrKey.isEmpty() ? QStringLiteral("cast(null as integer)") : ACurrKey) +
                QStringLiteral(" CK")
         << QStringLiteral("    count(*) N");
  AOuter << QStringLiteral("  G.CK")
         << QStringLiteral("  ") +
                (ACurrText.isEmpty() || ACurrPath.empty() ? QStringLiteral("cast(null as varchar(1))")
                                                          : QStringLiteral("C.") + ACurrText) +
                QStringLiteral(" CT")
         << QStringLiteral("  G.N");
}

// The sum of each summed selected field: S0, S1, …
void AddSumColumns(const TSelFldList& AList, const std::vector<int>& ASumSelFlds, QStringList& AInner,
                   QStringList& AOuter, const QString& AWhere) {
  // The number in S is the position in ASumSelFlds, not the index of the selected field: for {5,
  // 2} field 5 becomes S0 and field 2 becomes S1. GetGroupSQL relies on this when it orders by a
  // sum.
  for (size_t k = 0; k < ASumSelFlds.size(); ++k) {
    const int i = ASumSelFlds[k];
    // The index is checked before the list is read; AWhere puts the calling method's name into the
    // message.
    if (i < 0 || i >= AList.Count())
      RaiseErrFmt(QStringLiteral("%s: Нет выбранного поля с индексом %d."), {AWhere, i});
    const TSelFld* s = AList.Items(i);
    AInner << Format(QStringLiteral("    sum(T%d.%s) S%d /* %s */"),
                     {s->Join->Index, s->Fld->Field(), int(k), SqlCommentText(s->Fld->Capt())});
    AOuter << QStringLiteral("  G.S%1").arg(k);
  }
}

// The currency's text for the group lines' currency keys.
void AddCurrencyJoin(QStringList& ALines, const std::vector<TFld*>& ACurrPath, const QString& ACurrText) {
  // The same condition under which AddCountColumns writes a null CT, so the alias C is joined
  // exactly when the select list uses it.
  if (ACurrPath.empty() || ACurrText.isEmpty()) return;
  const TFld* last = ACurrPath.back();
  const TObj* curr = last->FKObj();
  if (!curr || !curr->PKFld)
    RaiseErrFmt(QStringLiteral("TSQL: У поля-ссылки \"%s\" нет объекта с ключом."), {last->Capt()});
  // A left join, so that the line of rows with no currency (CK is null) is kept, with a null text.
  ALines << Format(QStringLiteral("left join %s C on C.%s = G.CK"), {curr->Table(), curr->PKFld->Field()});
}

}  // namespace

QString TSQL::GroupKeyExpr(const TGroupKey& AKey) const {
  // The statement builders pass their key indices to NeededJoins unchecked, where a wrong one is
  // skipped; this is where it raises.
  if (AKey.SelFld < 0 || AKey.SelFld >= SelFldList.Count())
    RaiseErrFmt(QStringLiteral("TSQL.GroupKeyExpr: Нет выбранного поля с индексом %d."), {AKey.SelFld});
  const TSelFld* s = SelFldList.Items(AKey.SelFld);
  const QString f = Format(QStringLiteral("T%d.%s"), {s->Join->Index, s->Fld->Field()});
  if (AKey.Period != gpNone && s->Fld->FldType() != ftDate)
    RaiseErrFmt(QStringLiteral("Поле \"%s\" не является датой: группировать его по периодам нельзя."),
                {s->Fld->Capt()});
  switch (AKey.Period) {
    // The cast drops the time of day, so all moments of one day fall into one group.
    case gpDay: return QStringLiteral("cast(%1 as date)").arg(f);
    // March 2024 gives 2024 * 100 + 3 = 202403, a number that sorts in calendar order across
    // years.
    case gpMonth: return QStringLiteral("(extract(year from %1) * 100 + extract(month from %1))").arg(f);
    // The division is on whole numbers: March gives (3 + 2) / 3 = 1, April (4 + 2) / 3 = 2, so
    // April 2024 becomes 20242.
    case gpQuarter: return QStringLiteral("(extract(year from %1) * 10 + (extract(month from %1) + 2) / 3)").arg(f);
    case gpYear: return QStringLiteral("extract(year from %1)").arg(f);
    case gpNone:
    default: return f;
  }
}

QStringList TSQL::GroupConditions(const std::vector<TGroupKey>& AFixed, const std::vector<bool>& AFixedNull) const {
  QStringList c;
  for (size_t i = 0; i < AFixed.size(); ++i) {
    const QString key = GroupKeyExpr(AFixed[i]);
    // A null needs "is null", since "= :G" with a null value is true for no row. The parameter
    // keeps the key's own index, so three keys with the second null use :G0 and :G2, with no :G1.
    // Keys beyond the end of AFixedNull count as not null.
    if (i < AFixedNull.size() && AFixedNull[i])
      c << key + QStringLiteral(" is null");
    else
      c << QStringLiteral("%1 = :G%2").arg(key).arg(i);
  }
  return c;
}

QString TSQL::GetGroupSQL(const std::vector<TGroupKey>& AFixed, const std::vector<bool>& AFixedNull,
                          const TGroupKey& AKey, const std::vector<int>& ASumSelFlds,
                          const std::vector<TFld*>& ACurrPath, const QString& ACurrText, int AOrder,
                          bool ADesc) const {
  CheckObj();
  // Every field the statement names has to be listed here, the summed, the grouping and the fixed
  // ones alike; a join left out would leave its alias undefined in the text.
  std::vector<int> used = ASumSelFlds;
  used.push_back(AKey.SelFld);
  for (const TGroupKey& k : AFixed) used.push_back(k.SelFld);
  std::vector<bool> needed = NeededJoins(used);
  QStringList extra;
  // CurrencyKey also sets flags in needed, so it has to run before AddSQLJoins reads them.
  const QString currKey = ACurrPath.empty() ? QString() : CurrencyKey(ACurrPath, needed, extra);
  QStringList inner{QStringLiteral("    ") + GroupKeyExpr(AKey) + QStringLiteral(" K")};
  QStringList outer{QStringLiteral("  G.K")};
  AddCountColumns(inner, outer, currKey, ACurrPath, ACurrText);
  AddSumColumns(SelFldList, ASumSelFlds, inner, outer, QStringLiteral("TSQL.GetGroupSQL"));
  // The order by a count or a sum is over every currency of a value.
  QString order = QStringLiteral("G.K");
  // The inner query gives one line per value and currency, so the window sum adds up the lines of
  // one value. A value with 3 rows in one currency and 2 in another has NT = 5 on both its lines,
  // and they sort as one.
  if (AOrder == 1) {
    outer << QStringLiteral("  sum(G.N) over (partition by G.K) NT");
    order = QStringLiteral("NT");
  } else if (AOrder >= 2 && AOrder - 2 < int(ASumSelFlds.size())) {
    // AOrder 2 stands for S0, 3 for S1; a number past the last sum leaves the order by value.
    outer << QStringLiteral("  sum(G.S%1) over (partition by G.K) ST").arg(AOrder - 2);
    order = QStringLiteral("ST");
  }
  QStringList lines{QStringLiteral("select"), outer.join(QStringLiteral(",\n")), QStringLiteral("from (")};
  lines << QStringLiteral("  select") << inner.join(QStringLiteral(",\n"));
  // Built apart from the other lines so that it can be indented as the inner query.
  QStringList body;
  AddSQLFrom(body);
  AddSQLJoins(body, &needed);
  // The extra joins refer to aliases of the grid's joins, so they follow them and still precede
  // the WHERE clause.
  body.append(extra);
  AddSQLWhere(body, GroupConditions(AFixed, AFixedNull));
  for (const QString& l : body) lines << QStringLiteral("  ") + l;
  // Columns 1 and 2 of the inner select are K and CK.
  lines << QStringLiteral("  group by 1, 2") << QStringLiteral(") G");
  // Joined outside the grouping, so the currency's text is looked up per group line and not per
  // row.
  AddCurrencyJoin(lines, ACurrPath, ACurrText);
  const QString dir = ADesc ? QStringLiteral(" desc") : QString();
  // G.K after the count or sum keeps the lines of one value together when two values tie; column 3
  // is CT, which orders the currencies within a value.
  lines << QStringLiteral("order by") << QStringLiteral("  %1%2, G.K, 3").arg(order, dir);
  return lines.join(QLatin1Char('\n'));
}

QString TSQL::GetGroupRowsSQL(const std::vector<TGroupKey>& AFixed, const std::vector<bool>& AFixedNull) const {
  CheckObj();
  QStringList lines;
  AddSQLSelect(lines);
  AddSQLFrom(lines);
  // All joins are written here, without a list of needed ones, because the select list shows every
  // column of the grid.
  AddSQLJoins(lines);
  AddSQLWhere(lines, GroupConditions(AFixed, AFixedNull));
  AddSQLOrder(lines);
  return lines.join(QLatin1Char('\n'));
}

QString TSQL::GetGroupLinesSQL(const std::vector<TGroupKey>& AKeys, const std::vector<int>& ASumSelFlds,
                               const std::vector<TFld*>& ACurrPath, const QString& ACurrText, bool ADesc) const {
  CheckObj();
  std::vector<int> used = ASumSelFlds;
  for (const TGroupKey& k : AKeys) used.push_back(k.SelFld);
  std::vector<bool> needed = NeededJoins(used);
  QStringList extra;
  // As in GetGroupSQL, this has to come before AddSQLJoins, because it flags further joins.
  const QString currKey = ACurrPath.empty() ? QString() : CurrencyKey(ACurrPath, needed, extra);
  QStringList inner, outer, order;
  const QString dir = ADesc ? QStringLiteral(" desc") : QString();
  for (size_t i = 0; i < AKeys.size(); ++i) {
    inner << QStringLiteral("    %1 K%2").arg(GroupKeyExpr(AKeys[i])).arg(i);
    outer << QStringLiteral("  G.K%1").arg(i);
    order << QStringLiteral("  G.K%1%2").arg(i).arg(dir);
  }
  // After n keys come CK at n + 1 and CT at n + 2, which is the position the order below uses:
  // with two keys, column 4. The sums are added after these columns so that they don't shift them.
  AddCountColumns(inner, outer, currKey, ACurrPath, ACurrText);
  // A value's currencies by their text, as GetGroupSQL gives them.
  order << QStringLiteral("  %1").arg(AKeys.size() + 2);
  AddSumColumns(SelFldList, ASumSelFlds, inner, outer, QStringLiteral("TSQL.GetGroupLinesSQL"));
  QStringList groupBy;
  // The loop runs one past the keys to take in CK: two keys give "1, 2, 3".
  for (size_t i = 0; i <= AKeys.size(); ++i) groupBy << QString::number(i + 1);
  QStringList lines{QStringLiteral("select"), outer.join(QStringLiteral(",\n")), QStringLiteral("from (")};
  lines << QStringLiteral("  select") << inner.join(QStringLiteral(",\n"));
  QStringList body;
  AddSQLFrom(body);
  AddSQLJoins(body, &needed);
  body.append(extra);
  AddSQLWhere(body);
  for (const QString& l : body) lines << QStringLiteral("  ") + l;
  lines << QStringLiteral("  group by ") + groupBy.join(QStringLiteral(", ")) << QStringLiteral(") G");
  AddCurrencyJoin(lines, ACurrPath, ACurrText);
  lines << QStringLiteral("order by") << order.join(QStringLiteral(",\n"));
  return lines.join(QLatin1Char('\n'));
}

QString TSQL::GetGroupedRowsSQL(const std::vector<TGroupKey>& AKeys, bool ADesc) const {
  CheckObj();
  QStringList lines;
  AddSQLSelect(lines);
  const QString dir = ADesc ? QStringLiteral(" desc") : QString();
  QStringList order;
  for (size_t i = 0; i < AKeys.size(); ++i) {
    // The select list so far ends without a comma, so the last line gets one before each key
    // column is added.
    lines.last() += QLatin1Char(',');
    lines << QStringLiteral("  %1 GK%2").arg(GroupKeyExpr(AKeys[i])).arg(i);
    order << QStringLiteral("  %1%2").arg(GroupKeyExpr(AKeys[i]), dir);
  }
  AddSQLFrom(lines);
  AddSQLJoins(lines);
  AddSQLWhere(lines);
  // Within a group, the rows in the grid's own order.
  QStringList own;
  AddSQLOrder(own);
  // More than one line means that the grid has an order to append. Its first line is dropped
  // because "order by" is written once, below, ahead of the group keys.
  if (own.size() > 1) {
    own.removeFirst();
    order << own;
  } else if (FObj->PKFld) {
    // With no order of the grid's own, the base object's key gives the rows of a group a fixed
    // order.
    order << Format(QStringLiteral("  T%d.%s"), {BaseJoin()->Index, FObj->PKFld->Field()});
  }
  // The lines taken from the grid's order may already end in a comma, so one is added only where
  // it is missing, and none after the last item.
  for (int i = 0; i + 1 < order.size(); ++i)
    if (!order[i].endsWith(QLatin1Char(','))) order[i] += QLatin1Char(',');
  lines << QStringLiteral("order by") << order;
  return lines.join(QLatin1Char('\n'));
}
