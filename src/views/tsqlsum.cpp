// The aggregate statement of the SQL builder: the totals line under a grid
// and the row count of an export.
#include "errors.h"
#include "format.h"
#include "tfld.h"
#include "tobj.h"
#include "tsql.h"

#include "nestedset.h"

// The columns have no aliases and are read by position: the count first, then the sums in the
// order of ASelFlds. Over no rows the count is 0 and each sum is null.
QString TSQL::GetSumSQL(const std::vector<int>& ASelFlds) {
  CheckObj();
  QStringList lines;
  lines.append(QStringLiteral("select"));
  QStringList items{QStringLiteral("  count(*)")};
  for (int i : ASelFlds) {
    if (i < 0 || i >= SelFldList.Count())
      RaiseErrFmt(QStringLiteral("TSQL.GetSumSQL: Нет выбранного поля с индексом %d."), {i});
    const TSelFld* s = SelFldList.Items(i);
    items << Format(QStringLiteral("  sum(T%d.%s) /* %s */"),
                    {s->Join->Index, s->Fld->Field(), SqlCommentText(s->Fld->Capt())});
  }
  lines.append(items.join(QStringLiteral(",\n")));
  AddSQLFrom(lines);
  AddSQLJoins(lines);
  AddSQLWhere(lines);
  return lines.join(QLatin1Char('\n'));
}

// The flags run parallel to JoinList by position. Indices outside SelFldList are passed over here;
// the statement builders raise on them themselves.
std::vector<bool> TSQL::NeededJoins(const std::vector<int>& ASelFlds) const {
  std::vector<bool> needed(size_t(JoinList.Count()), false);
  // Climbs from a join to the base, because the condition of a join names the alias of the one it
  // hangs from; flagging only the last would break the statement.
  auto need = [&](const TJoin* AJoin) {
    for (; AJoin; AJoin = AJoin->Join) {
      const int i = JoinList.IndexOf(const_cast<TJoin*>(AJoin));
      if (i >= 0) needed[size_t(i)] = true;
    }
  };
  // A filter node keeps the join's Index, not its position. The two can differ, since ClearNotTbl
  // removes joins and leaves the counter as it is, so the join is searched for.
  auto needIndex = [&](int AJoinIndex) {
    for (TJoin* j : JoinList)
      if (j->Index == AJoinIndex) need(j);
  };
  // The base join is needed even when no field or filter uses it, as the others hang from it.
  need(JoinList.Count() ? BaseJoin() : nullptr);
  for (int i : ASelFlds)
    if (i >= 0 && i < SelFldList.Count()) need(SelFldList.Items(i)->Join);
  if (Searching())
    for (int i : FSearchSelFlds)
      if (i >= 0 && i < SelFldList.Count()) need(SelFldList.Items(i)->Join);
  // The WHERE clause is written in full whatever the sums are, so the joins of every filter node
  // have to stay.
  for (const TFilter* f : FilterList)
    NestedSetForEach(f->FilterTreeRoot.get(), [&](TFilterTree* ANode) {
      if (!ANode->JoinIndex.IsNull()) needIndex(ANode->JoinIndex.AsInteger());
      return true;
    });
  return needed;
}

bool TSQL::HasConditions(const TFilter* AExcept) const {
  if (Searching()) return true;
  // A filter without a tree adds no condition and doesn't count. AExcept leaves out one filter
  // only; a search has already answered true above.
  for (const TFilter* f : FilterList)
    if (f != AExcept && f->FilterTreeRoot) return true;
  return false;
}

