/*
 * Loads a card and its tree of controls from CARD and CTRLTREE and writes them back. The public
 * loads differ in how they choose the row; LoadRow then copies it, finds the card's object and
 * builds the tree, while NotFound raises or returns false. DeleteCtrlTree changes only the tree in
 * memory, and SaveTree replaces the stored controls with that tree. SaveCard writes the card's
 * sizes separately.
 */
#include "tcard.h"

#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "nestedset.h"
#include "tatr.h"
#include "tatritem.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"

TCtrlTree::TCtrlTree() { TSObj::AddAllFld(*DB->ObjList->GetObjByTable(QStringLiteral("CTRLTREE"))); }

TCtrlTree::~TCtrlTree() = default;

TCtrlType TCtrlTree::CtrlTreeType() const { return DB->CodeToCtrlTreeType(GetVar(QStringLiteral("CTRLTRTP_ID"))); }

void TCtrlTree::SetCtrlTreeType(TCtrlType AValue) {
  SetVar(QStringLiteral("CTRLTRTP_ID"), DB->CtrlTreeTypeToCode(AValue));
}

void TCtrlTree::SetFld(TFld* AValue) {
  FFld = AValue;
  SetVar(QStringLiteral("FLD_ID"), AValue ? Variant(AValue->Id()) : Variant());
}

bool TCtrlTree::HasLabel() const {
  const TCtrlType type = CtrlTreeType();
  // A node tied to a field has a label whatever its type, except a check box, which goes on to the
  // default below and gets none.
  if (FFld && type != ctCheckBx) return true;
  switch (type) {
    case ctLabel:
    case ctEditStr:
    case ctEditInt:
    case ctEditNum182:
    case ctEditNum183:
    case ctEditNum184:
    case ctEditObj:
    case ctFormula:
    case ctObjTempl:
      return true;
    default:
      return false;
  }
}

TCard::TCard() : IBSQLS(DB->CreateIBSQLS()), IBSQLC(DB->CreateIBSQLC()) {
  TSObj::AddAllFld(*DB->ObjList->GetObjByTable(QStringLiteral("CARD")));
}

TCard::~TCard() = default;

void TCard::SetObj(TObj* AValue) {
  FObj = AValue;
  SetVar(QStringLiteral("OBJ_ID"), AValue ? Variant(AValue->Id()) : Variant());
}

void TCard::AddDevOrder() {
  // LoadRow takes only the first row, so this order picks the card: of CARD_DEV 0 and 1, DevMode
  // gets 1 and otherwise 0 comes first.
  IBSQLS->Add(DevMode ? QStringLiteral("order by C.CARD_DEV desc") : QStringLiteral("order by C.CARD_DEV"));
}

bool TCard::LoadRow() {
  if (!CopyFirstRow(*IBSQLS)) return false;
  // FObj must be set before LoadTree, which looks up the nodes' fields in it. The row must be
  // copied by then too, since LoadTree puts its own statement into IBSQLS.
  FObj = ObjId().IsNull() ? nullptr : DB->ObjList->GetObjById(VarToIntChecked(ObjId()));
  LoadTree();
  return true;
}

bool TCard::NotFound(TObj* AObj) {
  if (RaiseLoad) {
    if (AObj)
      RaiseErrFmt(QStringLiteral("У объекта \"%s\" ещё нет карточки. Добавьте её в конфигураторе: \"Настройки\" → "
                                 "\"Конфигуратор\", объект \"%s\", вкладка \"Карточки\", и отметьте \"По умолчанию\"."),
                  {AObj->Capt(), AObj->Capt()});
    RaiseErr(QStringLiteral("Карточка не найдена."));
  }
  return false;
}

bool TCard::LoadCurrent(TObj* AObj, int AUserId) {
  TIBSQL& q = *IBSQLS;
  q.Clear();
  q.Add(QStringLiteral("select C.*"));
  q.Add(QStringLiteral("from USRCARD U"));
  q.Add(QStringLiteral("join CARD C on C.CARD_ID = U.CARD_ID"));
  q.Add(Format(QStringLiteral("where C.OBJ_ID = %d"), {AObj->Id()}));
  q.Add(Format(QStringLiteral("and U.USR_ID = %d"), {AUserId}));
  // The card chosen for the user wins, default or not. A miss here stays silent; NotFound is
  // reached only when there is no default card either.
  if (LoadRow()) return true;
  q.Clear();
  q.Add(QStringLiteral("select C.*"));
  q.Add(QStringLiteral("from CARD C"));
  q.Add(Format(QStringLiteral("where C.OBJ_ID = %d"), {AObj->Id()}));
  q.Add(QStringLiteral("and C.CARD_DEFAULT = 1"));
  AddDevOrder();
  if (LoadRow()) return true;
  return NotFound(AObj);
}

bool TCard::LoadById(int AId) {
  TIBSQL& q = *IBSQLS;
  q.Clear();
  q.Add(QStringLiteral("select C.*"));
  q.Add(QStringLiteral("from CARD C"));
  q.Add(Format(QStringLiteral("where C.CARD_ID = %d"), {AId}));
  if (LoadRow()) return true;
  return NotFound(nullptr);
}

