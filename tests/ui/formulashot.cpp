// Opens the formula editor over a field card on a real display, for a
// screenshot: the sum of a deal product, as the configurator's field card
// will show it. Reads client.ini beside the executable; Esc closes the
// editor, then the card, then the tool.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

#include "cfgcard.h"
#include "dialogs.h"
#include "errors.h"
#include "tatritem.h"
#include "tdb.h"
#include "tformula.h"
#include "tobj.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  InstallUiHooks();
  TDB db;
  DB = &db;
  int result = 1;
  Guard([&] {
    db.Connect();
    db.Init();
    db.Login(QStringLiteral("telmar"), QStringLiteral("telmar"));
    TObj* dealProd = db.ObjList->GetObjByTable(QStringLiteral("DEALPROD"));
    TFld* pay = dealProd->GetFldByField(QStringLiteral("DEALPROD_PAY"));
    TWinCardCfg card(nullptr, nullptr);
    card.InitBySId(db.ObjList->GetObjByTable(QStringLiteral("FLD")), QStringLiteral("Fld"));
    card.SetRecId(Variant(pay->Id()));
    auto* w = static_cast<TWinCtrlTreeFormula*>(card.WinAtr->GetWinCtrlTreeByField(QStringLiteral("FLD_FRML_V")));
    w->Obj = dealProd;
    w->Fld = pay;
    w->AtrItem->Formula->Assign(*pay->Formula);
    w->FillFrom(Variant(pay->Formula->Text()));
    QTimer::singleShot(500, card.Form.data(), [w] { Guard([w] { w->SelectValue(); }); });
    card.ShowModalCard();
    result = 0;
  });
  DB = nullptr;
  return result;
}
