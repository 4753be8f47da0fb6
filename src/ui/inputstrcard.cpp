/*
 * Asks for one line of text on a modal card that lives only for the length of the call. The
 * caller's string is written after OK and not before. The check of a blank text hooks into
 * PostCard and refuses by throwing, so the posting of the base class is not reached.
 */
#include "inputstrcard.h"

#include <QLineEdit>

#include "charlimit.h"
#include "dialogs.h"
#include "errors.h"
#include "tdb.h"
#include "winatr.h"
#include "wincard.h"
#include "winctrltree.h"

namespace {

// The card of the input: OK first runs the check of the text.
class TInputCard : public TWinCard {
 public:
  using TWinCard::TWinCard;
  std::function<void()> OnCheck;
  void PostCard() override {
    if (OnCheck) OnCheck();
    TWinCard::PostCard();
  }
};

}  // namespace

bool InputStrCard(const QString& ACaption, QString& AValue, QObject* AOwner, QWidget* AParentPosition,
                  int AMaxChars, const QString& AEmptyMsg) {
  TInputCard card(AOwner, AParentPosition, nullptr);
  card.InitBySId(nullptr, QStringLiteral("EditStr"));
  card.SetFormCapt(ACaption);
  TWinCtrlTree* name = card.WinAtr->GetWinCtrlTreeByCtrlTreeSId(QStringLiteral("Name"));
  if (!name) RaiseErr(QStringLiteral("На карточке \"EditStr\" нет поля \"Name\"."));
  LimitChars(name->Edit, AMaxChars);
  name->SetValue(Variant(AValue));
  // The starting text is not the user's edit, so it must not count as one.
  name->SetModified(false);
  if (!AEmptyMsg.isEmpty())
    card.OnCheck = [name, AEmptyMsg] {
      // Spaces alone count as blank, though the text handed back is not trimmed.
      if (DB->VarToStrByFldType(name->GetValue(), ftString).trimmed().isEmpty()) {
        name->SetFocus();
        RaiseErr(AEmptyMsg, name->WinControl);
      }
    };
  if (card.ShowModalCard() != mrOk) return false;
  AValue = DB->VarToStrByFldType(name->GetValue(), ftString);
  return true;
}
