#include "inputstrcard.h"

#include "dialogs.h"
#include "errors.h"
#include "tdb.h"
#include "winatr.h"
#include "wincard.h"
#include "winctrltree.h"

bool InputStrCard(const QString& ACaption, QString& AValue, QObject* AOwner, QWidget* AParentPosition) {
  TWinCard card(AOwner, AParentPosition, nullptr);
  card.InitBySId(nullptr, QStringLiteral("EditStr"));
  card.SetFormCapt(ACaption);
  TWinCtrlTree* name = card.WinAtr->GetWinCtrlTreeByCtrlTreeSId(QStringLiteral("Name"));
  if (!name) RaiseErr(QStringLiteral("На карточке \"EditStr\" нет поля \"Name\"."));
  name->SetValue(Variant(AValue));
  name->SetModified(false);
  if (card.ShowModalCard() != mrOk) return false;
  AValue = DB->VarToStrByFldType(name->GetValue(), ftString);
  return true;
}
