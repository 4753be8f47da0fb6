/*
 * Builds the card for a new shipment, releasing it to the caller only once InitByUser has
 * succeeded.
 */
#include "wintblship.h"

#include <memory>

#include "tdb.h"
#include "wincardship.h"

TWinCard* TWinTblShip::CreateWinCard(bool ANew) {
  if (!ANew) return TWinTbl::CreateWinCard(ANew);
  auto card = std::make_unique<TWinCardShip>(Owner, vt);
  card->InitByUser(Obj(), DB->CurrentUserId);
  return card.release();
}