namespace {

// The stored key of the object a link field refers to.
QString KeyOf(const TFld* ALinkFld) {
  const TObj* o = ALinkFld->FKObj();
  if (!o || !o->PKFld) RaiseErrFmt(QStringLiteral("TSQL: У поля-ссылки \"%s\" нет объекта с ключом."), {ALinkFld->Capt()});
  return o->PKFld->Field();
}

// The joins of a currency path after its first link, from the column AFrom
// (the path's first link), as "left join" lines with the aliases P1, P2, …;
// returns the expression of the currency key.
QString AddCurrencyJoins(QStringList& ALines, const std::vector<TFld*>& ACurrPath, const QString& AFrom) {
  // For a path a, b, c starting at T0.a: P1 is joined on its key = T0.a, P2 on its key = P1.b, and
  // the result is P2.c. A path of one link needs no join and gives back AFrom.
  QString key = AFrom;
  for (size_t i = 1; i < ACurrPath.size(); ++i) {
    const TFld* step = ACurrPath[i - 1];
    const QString alias = QStringLiteral("P%1").arg(i);
    // Left joins keep a record whose link is empty; its currency key is then null.
    ALines.append(Format(QStringLiteral("  left join %s %s on %s.%s = %s"),
                         {step->FKObj()->Table(), alias, alias, KeyOf(step), key}));
    key = alias + QLatin1Char('.') + ACurrPath[i]->Field();
  }
  return key;
}

}  // namespace

QString TSQL::GetTotalsSQL(const std::vector<int>& ASelFlds, const std::vector<TFld*>& ACurrPath,
                           const QString& ACurrText) const {
  CheckObj();
  QStringList sums;
  for (size_t k = 0; k < ASelFlds.size(); ++k) {
    const int i = ASelFlds[k];
    if (i < 0 || i >= SelFldList.Count())
      RaiseErrFmt(QStringLiteral("TSQL.GetTotalsSQL: Нет выбранного поля с индексом %d."), {i});
    const TSelFld* s = SelFldList.Items(i);
    sums << Format(QStringLiteral("sum(T%d.%s) S%d /* %s */"),
                   {s->Join->Index, s->Fld->Field(), int(k), SqlCommentText(s->Fld->Capt())});
  }
  // Starts with what the conditions and sums need; CurrencyKey adds the joins of the path to it
  // below.
  std::vector<bool> needed = NeededJoins(ASelFlds);
  QStringList lines;
  // Without a currency path there is nothing to group by: one row, with the count first and the
  // sums after it.
  if (ACurrPath.empty()) {
    lines.append(QStringLiteral("select"));
    QStringList items{QStringLiteral("  count(*)")};
    for (const QString& s : sums) items << QStringLiteral("  ") + s;
    lines.append(items.join(QStringLiteral(",\n")));
    AddSQLFrom(lines);
    AddSQLJoins(lines, &needed);
    AddSQLWhere(lines);
    return lines.join(QLatin1Char('\n'));
  }
  QStringList extra;
  // Has to precede AddSQLJoins, which reads the flags set here.
  const QString currKey = CurrencyKey(ACurrPath, needed, extra);
  const TFld* last = ACurrPath.back();
  lines.append(QStringLiteral("select"));
  QStringList outer{QStringLiteral("  G.K CURR_KEY"),
                    QStringLiteral("  ") + (ACurrText.isEmpty() ? QStringLiteral("null") : QStringLiteral("C.") + ACurrText) +
                        QStringLiteral(" CURR_TEXT"),
                    QStringLiteral("  G.N")};
  for (qsizetype k = 0; k < sums.size(); ++k) outer << QStringLiteral("  G.S%1").arg(k);
  lines.append(outer.join(QStringLiteral(",\n")));
  lines.append(QStringLiteral("from ("));
  lines.append(QStringLiteral("  select"));
  QStringList items{QStringLiteral("    %1 K").arg(currKey), QStringLiteral("    count(*) N")};
  for (const QString& s : sums) items << QStringLiteral("    ") + s;
  lines.append(items.join(QStringLiteral(",\n")));
  QStringList body;
  AddSQLFrom(body);
  AddSQLJoins(body, &needed);
  body.append(extra);
  AddSQLWhere(body);
  for (const QString& l : body) lines.append(QStringLiteral("  ") + l);
  // Column 1 is the currency key; rows without a currency form a group of their own with a null
  // key.
  lines.append(QStringLiteral("  group by 1"));
  lines.append(QStringLiteral(") G"));
  // A left join, so that the group with the null key still gives its line. It matches on a key and
  // so repeats no line.
  lines.append(Format(QStringLiteral("left join %s C on C.%s = G.K"), {last->FKObj()->Table(), KeyOf(last)}));
  return lines.join(QLatin1Char('\n'));
}

