/*
 * Looks up currency rates through one statement object that serves two queries in turn. The first
 * lookup reads the base currency's code and then loads the rate query into the same statement;
 * later ones only set its parameters. Rates found are kept in memory, while a failed lookup is
 * not, so it is tried again on the next call.
 */
#include "tcurrratetable.h"

#include <QLocale>

#include "errors.h"
#include "ibsql.h"
#include "tdb.h"

TCurrRateTable::TCurrRateTable() : IBSQLS(DB->CreateIBSQLS()) {}

TCurrRateTable::~TCurrRateTable() = default;

Variant TCurrRateTable::GetRate(const Variant& ACurr, const Variant& ADate) {
  // An unfilled currency or date gives a null rate, not an error.
  if (ACurr.IsNull() || ADate.IsNull()) return Variant();
  if (BaseValuteCode.IsNull()) {
    IBSQLS->Clear();
    IBSQLS->Add(QStringLiteral("select CURR_ID"));
    IBSQLS->Add(QStringLiteral("from CURR"));
    IBSQLS->Add(QStringLiteral("where CURR_BASE = 1"));
    try {
      IBSQLS->ExecQuery();
      if (IBSQLS->Eof()) RaiseErr(QStringLiteral("Невозможно получить курс, т.к. не указана базовая валюта."));
      BaseValuteCode = IBSQLS->Field(0);
      IBSQLS->Close();
    } catch (...) {
      IBSQLS->Close();
      throw;
    }
    // Replaces the base currency's select. A filled BaseValuteCode therefore also means that the
    // rate query is in place.
    IBSQLS->Clear();
    IBSQLS->Add(QStringLiteral("select C.CURRATE_VALUE"));
    IBSQLS->Add(QStringLiteral("from CURRATE C"));
    IBSQLS->Add(QStringLiteral("where C.CURR_ID = :CURR_ID"));
    IBSQLS->Add(QStringLiteral("and C.CURRATE_DATE <= :CURRATE_DATE"));
    // Newest first, so the first row is the answer: with rates of 1 and 10 March, 5 March gets
    // that of 1 March.
    IBSQLS->Add(QStringLiteral("order by CURRATE_DATE desc"));
  }
  if (ACurr == BaseValuteCode) return Variant(Currency::FromInt(1));
  const int curr = ACurr.AsInteger();
  const QDate date = ADate.AsDate();
  for (const TCurrRate& r : FItems)
    if (r.Date == date && r.Curr == curr) return Variant(r.Value);
  const QString dateText = QLocale().toString(date, QLocale::ShortFormat);
  IBSQLS->ParamByName(QStringLiteral("CURR_ID")) = curr;
  IBSQLS->ParamByName(QStringLiteral("CURRATE_DATE")) = date;
  Currency value;
  try {
    IBSQLS->ExecQuery();
    if (IBSQLS->Eof())
      RaiseErrFmt(QStringLiteral("Курс не найден для валюты с кодом \"%d\" на дату \"%s\"."), {curr, dateText});
    value = IBSQLS->Field(0).AsCurrency();
    IBSQLS->Close();
  } catch (...) {
    IBSQLS->Close();
    throw;
  }
  // Remembered under the date asked for, not the date of the rate's row: 5 and 6 March make two
  // entries even when both come from one row.
  FItems.push_back(TCurrRate{curr, date, value});
  DebFmt(QStringLiteral("Запрошен курс для валюты с кодом \"%d\" на дату \"%s\". Он равен \"%g\""),
         {curr, dateText, Variant(value)});
  return Variant(value);
}
