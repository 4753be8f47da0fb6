#pragma once

#include <vector>

#include "variant.h"
#include "wintbl.h"

// The products of a deal in a table window. In a payment card its rows get
// check marks (the products the payment is spread over); in a shipment card
// the shipped-quantity column holds the quantity to ship now, typed in the
// grid.
class TWinTblProd : public TWinTbl {
 public:
  TWinTblProd(QWidget* AOwner, QWidget* AParent);
  ~TWinTblProd() override;

  // Set in payment and shipment cards, whose marks and typed quantities
  // must stay until OK.
  bool InCard = false;
  // The other windows showing the products of the deal ADealId re-read
  // them: a payment or a shipment changed what is paid and shipped.
  static void ReopenDeal(int ADealId);

  // The shipped quantity of every fetched row as it was read (MemCount).
  std::vector<Currency> CountList;

  // "Отметить неоплаченные" and "Снять все отметки".
  void AddPaymBtns();
  // "Установить остатки" and "Сбросить все в ноль".
  void AddShipBtns();
  // Marks exactly the rows that are not paid in full.
  void SetPaym();
  void ClearChecks();
  void MemCount();
  // Every row's quantity becomes what is left to ship of it.
  void SetShip();
  void ResetShip();

  // What is left to ship of the row: its quantity less what was shipped
  // when the rows were read.
  Currency ShipRest(int AIndex) const;
  // Raises, naming the line, unless AValue can be shipped now on that row.
  void CheckShipCount(int AIndex, Currency AValue) const;
  // "строка 2 («Кабель»)" for messages.
  QString LineName(int AIndex) const;

  // The quantity to ship is read exactly and checked against the rest.
  void SetCellText(int ARow, int AColumn, const QString& AText) override;

  TFld* Fld(const QString& AField) const;
  Currency CurrAt(int AIndex, const QString& AField) const;

 private:
  void RepaintRows();
};