// For a path a, b, c where the grid has a join T3 along a but none along b: T3 is flagged, "P2" is
// joined on its key = T3.b, and the result is P2.c.
QString TSQL::CurrencyKey(const std::vector<TFld*>& ACurrPath, std::vector<bool>& ANeeded, QStringList& AExtra) const {
  // The way to the currency: the grid's own joins where it has them (a
  // join of the engine's per row is what costs), the others after them.
  const TJoin* at = BaseJoin();
  QString alias = QStringLiteral("T%1").arg(at->Index);
  // Stops before the last link: that field already holds the currency's key, so its object needn't
  // be joined to get it.
  for (size_t i = 0; i + 1 < ACurrPath.size(); ++i) {
    const TFld* step = ACurrPath[i];
    const TJoin* found = nullptr;
    // Starts at 1 to pass over the base join. Both the link field and the parent join have to
    // match, since the same field can be followed from different joins of one object.
    if (at)
      for (int k = 1; k < JoinList.Count() && !found; ++k)
        if (JoinList.Items(k)->JoinFld == step && JoinList.Items(k)->Join == at) found = JoinList.Items(k);
    if (found) {
      // Flagging this join alone is enough: its parent is the base join or the one found in the
      // step before, both flagged already.
      ANeeded[size_t(JoinList.IndexOf(found))] = true;
      alias = QStringLiteral("T%1").arg(found->Index);
    } else {
      // Numbered by the step, so the first extra alias may be P2.
      const QString next = QStringLiteral("P%1").arg(i + 1);
      AExtra.append(Format(QStringLiteral("  left join %s %s on %s.%s = %s.%s"),
                           {step->FKObj()->Table(), next, next, KeyOf(step), alias, step->Field()}));
      alias = next;
    }
    // Null once a step has no join in the grid. The later steps then get joins of their own,
    // because no join in JoinList hangs from a "P" alias.
    at = found;
  }
  return alias + QLatin1Char('.') + ACurrPath.back()->Field();
}

QString TSQL::GetCurrencySQL(const std::vector<TFld*>& ACurrPath, const QString& ACurrText) const {
  CheckObj();
  if (ACurrPath.empty() || !FObj->PKFld) RaiseErr(QStringLiteral("TSQL.GetCurrencySQL: Путь к валюте не указан."));
  QStringList joins;
  // This statement reads one record and uses none of JoinList, so the path starts at a T0 written
  // here and each step gets its own join.
  const QString key =
      AddCurrencyJoins(joins, ACurrPath, QStringLiteral("T0.") + ACurrPath.front()->Field());
  const TFld* last = ACurrPath.back();
  QStringList lines;
  lines.append(QStringLiteral("select"));
  lines.append(QStringLiteral("  ") + key + QStringLiteral(" CURR_KEY,"));
  lines.append(QStringLiteral("  ") + (ACurrText.isEmpty() ? QStringLiteral("null") : QStringLiteral("C.") + ACurrText) +
               QStringLiteral(" CURR_TEXT"));
  lines.append(QStringLiteral("from"));
  lines.append(Format(QStringLiteral("  %s T0"), {FObj->Table()}));
  lines.append(joins);
  // A left join, so a record with no currency still gives a row, with a null key and text.
  lines.append(Format(QStringLiteral("  left join %s C on C.%s = %s"), {last->FKObj()->Table(), KeyOf(last), key}));
  lines.append(Format(QStringLiteral("where T0.%s = :ID"), {FObj->PKFld->Field()}));
  return lines.join(QLatin1Char('\n'));
}
