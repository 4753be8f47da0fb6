/*
 * Opens the cards in which table views, cards and detail books are edited, and gives new views and
 * cards their first tree row. All three kinds follow one path: the grid makes the card window, the
 * window makes its attribute panel, and the panel makes the attribute set that stores the record.
 * For a view or a card, the first save also writes a root row once the record itself is posted;
 * detail books add nothing.
 */
#include "wintblview.h"

#include <QDialog>
#include <QRandomGenerator>
#include <memory>

#include "confmodel.h"
#include "errors.h"
#include "tatritem.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"

namespace {

// One row of a metadata table written through its attribute set.
void InsertRow(const QString& ATable, const std::initializer_list<std::pair<const char*, Variant>>& AValues) {
  TAtr row;
  row.WriteObj(MetaObj(ATable));
  // Defaults go in before the listed values, so that the caller's values win.
  row.SetDefaultValues(nullptr, Variant());
  for (const auto& [field, value] : AValues) {
    TAtrItem* i = row.GetByField(QString::fromLatin1(field));
    if (!i) RaiseErrFmt(QStringLiteral("Поле \"%s\" в метаданных не найдено."), {QString::fromLatin1(field)});
    i->SetValue(value);
  }
  row.Post();
}

Variant ValueOf(const TAtr& AAtr, const char* AField) {
  const TAtrItem* i = AAtr.GetByField(QString::fromLatin1(AField));
  return i ? i->Value() : Variant();
}

// A card of the grid's object by its SId, positioned over the grid.
template <class TCardClass>
TWinCard* NewCard(QWidget* AOwner, QWidget* AGrid, TObj* AObj, const char* ASId) {
  // The pointer owns the card while it is set up, so an exception there frees it; afterwards the
  // caller takes it over.
  auto card = std::make_unique<TCardClass>(AOwner, AGrid);
  card->InitBySId(AObj, QString::fromLatin1(ASId));
  return card.release();
}

}  // namespace

// --- table views ---

void TAtrTbl::Post() {
  // Taken before the inherited Post, so the test below does not depend on what that call does to
  // New.
  const bool wasNew = New;
  TAtr::Post();
  if (!wasNew) return;
  TFld* key = nullptr;
  const Variant objId = ValueOf(*this, "OBJ_ID");
  const Variant depId = ValueOf(*this, "DEP_ID");
  // The object named in OBJ_ID decides the key; only without one is the link in DEP_ID followed to
  // its child object.
  if (!objId.IsNull()) {
    key = DB->ObjList->GetObjById(objId.AsInteger())->PKFld;
  } else if (!depId.IsNull()) {
    TObjLink* l = DB->ObjList->GetObjLinkById(depId.AsInteger());
    if (l && l->ChildFld() && l->ChildFld()->Obj()) key = l->ChildFld()->Obj()->PKFld;
  }
  if (!key) RaiseErr(QStringLiteral("Таблица должна принадлежать объекту или связи с ключевым полем."));
  // Bounds 1 and 2 leave no room between them: a nested set holding just the root.
  InsertRow(QStringLiteral("TBLTREE"),
            {{"TBL_ID", RecId()}, {"FLD_ID", key->Id()}, {"TBLTREE_LFT", 1}, {"TBLTREE_RGT", 2}});
}

void TWinAtrTbl::CreateAtr() { Atr = std::make_unique<TAtrTbl>(); }

void TWinCardTbl::CreateWinAtr() {
  WinAtr = std::make_unique<TWinAtrTbl>(Form.data(), AtrPanel);
  WinAtr->Init(Card.get());
}

TWinCard* TWinTblTbl::CreateWinCard(bool ANew) {
  (void)ANew;
  return NewCard<TWinCardTbl>(Owner, vt, Obj(), "Tbl");
}

// --- cards ---

void TAtrCard::Post() {
  const bool wasNew = New;
  TAtr::Post();
  if (!wasNew) return;
  InsertRow(QStringLiteral("CTRLTREE"), {{"CARD_ID", RecId()},
                                         {"CTRLTRTP_ID", DB->CtrlTreeTypeToCode(ctRoot)},
                                         {"CTRLTREE_LFT", 1},
                                         {"CTRLTREE_RGT", 2}});
}

void TAtrCard::SetDefaultValues(TObjLink* AObjLink, const Variant& AParentId) {
  TAtr::SetDefaultValues(AObjLink, AParentId);
  auto init = [this](const char* AField, int AValue) {
    // A field missing from the attribute set is passed over.
    if (TAtrItem* i = GetByField(QString::fromLatin1(AField))) i->InitValue(AValue, true);
  };
  // The draw is 0 to 10, so widths run from 240 to 320 in steps of 8: a 3 gives 264.
  init("CARD_WIDTH", 240 + 8 * QRandomGenerator::global()->bounded(11));
  init("CARD_HEIGHTATR", 200);
  init("CARD_HEIGHTDET", 200);
}

void TWinAtrCard::CreateAtr() { Atr = std::make_unique<TAtrCard>(); }

void TWinCardCard::CreateWinAtr() {
  WinAtr = std::make_unique<TWinAtrCard>(Form.data(), AtrPanel);
  WinAtr->Init(Card.get());
}

TWinCard* TWinTblCard::CreateWinCard(bool ANew) {
  (void)ANew;
  return NewCard<TWinCardCard>(Owner, vt, Obj(), "Card");
}

// --- detail books ---

void TWinAtrDetBook::CreateAtr() { Atr = std::make_unique<TAtrDetBook>(); }

void TWinCardDetBook::CreateWinAtr() {
  WinAtr = std::make_unique<TWinAtrDetBook>(Form.data(), AtrPanel);
  WinAtr->Init(Card.get());
}

TWinCard* TWinTblDetBook::CreateWinCard(bool ANew) {
  (void)ANew;
  return NewCard<TWinCardDetBook>(Owner, vt, Obj(), "DetBook");
}
