/*
 * Builds and initialises the card for a new payment; the unique_ptr frees it should InitByUser
 * raise.
 */
#include "wintblpay.h"

#include <memory>

#include "tdb.h"
#include "wincardpay.h"

TWinCard* TWinTblPay::CreateWinCard(bool ANew) {
  if (!ANew) return TWinTbl::CreateWinCard(ANew);
  auto card = std::make_unique<TWinCardPay>(Owner, vt);
  card->InitByUser(Obj(), DB->CurrentUserId);
  return card.release();
}
