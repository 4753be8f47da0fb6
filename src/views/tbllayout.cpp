/*
 * Keeps a user's arrangement of a table view as one row of USRLAYOUT and reads it back. ColsText
 * packs groups and columns into a single text; Assign runs both parsers over that text, and the
 * leading "g" tells each which items are its own. Load asks the current read-ahead first and
 * queries the table when that has no answer. Store updates the row and inserts one when no row was
 * updated.
 */
#include "tbllayout.h"

#include <QStringList>
#include <algorithm>

#include "ibsql.h"
#include "tdb.h"
#include "ttblreadahead.h"

namespace {
constexpr int ColsSize = 2000;  // the size of USRLAYOUT_COLS
}

// Groups count towards the length but are not cut, so columns get what is left of ColsSize. Group
// {12, 3} and column {7, 120} give "g12:3;7:120", 11 characters with the separator.
QString TTblLayout::ColsText() const {
  QStringList parts;
  int length = 0;
  // The grouping first: a view with more columns than the text holds
  // loses its last columns, not the grouping.
  for (const TTblLayoutGroup& g : Groups) {
    parts << QStringLiteral("g%1:%2").arg(g.TblTreeId).arg(g.Period);
    length += parts.last().size() + (parts.size() > 1 ? 1 : 0);
  }
  for (const TTblLayoutCol& c : Cols) {
    const QString part = QStringLiteral("%1:%2").arg(c.TblTreeId).arg(c.Width);
    // A view with more columns than the text holds keeps the first ones.
    length += part.size() + (parts.isEmpty() ? 0 : 1);
    // Stops at the first column that does not fit, without trying shorter ones after it, so the
    // stored columns are an unbroken start of the order shown.
    if (length > ColsSize) break;
    parts << part;
  }
  return parts.join(QLatin1Char(';'));
}

std::vector<TTblLayoutCol> TTblLayout::ParseCols(const QString& AText) {
  std::vector<TTblLayoutCol> r;
  for (const QString& part : AText.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QStringList pair = part.split(QLatin1Char(':'));
    if (pair.size() != 2) continue;
    bool idOk = false, widthOk = false;
    const int id = pair[0].trimmed().toInt(&idOk);
    const int width = pair[1].trimmed().toInt(&widthOk);
    // A group item fails here, since "g12" is no integer, and a width must be above zero:
    // "g12:3;7:120;8:0" yields only {7, 120}.
    if (idOk && widthOk && id > 0 && width > 0) r.push_back({id, width});
  }
  return r;
}

std::vector<TTblLayoutGroup> TTblLayout::ParseGroups(const QString& AText) {
  std::vector<TTblLayoutGroup> r;
  for (const QString& part : AText.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString item = part.trimmed();
    if (!item.startsWith(QLatin1Char('g'))) continue;
    const QStringList pair = item.mid(1).split(QLatin1Char(':'));
    if (pair.size() != 2) continue;
    bool idOk = false, periodOk = false;
    const int id = pair[0].toInt(&idOk);
    const int period = pair[1].toInt(&periodOk);
    // Period 0 is accepted, unlike a zero id. A period above 4 drops the whole item, so "g12:5"
    // yields no level.
    if (idOk && periodOk && id > 0 && period >= 0 && period <= 4) r.push_back({id, period});
  }
  return r;
}

void TTblLayout::Assign(const Variant& ACols, const Variant& ASort, const Variant& ADesc) {
  Cols = ParseCols(ACols.AsString());
  Groups = ParseGroups(ACols.AsString());
  SortTblTreeId = ASort.IsNull() ? 0 : ASort.AsInteger();
  SortDesc = !ADesc.IsNull() && ADesc.AsInteger() != 0;
}

bool TTblLayout::Load(int AUserId, int ATblId) {
  *this = TTblLayout();
  // A detail book reads the arrangements of all its tabs at once.
  if (TTblReadAhead* ahead = TTblReadAhead::Current()) {
    const TTblReadAhead::TLayoutRow* row = nullptr;
    // True means the read-ahead has the answer, and a null row then says that nothing is kept. On
    // false the query below decides.
    if (ahead->Layout(AUserId, ATblId, row)) {
      if (!row) return false;
      Assign(row->Cols, row->Sort, row->Desc);
      return true;
    }
  }
  auto q = DB->CreateIBSQLS();
  q->SetText(QStringLiteral("select USRLAYOUT_COLS, USRLAYOUT_SORT, USRLAYOUT_DESC from USRLAYOUT "
                            "where USR_ID = :USR_ID and TBL_ID = :TBL_ID"));
  q->ParamByName(QStringLiteral("USR_ID")) = Variant(AUserId);
  q->ParamByName(QStringLiteral("TBL_ID")) = Variant(ATblId);
  q->ExecQuery();
  if (q->Eof()) return false;
  Assign(q->Field(0), q->Field(1), q->Field(2));
  q->Close();
  return true;
}

void TTblLayout::Store(int AUserId, int ATblId) const {
  auto q = DB->CreateIBSQLC();
  DB->StartTransaction();
  try {
    q->SetText(QStringLiteral("update USRLAYOUT set USRLAYOUT_COLS = :COLS, USRLAYOUT_SORT = :SORT, "
                              "USRLAYOUT_DESC = :SORTDESC where USR_ID = :USR_ID and TBL_ID = :TBL_ID"));
    // Used for both statements: the insert is a new text with parameters of its own, so the values
    // are bound again. A negative sort column is stored as 0, the view's own order.
    auto bind = [&] {
      q->ParamByName(QStringLiteral("COLS")) = Variant(ColsText());
      q->ParamByName(QStringLiteral("SORT")) = Variant(std::max(SortTblTreeId, 0));
      q->ParamByName(QStringLiteral("SORTDESC")) = Variant(SortDesc ? 1 : 0);
      q->ParamByName(QStringLiteral("USR_ID")) = Variant(AUserId);
      q->ParamByName(QStringLiteral("TBL_ID")) = Variant(ATblId);
    };
    bind();
    q->ExecQuery();
    if (q->RowsAffected() == 0) {
      const int id = DB->GetGenId(QStringLiteral("USRLAYOUT_ID"));
      q->SetText(QStringLiteral("insert into USRLAYOUT (USRLAYOUT_ID, USR_ID, TBL_ID, USRLAYOUT_COLS, USRLAYOUT_SORT, "
                                "USRLAYOUT_DESC) values (:ID, :USR_ID, :TBL_ID, :COLS, :SORT, :SORTDESC)"));
      bind();
      q->ParamByName(QStringLiteral("ID")) = Variant(id);
      q->ExecQuery();
    }
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }
}
