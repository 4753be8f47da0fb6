/*
 * Marks the rows a payment covers and fills, limits and checks the quantities a shipment takes
 * from a deal's products. MemCount has to run while DEALPROD_SHPD still holds the stored figures,
 * because SetShip, ResetShip and typing overwrite that column. From then on ShipRest works from
 * the snapshot in CountList, and both SetShip and CheckShipCount take their limit from it.
 * Separately, the constructor and destructor keep a shared list of live windows, through which
 * ReopenDeal finds those to re-read.
 */
#include "wintblprod.h"

#include "dealmeta.h"
#include "decimal.h"
#include "errors.h"
#include "guardslot.h"
#include "tfld.h"
#include "wintblmodel.h"
#include "wintoolbar.h"

namespace {
const QString ProdTable = QStringLiteral("DEALPROD");

std::vector<TWinTblProd*>& LiveWindows() {
  static std::vector<TWinTblProd*> windows;
  return windows;
}
}  // namespace

TWinTblProd::TWinTblProd(QWidget* AOwner, QWidget* AParent) : TWinTbl(AOwner, AParent) {
  LiveWindows().push_back(this);
}

TWinTblProd::~TWinTblProd() { std::erase(LiveWindows(), this); }

void TWinTblProd::ReopenDeal(int ADealId) {
  // Walks a copy, so a window registering itself during a Reopen cannot invalidate the loop.
  const std::vector<TWinTblProd*> windows = LiveWindows();
  for (TWinTblProd* w : windows)
    // The payment is stored already: a window that cannot re-read tells
    // so and the others still go on.
    if (!w->InCard && w->SelectOpen() && w->ParentId() == Variant(ADealId)) Guard([w] { w->Reopen(); });
}

TFld* TWinTblProd::Fld(const QString& AField) const { return DealFld(ProdTable, AField); }

Currency TWinTblProd::CurrAt(int AIndex, const QString& AField) const {
  return VarToCurr(GetDataByIndexFld(AIndex, Fld(AField)));
}

void TWinTblProd::AddPaymBtns() {
  WinToolBar->AddBtn(btOther, QStringLiteral("Отметить неоплаченные"), [this] { SetPaym(); });
  WinToolBar->AddBtn(btOther, QStringLiteral("Снять все отметки"), [this] { ClearChecks(); });
}

void TWinTblProd::AddShipBtns() {
  WinToolBar->AddBtn(btOther, QStringLiteral("Установить остатки"), [this] { SetShip(); });
  WinToolBar->AddBtn(btOther, QStringLiteral("Сбросить все в ноль"), [this] { ResetShip(); });
}

// Sets every row both ways: 40 paid of 100 is marked, while 100 of 100 loses a mark it had.
void TWinTblProd::SetPaym() {
  for (int i = 0; i < Count(); ++i)
    SetChecked(i, CurrAt(i, QStringLiteral("DEALPROD_PAID")) < CurrAt(i, QStringLiteral("DEALPROD_PAY")));
}

void TWinTblProd::ClearChecks() {
  for (int i = 0; i < Count(); ++i)
    if (IsChecked(i)) SetChecked(i, false);
}

void TWinTblProd::MemCount() {
  CountList.clear();
  for (int i = 0; i < Count(); ++i) CountList.push_back(CurrAt(i, QStringLiteral("DEALPROD_SHPD")));
}

// With 10 ordered and 4 shipped at the snapshot the rest is 6, and stays 6 after 5 is typed into
// the cell. It is negative for a row shipped beyond its quantity, so callers clamp it. A row
// without a snapshot entry raises instead of counting as unshipped.
Currency TWinTblProd::ShipRest(int AIndex) const {
  if (AIndex < 0 || size_t(AIndex) >= CountList.size())
    RaiseErr(QStringLiteral("Остатки к отгрузке не прочитаны: откройте карточку отгрузки заново."), vt);
  return Currency::FromUnits(CurrAt(AIndex, QStringLiteral("DEALPROD_SHIP")).Units - CountList[size_t(AIndex)].Units);
}

void TWinTblProd::SetShip() {
  TFld* shpd = Fld(QStringLiteral("DEALPROD_SHPD"));
  for (int i = 0; i < Count(); ++i) {
    const Currency rest = ShipRest(i);
    // Nothing is left to ship of a row shipped in full or beyond.
    SetDataByIndexFld(i, shpd, Variant(rest.Units > 0 ? rest : Currency()));
  }
  RepaintRows();
}

void TWinTblProd::ResetShip() {
  TFld* shpd = Fld(QStringLiteral("DEALPROD_SHPD"));
  for (int i = 0; i < Count(); ++i) SetDataByIndexFld(i, shpd, Variant(Currency()));
  RepaintRows();
}

void TWinTblProd::RepaintRows() {
  for (int i = 0; i < Count(); ++i) Model()->RowChanged(i);
}

QString TWinTblProd::LineName(int AIndex) const {
  const QString capt = CellText(AIndex, 0);
  if (capt.isEmpty()) return QStringLiteral("строка %1").arg(AIndex + 1);
  return QStringLiteral("строка %1 («%2»)").arg(AIndex + 1).arg(capt);
}

void TWinTblProd::CheckShipCount(int AIndex, Currency AValue) const {
  if (AValue.Units < 0)
    RaiseErrFmt(QStringLiteral("Количество для отгрузки не может быть отрицательным: %s."), {LineName(AIndex)}, vt);
  // Zero passes before ShipRest is asked, so a row with a rest of -2 still accepts it; 1 there is
  // refused, with the rest shown as 0.
  if (AValue.Units == 0) return;
  const Currency rest = ShipRest(AIndex);
  if (AValue > rest)
    RaiseErrFmt(QStringLiteral("Количество для отгрузки %s больше остатка %s: %s."),
                {CurrToStr(AValue), CurrToStr(rest.Units > 0 ? rest : Currency()), LineName(AIndex)}, vt);
}

void TWinTblProd::SetCellText(int ARow, int AColumn, const QString& AText) {
  TFld* fld = ColumnFld(AColumn);
  if (!ColumnEditable(AColumn) || ARow < 0 || ARow >= Count() || fld != Fld(QStringLiteral("DEALPROD_SHPD"))) {
    TWinTbl::SetCellText(ARow, AColumn, AText);
    return;
  }
  Currency value;
  const TDecimalRead read = ReadDecimal(AText, 3, value);
  if (read == TDecimalRead::NotNumber)
    RaiseErrFmt(QStringLiteral("\"%s\" не является правильным количеством: %s."), {AText.trimmed(), LineName(ARow)}, vt);
  // A cleared cell means nothing to ship now, so it is stored as zero, not null.
  if (read == TDecimalRead::Empty) value = Currency();
  else if (read != TDecimalRead::Ok) RaiseErr(DecimalReadMessage(read, AText, 3), vt);
  // Checked before the write, so a refused quantity leaves the row's previous value in place.
  CheckShipCount(ARow, value);
  SetDataByIndexFld(ARow, fld, Variant(value));
}
