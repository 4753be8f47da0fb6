#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "trowcache.h"
#include "variant.h"

class TFld;
class TObj;
class TSQL;

// The figures of the totals line under a grid, apart from the window: which
// of its columns are summed (number fields marked "Суммировать в итогах"),
// the statement that counts them, the figures it gave, their change by one
// row, and the line's text. A money column (two decimals) of an object
// whose records reach a currency through their own link or their main
// links is summed per currency.
class TTotals {
 public:
  struct TColumn {
    int Column = 0;  // the grid column
    int SelFld = 0;  // its selected field of the builder: the row's value
    TFld* Fld = nullptr;
    int Decimals = 0;
    bool Money = false;
  };
  struct TGroup {
    Variant CurrKey;  // null: rows without a currency
    QString CurrText;
    qint64 Rows = 0;
    std::vector<Currency> Sums;  // one per column
  };

  // The summed columns among the grid's: ATags gives each grid column's
  // selected field of ASQL.
  void SetColumns(const TSQL& ASQL, const std::vector<int>& ATags);
  std::vector<TColumn> Columns;
  // The links from the base object to its currency, when a money column
  // is summed; CurrText is the currency's column shown after a sum.
  std::vector<TFld*> CurrPath;
  QString CurrText;
  bool ByCurrency() const { return !CurrPath.empty(); }
  // The links from AObj to the currency object: its own link to it, else
  // along its main links (at most three steps); none when there is none.
  static std::vector<TFld*> FindCurrPath(TObj* AObj);

  // The statement for the builder's conditions of now.
  QString SQL(const TSQL& ASQL) const;
  // Takes the rows of that statement.
  void Read(const std::vector<std::vector<Variant>>& ARows);
  bool Counted() const { return Rows >= 0; }
  void Clear();

  // A row of the grid's cache leaves (AOld) or comes (ANew) with its
  // currency (key and text, from the builder's GetCurrencySQL): the
  // figures change by its values.
  void Adjust(const TRow* AOld, const Variant& AOldCurr, const TRow* ANew, const Variant& ANewCurr,
              const QString& ANewCurrText);

  // "Итого — строк: 1 234;   Сумма: 10 000,00" with a money column's
  // total per currency where the rows hold more than one.
  QString Text(const QStringList& ACaptions) const;

  qint64 Rows = -1;
  // Per column over all rows (of every currency).
  std::vector<Currency> Sums;
  // Per currency, ordered by the currency's text; one group without a
  // currency path.
  std::vector<TGroup> Groups;

 private:
  TGroup& GroupOf(const Variant& AKey, const QString& AText);
  void SumUp();
};
