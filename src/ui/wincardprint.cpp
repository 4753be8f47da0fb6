/*
 * Adds a print button with a drop-down menu to a card's bottom bar and gives the menu two
 * callbacks, which read the card's object and record id at the moment they are called.
 */
#include "wincardprint.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

#include "printformprint.h"
#include "tatr.h"
#include "tcard.h"
#include "winatr.h"
#include "winbotbtns.h"
#include "wincard.h"

void AddCardPrintBtn(TWinCard& AWinCard) {
  TWinCard* card = &AWinCard;
  if (AWinCard.Parent || !AWinCard.Card || !AWinCard.WinBotBtns || !HasPrintForms(AWinCard.Card->Obj())) return;
  auto* btn = new QPushButton(QStringLiteral("Печать"), AWinCard.WinBotBtns->Panel);
  btn->setObjectName(QStringLiteral("CardPrint"));
  btn->setAutoDefault(false);
  auto* menu = new QMenu(btn);
  btn->setMenu(menu);
  FillPrintFormMenu(
      menu, AWinCard.Form.data(), [card] { return card->Card->Obj(); },
      [card]() -> Variant {
        if (!card->WinAtr || !card->WinAtr->Atr || card->WinAtr->Atr->New) return Variant();
        return card->RecId();
      });
  // Goes before the stretch, which moves to index 1. AddButton inserts at 1, so OK and Cancel must
  // already be in the bar.
  static_cast<QHBoxLayout*>(AWinCard.WinBotBtns->Panel->layout())->insertWidget(0, btn);
}
