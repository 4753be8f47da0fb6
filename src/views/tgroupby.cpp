/*
 * Turns the grouping chosen for a grid into statement texts, binds their values and writes group
 * values as text. SetLevels comes first: it checks and stores the levels and works out the summed
 * columns, and the statement methods read both through Key and SumSelFlds. The SQL itself is made
 * by the grid's SelectSQL. A text is made for particular group values, since a null one changes
 * it, so Bind must be given the same values as the method that made the text.
 */
#include "tgroupby.h"

#include <QDate>
#include <QLocale>

#include "errors.h"
#include "format.h"
#include "celltext.h"
#include "ibsql.h"
#include "tfld.h"
#include "ttblquery.h"

namespace {

// Tells the statement maker which values are null. Only the flags go into the text; the values
// follow in Bind.
std::vector<bool> NullFlags(const std::vector<Variant>& AKeys) {
  std::vector<bool> r;
  for (const Variant& k : AKeys) r.push_back(k.IsNull());
  return r;
}

}  // namespace

TGroupBy::TGroupBy(TTblQuery& AQuery) : FQuery(AQuery) {}

// Every check runs before FLevels is assigned, so a refused list leaves the grouping in force as
// it was.
void TGroupBy::SetLevels(const std::vector<TGroupLevel>& ALevels) {
  if (int(ALevels.size()) > MaxLevels)
    RaiseErrFmt(QStringLiteral("Группировать можно не более чем по %d столбцам."), {MaxLevels});
  for (size_t i = 0; i < ALevels.size(); ++i) {
    const TGroupLevel& l = ALevels[i];
    TFld* f = FQuery.ColumnFld(l.Column);
    if (!f) RaiseErrFmt(QStringLiteral("Столбца с номером %d в таблице нет."), {l.Column});
    if (l.Period != gpNone && f->FldType() != ftDate)
      RaiseErrFmt(QStringLiteral("Столбец \"%s\" не дата: группировать его по периодам нельзя."), {f->Capt()});
    // Only the column is compared, not the period: one date column cannot be grouped by year and
    // then by month.
    for (size_t k = 0; k < i; ++k)
      if (ALevels[k].Column == l.Column)
        RaiseErrFmt(QStringLiteral("Строки уже сгруппированы по столбцу \"%s\"."), {f->Capt()});
  }
  FLevels = ALevels;
  FSums = TTotals();
  FSums.SetColumns(*FQuery.SelectSQL, FQuery.ColumnTags());
  // An order by a summed column that is gone falls back to the value. With two summed columns
  // goSum + 1 stays, while goSum + 2 gives 2 >= 2 and becomes goValue. Desc is kept.
  if (Order >= goSum && Order - goSum >= int(FSums.Columns.size())) Order = goValue;
}

// The order of Columns is kept, because the sums read back are matched to the columns by position.
std::vector<int> TGroupBy::SumSelFlds() const {
  std::vector<int> r;
  for (const TTotals::TColumn& c : FSums.Columns) r.push_back(c.SelFld);
  return r;
}

// Turns a grid column number into that column's tag. A level outside FLevels raises
// std::out_of_range from at().
TGroupKey TGroupBy::Key(int ALevel) const {
  const TGroupLevel& l = FLevels.at(size_t(ALevel));
  return {FQuery.ColumnTags().at(size_t(l.Column)), l.Period};
}

// Levels 0 to ALevel - 1 are held to their values and level ALevel is listed. Level 0 has nothing
// held, so AKeys is empty there.
QString TGroupBy::LevelSQL(int ALevel, const std::vector<Variant>& AKeys) const {
  std::vector<TGroupKey> fixed;
  for (int i = 0; i < ALevel; ++i) fixed.push_back(Key(i));
  return FQuery.SelectSQL->GetGroupSQL(fixed, NullFlags(AKeys), Key(ALevel), SumSelFlds(), FSums.CurrPath,
                                       FSums.CurrText, Order, Desc);
}

// The loop runs to ALevel itself, unlike LevelSQL, so the group's own value is held too. AKeys
// therefore needs ALevel + 1 values.
QString TGroupBy::OneGroupSQL(int ALevel, const std::vector<Variant>& AKeys) const {
  std::vector<TGroupKey> fixed;
  for (int i = 0; i <= ALevel; ++i) fixed.push_back(Key(i));
  return FQuery.SelectSQL->GetGroupSQL(fixed, NullFlags(AKeys), Key(ALevel), SumSelFlds(), FSums.CurrPath,
                                       FSums.CurrText, goValue, false);
}

