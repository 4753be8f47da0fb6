/*
 * Fills the empty number and currency of a new deal from the database. SetNewDealDefaults reads
 * single values through ReadOne, lets NextDealNum count the number up as text, and writes only to
 * items that exist and are still null.
 */
#include "dealdefaults.h"

#include "ibsql.h"
#include "tatr.h"
#include "tatritem.h"
#include "tdb.h"

namespace {

// The first value of a one-row reading statement; null when it has no row.
Variant ReadOne(const QString& AText, const QString& AParam = QString(), const Variant& AValue = Variant()) {
  auto q = DB->CreateIBSQLS();
  q->SetText(AText);
  if (!AParam.isEmpty()) q->ParamByName(AParam) = AValue;
  try {
    q->ExecQuery();
    // The value is taken before Close, while the statement still stands on its row.
    const Variant v = q->Eof() ? Variant() : q->Field(0);
    q->Close();
    return v;
  } catch (...) {
    q->Close();
    throw;
  }
}

}  // namespace

QString NextDealNum(const QString& ALast) {
  const QString last = ALast.trimmed();
  if (last.isEmpty()) return QStringLiteral("1");
  // Only ASCII digits count: isDigit also accepts digits of other scripts, whose nine the carry
  // below would miss.
  qsizetype start = last.size();
  while (start > 0 && last.at(start - 1).isDigit() && last.at(start - 1).unicode() < 128) --start;
  if (start == last.size()) return last + QLatin1Char('1');
  const QString digits = last.mid(start);
  // Counted as text: a number of any length goes up by one.
  QString next = digits;
  qsizetype i = next.size() - 1;
  for (; i >= 0; --i) {
    if (next.at(i) != QLatin1Char('9')) {
      next[i] = QChar(next.at(i).unicode() + 1);
      break;
    }
    next[i] = QLatin1Char('0');
  }
  // Every digit was a nine, so the number grows by one place: "A-99" has its digits turned to "00"
  // and comes out as "A-100".
  if (i < 0) next.prepend(QLatin1Char('1'));
  return last.left(start) + next;
}

void SetNewDealDefaults(TAtr& AAtr) {
  if (TAtrItem* num = AAtr.GetByField(QStringLiteral("DEAL_NUM")); num && num->Value().IsNull()) {
    // With no deals yet ReadOne gives null, whose text is empty, and the number becomes "1".
    QString next = NextDealNum(
        ReadOne(QStringLiteral("select first 1 DEAL_NUM from DEAL order by DEAL_ID desc")).AsString());
    // A number typed by hand may already stand further on.
    for (int tries = 0; tries < 100; ++tries) {
      if (ReadOne(QStringLiteral("select first 1 1 from DEAL where DEAL_NUM = :NUM"), QStringLiteral("NUM"), next)
              .IsNull())
        break;
      next = NextDealNum(next);
    }
    num->SetValue(Variant(next));
  }
  if (TAtrItem* curr = AAtr.GetByField(QStringLiteral("CURR_ID")); curr && curr->Value().IsNull()) {
    const Variant base = ReadOne(QStringLiteral("select first 1 CURR_ID from CURR where CURR_BASE = 1 order by CURR_ID"));
    if (!base.IsNull()) curr->SetValue(base);
  }
}
