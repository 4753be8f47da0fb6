/*
 * Stores a new payment together with its split over the marked products of the deal.
 * InitDefaultValues opens the product grid under the deal; PostCard then reads the sum, collects
 * the marked rows into a list, checks them against the database, distributes the sum and posts the
 * payment and its parts in one transaction. The grid is both the source of the owed amounts and
 * the place where fresh ones are put when the database has moved on.
 */
#include "wincardpay.h"

#include <QDialog>

#include <QLineEdit>

#include "dealmeta.h"
#include "dealprodsum.h"
#include "decimal.h"
#include "errors.h"
#include "ibsql.h"
#include "tatr.h"
#include "tatritem.h"
#include "tcard.h"
#include "tdb.h"
#include "tobj.h"
#include "winatr.h"
#include "winctrltree.h"
#include "windetbookdeal.h"
#include "wintblprod.h"

namespace {

// These names serve both as grid fields and as the columns of the select in CheckOwedUnchanged, so
// they must match the DEALPROD table.
const QString Owed = QStringLiteral("DEALPROD_PAY");
const QString Paid = QStringLiteral("DEALPROD_PAID");

QString Money(Currency AValue) { return CurrToGroupedStr(AValue, 2); }

}  // namespace

void TWinCardPay::CreateWinDetBook() {
  WinDetBook = std::make_unique<TWinDetBookPay>(Owner, DetPanel);
  WinDetBook->Init(Card->Obj(), UserId.IsNull() ? 0 : UserId.AsInteger());
}

TWinTblProd* TWinCardPay::WinTblProd() const {
  if (!WinDetBook) RaiseErr(QStringLiteral("На карточке платежа нет таблицы продуктов сделки."), Form);
  // The cast is unchecked: it relies on CreateWinDetBook having put a TWinDetBookPay here.
  return static_cast<TWinDetBookProd*>(WinDetBook.get())->WinTblProd();
}

void TWinCardPay::InitDefaultValues(TObjLink* AObjLink, const Variant& AParentId) {
  TWinCard::InitDefaultValues(AObjLink, AParentId);
  TWinTblProd* tbl = WinTblProd();
  // The parent must be known before Open, and the rows must be loaded before SetPaym works on the
  // table.
  WinDetBook->SetParentId(VarToIntChecked(AParentId));
  WinDetBook->Open();
  tbl->GotoEnd();
  tbl->SetPaym();
}

// The sum as typed, read digit by digit; the field's value follows it.
Currency TWinCardPay::ReadSum() {
  TWinCtrlTree* c = WinAtr->GetWinCtrlTreeByField(QStringLiteral("DEALPAYM_SUM"));
  if (!c) RaiseErr(QStringLiteral("На карточке нет поля для внесения суммы платежа."), Form);
  // The editor's own text comes first, so what is judged is what the user typed; the item's value
  // serves only when there is no editor.
  const QString text = c->Edit ? c->Edit->text() : c->Value().AsString();
  Currency sum;
  const TDecimalRead read = ReadDecimal(text, 2, sum);
  if (read != TDecimalRead::Ok) {
    // Focus moves before the raise, since nothing after it runs; the user lands in the field to
    // correct.
    c->SetFocus();
    if (read == TDecimalRead::Empty) RaiseErr(QStringLiteral("Не указана сумма платежа."), Form);
    if (read == TDecimalRead::NotNumber)
      RaiseErrFmt(QStringLiteral("\"%s\" не является правильной суммой платежа."), {text.trimmed()}, Form);
    RaiseErr(DecimalReadMessage(read, text, 2), Form);
  }
  if (sum.Units == 0) {
    c->SetFocus();
    RaiseErr(QStringLiteral("Сумма платежа не может быть равна нулю."), Form);
  }
  if (sum.Units < 0) {
    c->SetFocus();
    RaiseErr(QStringLiteral("Сумма платежа не может быть отрицательной."), Form);
  }
  return sum;
}

void TWinCardPay::FillMarked(TDealProdSumList& AList) {
  TWinTblProd* tbl = WinTblProd();
  if (tbl->GetFirstChecked().IsNull()) RaiseErr(QStringLiteral("Не отмечен ни один продукт."), Form);
  for (int i = 0; i < tbl->Count(); ++i)
    if (tbl->IsChecked(i)) {
      // What is left to pay is the price less what is already paid: 1000.00 less 400.00 is
      // 10000000 - 4000000 = 6000000 units, or 600.00. An overpaid product gives a negative
      // amount, which PostCard rejects.
      const Currency owed = Currency::FromUnits(tbl->CurrAt(i, Owed).Units - tbl->CurrAt(i, Paid).Units);
      AList.AddItem(VarToIntChecked(tbl->Rows[size_t(i)][0]), owed);
    }
}