bool TCard::LoadBySId(TObj* AObj, const QString& ASId) {
  TIBSQL& q = *IBSQLS;
  q.Clear();
  q.Add(QStringLiteral("select C.*"));
  q.Add(QStringLiteral("from CARD C"));
  q.Add(QStringLiteral("where C.CARD_SID = :CARD_SID"));
  // A null AObj looks for a card that belongs to no object, not for the SID across all objects.
  if (AObj)
    q.Add(Format(QStringLiteral("and C.OBJ_ID = %d"), {AObj->Id()}));
  else
    q.Add(QStringLiteral("and C.OBJ_ID is NULL "));
  AddDevOrder();
  q.ParamByName(QStringLiteral("CARD_SID")) = ASId;
  if (LoadRow()) return true;
  return NotFound(AObj);
}

void TCard::LoadTree() {
  RootCtrlTree.reset();
  TIBSQL& q = *IBSQLS;
  q.Clear();
  q.Add(Format(QStringLiteral("select * from CTRLTREE C where C.CARD_ID = %d order by C.CTRLTREE_LFT"), {Id()}));
  // A node's field is one of the card's object; a system card has none.
  auto makeNode = [&]() {
    auto node = std::make_unique<TCtrlTree>();
    node->CopyDataFrom(q);
    if (!node->FldId().IsNull()) {
      if (!FObj)
        RaiseErrFmt(QStringLiteral("Поле с кодом \"%d\" среди полей объекта карточки не найдено."),
                    {VarToIntChecked(node->FldId())});
      node->SetFld(FObj->GetFldById(VarToIntChecked(node->FldId())));
    }
    return node;
  };
  try {
    q.ExecQuery();
    while (!q.Eof()) {
      if (!RootCtrlTree) {
        RootCtrlTree = makeNode();
      } else {
        // By left value a parent comes before its children in a nested set, so it should already
        // be in the tree. The first row became the root; a later row without a parent means broken
        // numbering.
        TCtrlTree* parent =
            NestedSetParentByLeftNeighbour(RootCtrlTree.get(), VarToIntChecked(q.FieldByName(QStringLiteral("CTRLTREE_LFT"))));
        if (!parent)
          RaiseErrFmt(QStringLiteral("Обнаружено нарушение структуры дерева для карточки \"%s\" (объект: \"%s\")."),
                      {Capt(), FObj ? FObj->Capt() : QString()});
        auto node = makeNode();
        node->Parent = parent;
        parent->CtrlTreeList.Add(node.release());
      }
      q.Next();
    }
    q.Close();
  } catch (...) {
    q.Close();
    // A half-built tree must not stay: SaveTree would take it for the whole and lose the controls
    // not yet read. Without a root it raises instead.
    RootCtrlTree.reset();
    throw;
  }
}

void TCard::DeleteCtrlTree(TCtrlTree* ADelCtrlTree) {
  TCtrlTree* found = NestedSetFind(RootCtrlTree.get(), [&](TCtrlTree* ANode) { return ANode == ADelCtrlTree; });
  // The root has no Parent, so it cannot be deleted here; a node that is not in this tree is
  // ignored.
  if (!found || !found->Parent) return;
  TCtrlTreeList& siblings = found->Parent->CtrlTreeList;
  siblings.Delete(siblings.IndexOf(found));
}

void TCard::Renumber() { NestedSetRenumber(RootCtrlTree.get()); }

TAtr& TCard::Atr() {
  if (!FAtr) FAtr = std::make_unique<TAtr>();
  return *FAtr;
}

void TCard::SaveCard() {
  TAtr& atr = Atr();
  // The TAtr is shared with SaveTree, so the table and the record are set anew before any value.
  // Only the two heights and the width are given values here.
  atr.WriteObj(DB->ObjList->GetObjByTable(QStringLiteral("CARD")));
  atr.WriteRecId(Id());
  // The values as they are: an empty one meets the not-null check of the
  // record attribute set, not a conversion error.
  atr.GetByField(QStringLiteral("CARD_HEIGHTATR"))->SetValue(GetVar(QStringLiteral("CARD_HEIGHTATR")));
  atr.GetByField(QStringLiteral("CARD_HEIGHTDET"))->SetValue(GetVar(QStringLiteral("CARD_HEIGHTDET")));
  atr.GetByField(QStringLiteral("CARD_WIDTH"))->SetValue(GetVar(QStringLiteral("CARD_WIDTH")));
  atr.Post();
}

void TCard::SaveTree() {
  // A card without its tree in memory would lose every stored control.
  if (!RootCtrlTree) RaiseErrFmt(QStringLiteral("TCard.SaveTree: Контролы карточки \"%s\" не загружены."), {Capt()});
  const int cardId = Id();
  TIBSQL& q = *IBSQLC;
  q.Clear();
  q.Add(Format(QStringLiteral("delete from CTRLTREE where CARD_ID = %d"), {cardId}));
  q.ExecQuery();
  // The nodes are copied below with their numbering, so it must first match the present shape of
  // the tree, for instance after DeleteCtrlTree.
  Renumber();
  TAtr& atr = Atr();
  atr.WriteObj(DB->ObjList->GetObjByTable(QStringLiteral("CTRLTREE")));
  NestedSetForEach(RootCtrlTree.get(), [&](TCtrlTree* ANode) {
    atr.SetDefaultValues(nullptr, Variant());
    atr.CopyDataFrom(*ANode);
    // The stored rows are already deleted, so each node is posted without its former id, and under
    // this card whatever CARD_ID it carried.
    atr.GetByField(QStringLiteral("CTRLTREE_ID"))->SetValue(Variant());
    atr.GetByField(QStringLiteral("CARD_ID"))->SetValue(cardId);
    atr.Post();
    return true;
  });
}
