/*
 * Picks the grid columns that can be summed, supplies the SELECT for their totals and keeps the
 * result as groups, one per currency where a path to the currency is known. SetColumns comes
 * first, then SQL, whose rows go to Read. From then on Adjust applies single row changes to the
 * groups without a new query, and Text writes the line. The groups are the source: overall count
 * and sums are recomputed from them after each change.
 */
#include "ttotals.h"

#include <QLocale>
#include <algorithm>

#include "errors.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"
#include "tsql.h"

namespace {

// Digits after the decimal point; -1 marks a type that isn't totalled, which SetColumns skips.
int Decimals(TFldType AType) {
  switch (AType) {
    case ftInt: return 0;
    case ftNum182: return 2;
    case ftNum183: return 3;
    case ftNum184: return 4;
    default: return -1;
  }
}

// The object the program takes its currencies from (rates, the base one).
bool IsCurrencyObj(const TObj* AObj) { return AObj && AObj->Table() == QStringLiteral("CURR"); }

bool StoredLink(const TFld* AFld) { return AFld->FldType() == ftFK && !AFld->Virt() && AFld->FKObj(); }

// A null value or an index outside the row counts as zero.
Currency ValueOf(const TRow& ARow, int ASelFld) {
  if (ASelFld < 0 || size_t(ASelFld) >= ARow.size()) return {};
  const Variant& v = ARow[size_t(ASelFld)];
  return v.IsNull() ? Currency{} : v.AsCurrency();
}

}  // namespace

// Looks at no more than three objects: the given one and up to two main parents above it. A
// currency link of the object itself goes before climbing. For a row whose parent document holds
// the currency, the path is {link to the document, link to the currency}. If no currency is
// reached, the links gathered are dropped and the path is empty.
std::vector<TFld*> TTotals::FindCurrPath(TObj* AObj) {
  std::vector<TFld*> path;
  TObj* o = AObj;
  for (int step = 0; o && step < 3; ++step) {
    for (TFld* f : o->FldList)
      if (StoredLink(f) && IsCurrencyObj(f->FKObj())) {
        path.push_back(f);
        return path;
      }
    TFld* main = nullptr;
    // A link of an object to itself is passed over, as following it would use up steps without
    // leaving the object.
    for (TObjLink* l : o->ParentList)
      if (l->MainDep() && l->ChildFld() && StoredLink(l->ChildFld()) && l->ParentObj() != o) {
        main = l->ChildFld();
        break;
      }
    if (!main) break;
    path.push_back(main);
    o = main->FKObj();
  }
  return {};
}

void TTotals::SetColumns(const TSQL& ASQL, const std::vector<int>& ATags) {
  Columns.clear();
  CurrPath.clear();
  CurrText.clear();
  bool money = false;
  for (int c = 0; c < int(ATags.size()); ++c) {
    const int tag = ATags[size_t(c)];
    if (tag < 0 || tag >= ASQL.SelFldList.Count()) continue;
    TFld* f = ASQL.SelFldList.Items(tag)->Fld;
    const int decimals = Decimals(f->FldType());
    if (decimals < 0 || f->Virt() || !f->InTotals()) continue;
    // Keeps both numberings: c finds the caption in the grid, tag finds the value in a fetched
    // row. Only ftNum182 columns count as money.
    Columns.push_back({c, tag, f, decimals, f->FldType() == ftNum182});
    money = money || f->FldType() == ftNum182;
  }
  if (money) CurrPath = FindCurrPath(ASQL.Obj());
  if (CurrPath.empty()) {
    // Without a path to the currency, money is summed like any other number.
    for (TColumn& c : Columns) c.Money = false;
  } else if (TObj* curr = CurrPath.back()->FKObj()) {
    // The code is preferred to the caption; if the currency object has neither as a stored field,
    // CurrText stays empty.
    for (const char* name : {"CURR_CODE", "CURR_CAPT"})
      if (curr->FldList.Count() && [&] {
            for (TFld* f : curr->FldList)
              if (f->Field() == QLatin1String(name) && !f->Virt()) return true;
            return false;
          }()) {
        CurrText = QLatin1String(name);
        break;
      }
  }
  // Has to follow the choice of columns, because the sums are sized by it.
  Clear();
}

QString TTotals::SQL(const TSQL& ASQL) const {
  // The sums are requested in the order of Columns, and Read relies on that order.
  std::vector<int> tags;
  for (const TColumn& c : Columns) tags.push_back(c.SelFld);
  return ASQL.GetTotalsSQL(tags, CurrPath, CurrText);
}

void TTotals::Clear() {
  // -1 tells "not counted yet" from a count of zero rows.
  Rows = -1;
  Sums.assign(Columns.size(), Currency{});
  Groups.clear();
}