QString TGroupBy::RowsSQL(const std::vector<Variant>& AKeys) const {
  std::vector<TGroupKey> fixed;
  for (size_t i = 0; i < AKeys.size(); ++i) fixed.push_back(Key(int(i)));
  return FQuery.SelectSQL->GetGroupRowsSQL(fixed, NullFlags(AKeys));
}

QString TGroupBy::ExportRowsSQL() const {
  std::vector<TGroupKey> keys;
  for (int i = 0; i < int(FLevels.size()); ++i) keys.push_back(Key(i));
  return FQuery.SelectSQL->GetGroupedRowsSQL(keys, Order == goValue && Desc);
}

QString TGroupBy::ExportLinesSQL(int ALevel) const {
  std::vector<TGroupKey> keys;
  for (int i = 0; i <= ALevel; ++i) keys.push_back(Key(i));
  return FQuery.SelectSQL->GetGroupLinesSQL(keys, SumSelFlds(), FSums.CurrPath, FSums.CurrText,
                                            Order == goValue && Desc);
}

// The grid's own fields take 0 to Count - 1, so with 12 of them the first level's value is field
// 12.
int TGroupBy::ExportKeyField() const { return FQuery.SelectSQL->SelFldList.Count(); }

// A null value is passed over, as the text was made knowing of it through NullFlags. The numbering
// keeps the level: of the values 5, null, 7 only G0 and G2 are bound.
void TGroupBy::Bind(TIBSQL& AQuery, const std::vector<Variant>& AKeys) const {
  FQuery.SelectSQL->SetParams(AQuery);
  for (size_t i = 0; i < AKeys.size(); ++i)
    if (!AKeys[i].IsNull()) AQuery.ParamByName(QStringLiteral("G%1").arg(i)) = AKeys[i];
}

QString TGroupBy::PeriodName(TGroupPeriod APeriod) {
  switch (APeriod) {
    case gpDay: return QStringLiteral("по дням");
    case gpMonth: return QStringLiteral("по месяцам");
    case gpQuarter: return QStringLiteral("по кварталам");
    case gpYear: return QStringLiteral("по годам");
    case gpNone:
    default: return QString();
  }
}

QString TGroupBy::KeyText(int ALevel, const Variant& AKey) const {
  const TGroupLevel& l = FLevels.at(size_t(ALevel));
  TFld* f = FQuery.ColumnFld(l.Column);
  return KeyText(f ? f->FldType() : ftString, l.Period, AKey);
}

QString TGroupBy::KeyText(TFldType AFldType, TGroupPeriod APeriod, const Variant& AKey) {
  if (AKey.IsNull()) return QStringLiteral("(пусто)");
  static const char* const months[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                       "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
  static const char* const quarters[] = {"I", "II", "III", "IV"};
  // Only month, quarter and year keys are read as whole numbers. A day key is a date and an
  // ungrouped key can be of another type.
  const qint64 k = APeriod == gpNone || APeriod == gpDay ? 0 : AKey.AsInt64();
  switch (APeriod) {
    case gpDay: return AKey.AsDate().toString(QLocale().dateFormat(QLocale::ShortFormat));
    case gpMonth:
      // A month key is year * 100 + month: 202503 gives 3, so months[2], and the year 2025. The
      // range test keeps the index inside the array.
      if (k % 100 >= 1 && k % 100 <= 12)
        return QString::fromUtf8(months[k % 100 - 1]) + QLatin1Char(' ') + QString::number(k / 100);
      break;
    case gpQuarter:
      // A quarter key is year * 10 + quarter: 20252 gives quarters[1] and 2025, shown as "2025, II
      // квартал".
      if (k % 10 >= 1 && k % 10 <= 4)
        return QStringLiteral("%1, %2 квартал").arg(k / 10).arg(QString::fromLatin1(quarters[k % 10 - 1]));
      break;
    case gpYear: return QString::number(k);
    case gpNone:
    default: break;
  }
  // Reached by a month or quarter key out of range, which is shown as its bare number.
  if (APeriod != gpNone) return QString::number(k);
  const QString text = AFldType == ftBoolean ? (AKey == Variant(1) ? QStringLiteral("да") : QStringLiteral("нет"))
                                             : CellValueText(AKey, AFldType);
  return text.isEmpty() ? QStringLiteral("(пусто)") : text;
}