// Another desk may have paid the same products since the card opened: the
// stored amounts are read in the transaction of the store; when they differ
// from the grid, the grid takes them and the user is asked to look again.
void TWinCardPay::CheckOwedUnchanged() {
  TWinTblProd* tbl = WinTblProd();
  auto q = DB->CreateIBSQLC();
  q->SetText(QStringLiteral("select %1, %2 from DEALPROD where DEALPROD_ID = :ID").arg(Owed, Paid));
  bool changed = false;
  for (int i = 0; i < tbl->Count(); ++i) {
    if (!tbl->IsChecked(i)) continue;
    q->ParamByName(QStringLiteral("ID")) = tbl->Rows[size_t(i)][0];
    q->ExecQuery();
    if (q->Eof()) {
      q->Close();
      RaiseErrFmt(QStringLiteral("Продукт удалён из сделки, пока карточка была открыта: %s."), {tbl->LineName(i)}, Form);
    }
    const Variant pay = q->Field(0), paid = q->Field(1);
    q->Close();
    // Both sides are compared as fixed point, so a null in the database equals a zero in the grid.
    if (VarToCurr(pay) != tbl->CurrAt(i, Owed) || VarToCurr(paid) != tbl->CurrAt(i, Paid)) {
      tbl->SetDataByIndexFld(i, tbl->Fld(Owed), pay);
      tbl->SetDataByIndexFld(i, tbl->Fld(Paid), paid);
      tbl->Model()->RowChanged(i);
      // The loop goes on after a difference, so that all marked rows are refreshed before the one
      // message.
      changed = true;
    }
  }
  if (changed)
    RaiseErr(QStringLiteral("Пока карточка была открыта, оплаты отмеченных продуктов изменились. Суммы в таблице "
                            "обновлены: проверьте отметки и сумму платежа и нажмите «ОК» ещё раз."),
             Form);
}

void TWinCardPay::PostParts(const TDealProdSumList& AList) {
  TObjLink* link = Card->Obj()->ChildList.GetBySId(QStringLiteral("Paym-ProdPaym"));
  if (!link) link = DealChildLink(Card->Obj()->Table(), QStringLiteral("Paym-ProdPaym"));
  TAtr atr;
  atr.WriteObj(DealObj(QStringLiteral("PRODPAYM")));
  TAtrItem* prod = atr.GetByField(QStringLiteral("DEALPROD_ID"));
  TAtrItem* sum = atr.GetByField(QStringLiteral("PRODPAYM_SUM"));
  if (!prod || !sum) DealFld(QStringLiteral("PRODPAYM"), prod ? QStringLiteral("PRODPAYM_SUM") : QStringLiteral("DEALPROD_ID"));
  for (const TDealProdSum* p : AList) {
    // A product whose share came to less than a kopeck gets no part.
    if (p->DealProdPaid.Units == 0) continue;
    // One record buffer serves all parts, so the defaults under the payment are set anew for each
    // before its product and sum are filled in. RecId must already be that of the stored payment.
    atr.SetDefaultValues(link, RecId());
    prod->SetValue(Variant(p->DealProdId));
    sum->SetValue(Variant(p->DealProdPaid));
    atr.Post();
  }
}

void TWinCardPay::PostCard() {
  // The split applies only to a new payment posted by this card itself; an existing record, a card
  // with a Parent or one with NoPost takes the ordinary path.
  if (!WinAtr->Atr->New || Parent || NoPost) {
    TWinCard::PostCard();
    return;
  }
  // The sum and the marks are read before the transaction starts, so a typing mistake leaves
  // nothing to roll back.
  const Currency sum = ReadSum();
  TDealProdSumList list;
  FillMarked(list);
  DB->StartTransaction();
  try {
    // The list was filled from the grid, so its amounts hold only if this check passes; on a
    // difference it raises, and the next OK builds a new list.
    CheckOwedUnchanged();
    const Currency total = list.TotalPay();
    if (total.Units <= 0)
      RaiseErr(QStringLiteral("Отмеченные продукты полностью оплачены: сумму платежа не на что распределить."), Form);
    // The list holds marked rows only, so n moves on only at a marked row: with rows 0 and 2
    // marked, row 2 is list item 1.
    for (int i = 0, n = 0; i < WinTblProd()->Count(); ++i)
      if (WinTblProd()->IsChecked(i) && list[n++]->DealProdPay.Units <= 0)
        RaiseErrFmt(QStringLiteral("Продукт уже оплачен полностью, снимите с него отметку: %s."),
                    {WinTblProd()->LineName(i)}, Form);
    if (sum > total)
      RaiseErrFmt(QStringLiteral("Сумма платежа %s больше долга по отмеченным продуктам. Осталось оплатить: %s."),
                  {Money(sum), Money(total)}, Form);
    // Fills DealProdPaid of each item. With 100.00 paid on debts of 200.00 and 100.00 the shares
    // are 6666 and 3333 kopecks, and the kopeck left goes to the larger remainder: 66.67 and
    // 33.33.
    list.Distribute(sum);
    // The payment's own sum is the one the parts were spread from.
    if (TAtrItem* item = WinAtr->Atr->GetByField(QStringLiteral("DEALPAYM_SUM"))) item->SetValue(Variant(sum));
    // The payment goes first, because PostParts attaches the parts to its RecId.
    WinAtr->Post();
    PostParts(list);
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }
  // Runs after the commit and outside the try, so a failure here no longer undoes the stored
  // payment.
  AfterPost();
  // The deal's products elsewhere show the new totals.
  TWinTblProd::ReopenDeal(VarToIntChecked(WinTblProd()->ParentId()));
}