void TTotals::Read(const std::vector<std::vector<Variant>>& ARows) {
  Groups.clear();
  // By currency a row holds key, text, count and then the sums; otherwise count and sums. The
  // count is therefore at first - 1, and two summed columns need at least 5 values by currency or
  // 3 without.
  const size_t first = ByCurrency() ? 3 : 1;
  for (const auto& r : ARows) {
    if (r.size() < first + Columns.size()) RaiseErr(QStringLiteral("TTotals: Итоги вернули не те столбцы."));
    TGroup g;
    if (ByCurrency()) {
      g.CurrKey = r[0];
      g.CurrText = r[1].IsNull() ? QString() : r[1].AsString().trimmed();
    }
    g.Rows = r[first - 1].IsNull() ? 0 : r[first - 1].AsInt64();
    for (size_t i = 0; i < Columns.size(); ++i) g.Sums.push_back(r[first + i].IsNull() ? Currency{} : r[first + i].AsCurrency());
    Groups.push_back(std::move(g));
  }
  // GroupOf finds the place for a new group by binary search, which needs this order.
  std::sort(Groups.begin(), Groups.end(), [](const TGroup& A, const TGroup& B) { return A.CurrText < B.CurrText; });
  SumUp();
}

// For money in several currencies these sums mix units; Text uses them for such a column only when
// there is at most one group.
void TTotals::SumUp() {
  Rows = 0;
  Sums.assign(Columns.size(), Currency{});
  for (const TGroup& g : Groups) {
    Rows += g.Rows;
    for (size_t i = 0; i < Columns.size() && i < g.Sums.size(); ++i) Sums[i].Units += g.Sums[i].Units;
  }
}

// Without currencies the first group serves any key. A missing group is inserted in text order.
// That can move the others, so a reference returned earlier must not be used after another call.
TTotals::TGroup& TTotals::GroupOf(const Variant& AKey, const QString& AText) {
  for (TGroup& g : Groups)
    if (!ByCurrency() || g.CurrKey == AKey) return g;
  TGroup g;
  g.CurrKey = AKey;
  g.CurrText = AText;
  g.Sums.assign(Columns.size(), Currency{});
  auto at = std::lower_bound(Groups.begin(), Groups.end(), g,
                             [](const TGroup& A, const TGroup& B) { return A.CurrText < B.CurrText; });
  return *Groups.insert(at, std::move(g));
}

// AOld alone is a deleted row, ANew alone an added one, both together a changed one. If a row of
// 100 moves from one currency to another, the first group loses one row and 100 and the second
// gains them.
void TTotals::Adjust(const TRow* AOld, const Variant& AOldCurr, const TRow* ANew, const Variant& ANewCurr,
                     const QString& ANewCurrText) {
  if (!Counted()) return;
  if (AOld) {
    TGroup& g = GroupOf(AOldCurr, QString());
    --g.Rows;
    for (size_t i = 0; i < Columns.size(); ++i) g.Sums[i].Units -= ValueOf(*AOld, Columns[i].SelFld).Units;
  }
  if (ANew) {
    TGroup& g = GroupOf(ANewCurr, ANewCurrText);
    ++g.Rows;
    for (size_t i = 0; i < Columns.size(); ++i) g.Sums[i].Units += ValueOf(*ANew, Columns[i].SelFld).Units;
  }
  // A currency none of whose rows is left goes from the line.
  Groups.erase(std::remove_if(Groups.begin(), Groups.end(),
                              [&](const TGroup& g) { return ByCurrency() && g.Rows <= 0; }),
               Groups.end());
  SumUp();
}

QString TTotals::Text(const QStringList& ACaptions) const {
  if (!Counted()) return QStringLiteral("Итого — подсчёт…");
  QStringList parts{QStringLiteral("Итого — строк: %1").arg(QLocale().toString(Rows))};
  // With a single currency the figure is written without its name.
  const bool several = ByCurrency() && Groups.size() > 1;
  for (size_t i = 0; i < Columns.size(); ++i) {
    const TColumn& c = Columns[i];
    QString figure;
    if (c.Money && several) {
      QStringList each;
      for (const TGroup& g : Groups)
        each << CurrToGroupedStr(g.Sums[i], c.Decimals) + QLatin1Char(' ') +
                    (g.CurrText.isEmpty() ? QStringLiteral("без валюты") : g.CurrText);
      figure = each.join(QStringLiteral(", "));
    } else {
      figure = CurrToGroupedStr(Sums[i], c.Decimals);
    }
    // Captions are indexed by grid column, not by position among the totals; a missing one gives
    // an empty caption.
    parts << ACaptions.value(c.Column) + QStringLiteral(": ") + figure;
  }
  return parts.join(QStringLiteral(";   "));
}
