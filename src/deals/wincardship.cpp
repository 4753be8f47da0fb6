/*
 * Stores a new shipment with one part for each product that has a quantity. InitDefaultValues
 * opens the deal's products and prepares the quantities; PostCard collects the rows to ship,
 * checks that the stored amounts have not moved, and posts the shipment and its parts in one
 * transaction. In this grid DEALPROD_SHPD carries the quantity to ship now, while CountList keeps
 * the amount already shipped.
 */
#include "wincardship.h"

#include <QDialog>

#include "dealmeta.h"
#include "decimal.h"
#include "errors.h"
#include "ibsql.h"
#include "tatr.h"
#include "tatritem.h"
#include "tcard.h"
#include "tdb.h"
#include "tobj.h"
#include "winatr.h"
#include "windetbookdeal.h"
#include "wintblprod.h"

namespace {
const QString Shpd = QStringLiteral("DEALPROD_SHPD");
}

void TWinCardShip::CreateWinDetBook() {
  WinDetBook = std::make_unique<TWinDetBookShip>(Owner, DetPanel);
  WinDetBook->Init(Card->Obj(), UserId.IsNull() ? 0 : UserId.AsInteger());
}

TWinTblProd* TWinCardShip::WinTblProd() const {
  if (!WinDetBook) RaiseErr(QStringLiteral("На карточке отгрузки нет таблицы продуктов сделки."), Form);
  return static_cast<TWinDetBookProd*>(WinDetBook.get())->WinTblProd();
}

void TWinCardShip::InitDefaultValues(TObjLink* AObjLink, const Variant& AParentId) {
  TWinCard::InitDefaultValues(AObjLink, AParentId);
  TWinTblProd* tbl = WinTblProd();
  WinDetBook->SetParentId(VarToIntChecked(AParentId));
  WinDetBook->Open();
  tbl->GotoEnd();
  // The shipped amounts are remembered before SetShip puts the quantities to ship into the same
  // column.
  tbl->MemCount();
  tbl->SetShip();
}

// Another desk may have shipped the same products since the card opened:
// the shipped quantities are read in the transaction of the store; when
// they differ from the ones the rests were counted from, the user is told.
void TWinCardShip::CheckShippedUnchanged(const std::vector<int>& ARows) {
  TWinTblProd* tbl = WinTblProd();
  auto q = DB->CreateIBSQLC();
  q->SetText(QStringLiteral("select DEALPROD_SHIP, %1 from DEALPROD where DEALPROD_ID = :ID").arg(Shpd));
  for (int i : ARows) {
    q->ParamByName(QStringLiteral("ID")) = tbl->Rows[size_t(i)][0];
    q->ExecQuery();
    // The end of the result is noted first, so the statement is closed once, before either of the
    // raises below.
    const bool gone = q->Eof();
    const Variant ship = gone ? Variant() : q->Field(0), shpd = gone ? Variant() : q->Field(1);
    q->Close();
    if (gone)
      RaiseErrFmt(QStringLiteral("Продукт удалён из сделки, пока карточка была открыта: %s."), {tbl->LineName(i)}, Form);
    // The stored amount is compared with CountList and not with the grid column, which holds the
    // quantity typed for this shipment.
    if (VarToCurr(shpd) != tbl->CountList.at(size_t(i)) ||
        VarToCurr(ship) != tbl->CurrAt(i, QStringLiteral("DEALPROD_SHIP"))) {
      // The grid and CountList take the stored figures before the raise, so the next OK compares
      // with these. Unlike the payment card, this stops at the first product that differs.
      tbl->SetDataByIndexFld(i, tbl->Fld(QStringLiteral("DEALPROD_SHIP")), ship);
      tbl->CountList[size_t(i)] = VarToCurr(shpd);
      // A rest below zero is shown as 0.
      RaiseErrFmt(QStringLiteral("Пока карточка была открыта, отгрузки продукта изменились (%s): осталось отгрузить "
                                 "%s. Проверьте количество и нажмите «ОК» ещё раз."),
                  {tbl->LineName(i), CurrToStr(std::max(tbl->ShipRest(i), Currency()))}, Form);
    }
  }
}

void TWinCardShip::PostCard() {
  if (!WinAtr->Atr->New || Parent || NoPost) {
    TWinCard::PostCard();
    return;
  }
  TWinTblProd* tbl = WinTblProd();
  if (tbl->Count() == 0) RaiseErr(QStringLiteral("Нет продуктов для отгрузки."), Form);
  std::vector<int> rows;
  for (int i = 0; i < tbl->Count(); ++i) {
    // A zero means the product is not in this shipment; any other quantity, a negative one too,
    // goes to CheckShipCount.
    const Currency cnt = tbl->CurrAt(i, Shpd);
    if (cnt.Units == 0) continue;
    tbl->CheckShipCount(i, cnt);
    rows.push_back(i);
  }
  if (rows.empty()) RaiseErr(QStringLiteral("Укажите количество для отгрузки."), Form);

  // The link and the fields are looked up before the transaction, so a gap in the model raises
  // with nothing to roll back.
  TObjLink* link = Card->Obj()->ChildList.GetBySId(QStringLiteral("Ship-ProdShip"));
  if (!link) link = DealChildLink(Card->Obj()->Table(), QStringLiteral("Ship-ProdShip"));
  TAtr atr;
  atr.WriteObj(DealObj(QStringLiteral("PRODSHIP")));
  TAtrItem* prod = atr.GetByField(QStringLiteral("DEALPROD_ID"));
  TAtrItem* cnt = atr.GetByField(QStringLiteral("PRODSHIP_CNT"));
  if (!prod) DealFld(QStringLiteral("PRODSHIP"), QStringLiteral("DEALPROD_ID"));
  if (!cnt) DealFld(QStringLiteral("PRODSHIP"), QStringLiteral("PRODSHIP_CNT"));

  DB->StartTransaction();
  try {
    CheckShippedUnchanged(rows);
    // The shipment is posted before its parts, which take its RecId as their parent.
    WinAtr->Post();
    for (int i : rows) {
      atr.SetDefaultValues(link, RecId());
      prod->SetValue(tbl->Rows[size_t(i)][0]);
      cnt->SetValue(Variant(tbl->CurrAt(i, Shpd)));
      atr.Post();
    }
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }
  // The data is committed by now, so an error from here on does not reach the rollback.
  AfterPost();
  // The deal's products elsewhere show the new totals.
  TWinTblProd::ReopenDeal(VarToIntChecked(WinTblProd()->ParentId()));
}
