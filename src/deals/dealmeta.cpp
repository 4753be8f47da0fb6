/*
 * Looks up tables, fields and child links of the loaded model for the deals module and registers
 * the windows for a deal's details. A failed lookup raises, so callers use the returned pointer
 * without a null test. DealFld and DealChildLink go through DealObj, so a missing table is
 * reported before a missing field or link.
 */
#include "dealmeta.h"

#include "cardonlyobjs.h"
#include "errors.h"
#include "tdb.h"
#include "tobj.h"
#include "tobjlink.h"
#include "windet.h"
#include "wintblpay.h"
#include "wintblprod.h"
#include "wintblship.h"

TObj* DealObj(const QString& ATable) {
  // A missing database or object list gives null as well and ends in the same message.
  TObj* obj = DB && DB->ObjList ? DB->ObjList->GetObjByTable(ATable) : nullptr;
  if (!obj) RaiseErrFmt(QStringLiteral("В базе данных нет объекта с таблицей \"%s\"."), {ATable});
  return obj;
}

TFld* DealFld(const QString& ATable, const QString& AField) {
  TObj* obj = DealObj(ATable);
  TFld* fld = obj->GetFldByField(AField);
  if (!fld) RaiseErrFmt(QStringLiteral("У объекта \"%s\" нет поля \"%s\"."), {obj->Capt(), AField});
  return fld;
}

TObjLink* DealChildLink(const QString& ATable, const QString& ASId) {
  TObj* obj = DealObj(ATable);
  TObjLink* link = obj->ChildList.GetBySId(ASId);
  if (!link) RaiseErrFmt(QStringLiteral("У объекта \"%s\" нет связи \"%s\"."), {obj->Capt(), ASId});
  return link;
}

void RegisterDealWindows() {
  // Payment and shipment parts are written by the payment and shipment
  // cards alone, together with their document.
  RegisterCardOnlyObj(QStringLiteral("PRODPAYM"));
  RegisterCardOnlyObj(QStringLiteral("PRODSHIP"));
  // Only a factory is registered here; each call of it makes a new window and hands its ownership
  // to the caller. The key is the SId of the link that TWinDetBookProd loads.
  RegisterDetWinTbl(QStringLiteral("DealProd"), [](QWidget* AOwner, QWidget* AParent) -> std::unique_ptr<TWinTbl> {
    return std::make_unique<TWinTblProd>(AOwner, AParent);
  });
  RegisterDetWinTbl(QStringLiteral("DealPaym"), [](QWidget* AOwner, QWidget* AParent) -> std::unique_ptr<TWinTbl> {
    return std::make_unique<TWinTblPay>(AOwner, AParent);
  });
  RegisterDetWinTbl(QStringLiteral("DealShip"), [](QWidget* AOwner, QWidget* AParent) -> std::unique_ptr<TWinTbl> {
    return std::make_unique<TWinTblShip>(AOwner, AParent);
  });
}
