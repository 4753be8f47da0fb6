/*
 * Sets up the product grid shown inside the payment and shipment cards. The base class loads a
 * single detail tab, the products of a deal, and checks that the columns a card reads are in its
 * select. The two Init methods then add what differs: check marks for a payment, an editable
 * quantity for a shipment.
 */
#include "windetbookdeal.h"

#include <QStringList>

#include "dealmeta.h"
#include "errors.h"
#include "tdetbook.h"
#include "tfld.h"
#include "tobj.h"
#include "tsql.h"
#include "wintblprod.h"
#include "wintoolbar.h"

namespace {
const QString ProdTable = QStringLiteral("DEALPROD");
}

TWinDetBookProd::TWinDetBookProd(QObject* AOwner, QWidget* AParent) : TWinDetBook(AOwner, AParent) {
  // The products tab must be the module's own table window.
  RegisterDealWindows();
}

bool TWinDetBookProd::LoadDetBook(int AUserId, TObj* AObj) {
  (void)AUserId;
  (void)AObj;
  // Cleared first, so that loading again still leaves one link; WinTblProd counts on the products
  // being item 0.
  DetBook->ObjLinkList.Clear();
  DetBook->ObjLinkList.Add(DealChildLink(QStringLiteral("DEAL"), QStringLiteral("DealProd")));
  return true;
}

TWinTblProd* TWinDetBookProd::WinTblProd() const {
  // No tab, a tab of another kind and a foreign table window all end as null and give the same
  // message.
  auto* det = Count() > 0 ? dynamic_cast<TWinDetTbl*>(Items(0)) : nullptr;
  auto* tbl = det ? dynamic_cast<TWinTblProd*>(det->WinTbl.get()) : nullptr;
  if (!tbl)
    RaiseErrFmt(QStringLiteral("Для пользователя не настроена таблица объекта \"%s\"."),
                {DealObj(ProdTable)->Capt()}, Parent);
  return tbl;
}

void TWinDetBookProd::RaiseNoColumn(const QString& AField) const {
  RaiseErrFmt(QStringLiteral("Для таблицы объекта \"%s\" не включен столбец \"%s\"."),
              {DealObj(ProdTable)->Capt(), DealFld(ProdTable, AField)->Capt()}, Parent);
}

void TWinDetBookProd::InitProd(TObj* AObj, int AUserId, const QStringList& AFields) {
  // The base Init comes first, because WinTblProd raises until the tab exists.
  TWinDetBook::Init(AObj, AUserId);
  TWinTblProd* tbl = WinTblProd();
  tbl->InCard = true;
  for (const QString& f : AFields)
    if (!tbl->SelectSQL->GetSelFld(DealFld(ProdTable, f))) RaiseNoColumn(f);
}

void TWinDetBookProd::HideStandardBtns() {
  TWinToolBar* bar = WinTblProd()->WinToolBar.get();
  // A button the toolbar does not have is passed over.
  for (TBtnType t : {btAdd, btEdit, btDel, btReopen, btClose, btSave, btOther})
    if (TWinToolBtn* b = bar->GetByBtnType(t)) {
      b->SetEnabled(false);
      b->AlwaysDisable = true;
      b->SetVisible(false);
    }
}

void TWinDetBookPay::Init(TObj* AObj, int AUserId) {
  InitProd(AObj, AUserId, {QStringLiteral("DEALPROD_PAY"), QStringLiteral("DEALPROD_PAID")});
  TWinTblProd* tbl = WinTblProd();
  tbl->SetCheckSupport(true);
  // The standard buttons are hidden before the payment buttons are added, so the hiding loop
  // cannot touch the new ones.
  HideStandardBtns();
  tbl->AddPaymBtns();
}

void TWinDetBookShip::Init(TObj* AObj, int AUserId) {
  InitProd(AObj, AUserId, {QStringLiteral("DEALPROD_SHIP")});
  TWinTblProd* tbl = WinTblProd();
  // A refusal to make the column editable is reported as a column that is not switched on.
  if (!tbl->EditableColumn(DealFld(ProdTable, QStringLiteral("DEALPROD_SHPD")), true))
    RaiseNoColumn(QStringLiteral("DEALPROD_SHPD"));
  HideStandardBtns();
  tbl->AddShipBtns();
}
