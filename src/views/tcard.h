#pragma once

#include <QString>
#include <memory>

#include "codes.h"
#include "ownlist.h"
#include "sobj.h"
#include "variant.h"

class TAtr;
class TIBSQL;
class TFld;
class TObj;
class TCtrlTree;

using TCtrlTreeList = TOwnList<TCtrlTree>;

// One control of a card: a row of CTRLTREE.
class TCtrlTree : public TSObj {
 public:
  TCtrlTree();  // items of the CTRLTREE metadata
  ~TCtrlTree() override;

  int Id() const { return GetInt(QStringLiteral("CTRLTREE_ID")); }
  int Lft() const { return GetInt(QStringLiteral("CTRLTREE_LFT")); }
  void SetLft(int AValue) { SetVar(QStringLiteral("CTRLTREE_LFT"), AValue); }
  int Rgt() const { return GetInt(QStringLiteral("CTRLTREE_RGT")); }
  void SetRgt(int AValue) { SetVar(QStringLiteral("CTRLTREE_RGT"), AValue); }
  // Geometry of the control and of its label; null when not set.
  Variant CLeft() const { return GetVar(QStringLiteral("CTRLTREE_CLEFT")); }
  void SetCLeft(const Variant& AValue) { SetVar(QStringLiteral("CTRLTREE_CLEFT"), AValue); }
  Variant CTop() const { return GetVar(QStringLiteral("CTRLTREE_CTOP")); }
  void SetCTop(const Variant& AValue) { SetVar(QStringLiteral("CTRLTREE_CTOP"), AValue); }
  Variant CWidth() const { return GetVar(QStringLiteral("CTRLTREE_CWIDTH")); }
  void SetCWidth(const Variant& AValue) { SetVar(QStringLiteral("CTRLTREE_CWIDTH"), AValue); }
  Variant CHeight() const { return GetVar(QStringLiteral("CTRLTREE_CHEIGHT")); }
  void SetCHeight(const Variant& AValue) { SetVar(QStringLiteral("CTRLTREE_CHEIGHT"), AValue); }
  Variant LLeft() const { return GetVar(QStringLiteral("CTRLTREE_LLEFT")); }
  void SetLLeft(const Variant& AValue) { SetVar(QStringLiteral("CTRLTREE_LLEFT"), AValue); }
  Variant LTop() const { return GetVar(QStringLiteral("CTRLTREE_LTOP")); }
  void SetLTop(const Variant& AValue) { SetVar(QStringLiteral("CTRLTREE_LTOP"), AValue); }
  Variant LWidth() const { return GetVar(QStringLiteral("CTRLTREE_LWIDTH")); }
  void SetLWidth(const Variant& AValue) { SetVar(QStringLiteral("CTRLTREE_LWIDTH"), AValue); }
  Variant LHeight() const { return GetVar(QStringLiteral("CTRLTREE_LHEIGHT")); }
  void SetLHeight(const Variant& AValue) { SetVar(QStringLiteral("CTRLTREE_LHEIGHT"), AValue); }
  // The stored code as the enumeration, and back.
  TCtrlType CtrlTreeType() const;
  void SetCtrlTreeType(TCtrlType AValue);
  QString Capt() const { return GetStr(QStringLiteral("CTRLTREE_CAPT")); }
  void SetCapt(const QString& AValue) { SetVar(QStringLiteral("CTRLTREE_CAPT"), AValue); }
  bool ROAdd() const { return GetBool(QStringLiteral("CTRLTREE_ROADD")); }
  void SetROAdd(bool AValue) { SetVar(QStringLiteral("CTRLTREE_ROADD"), AValue); }
  bool ROEdt() const { return GetBool(QStringLiteral("CTRLTREE_ROEDT")); }
  void SetROEdt(bool AValue) { SetVar(QStringLiteral("CTRLTREE_ROEDT"), AValue); }
  Variant FldId() const { return GetVar(QStringLiteral("FLD_ID")); }
  QString SId() const { return GetStr(QStringLiteral("CTRLTREE_SID")); }
  void SetSId(const QString& AValue) { SetVar(QStringLiteral("CTRLTREE_SID"), AValue); }

  // The field shown and edited, not owned; writing it writes FLD_ID too.
  TFld* Fld() const { return FFld; }
  void SetFld(TFld* AValue);
  // Whether the control is shown with a label.
  bool HasLabel() const;

  // Parent node, not owned; none for the root.
  TCtrlTree* Parent = nullptr;
  // Child nodes in sibling order, owned.
  TCtrlTreeList CtrlTreeList{true};
  const TCtrlTreeList& Children() const { return CtrlTreeList; }

 private:
  TFld* FFld = nullptr;
};

// A card: a row of CARD with its control tree.
class TCard : public TSObj {
 public:
  TCard();  // items of the CARD metadata
  ~TCard() override;

  int Id() const { return GetInt(QStringLiteral("CARD_ID")); }
  void SetId(int AValue) { SetVar(QStringLiteral("CARD_ID"), AValue); }
  QString Capt() const { return GetStr(QStringLiteral("CARD_CAPT")); }
  void SetCapt(const QString& AValue) { SetVar(QStringLiteral("CARD_CAPT"), AValue); }
  bool Default() const { return GetBool(QStringLiteral("CARD_DEFAULT")); }
  void SetDefault(bool AValue) { SetVar(QStringLiteral("CARD_DEFAULT"), AValue); }
  int Width() const { return GetInt(QStringLiteral("CARD_WIDTH")); }
  void SetWidth(int AValue) { SetVar(QStringLiteral("CARD_WIDTH"), AValue); }
  int HeightAtr() const { return GetInt(QStringLiteral("CARD_HEIGHTATR")); }
  void SetHeightAtr(int AValue) { SetVar(QStringLiteral("CARD_HEIGHTATR"), AValue); }
  int HeightDet() const { return GetInt(QStringLiteral("CARD_HEIGHTDET")); }
  void SetHeightDet(int AValue) { SetVar(QStringLiteral("CARD_HEIGHTDET"), AValue); }
  QString SId() const { return GetStr(QStringLiteral("CARD_SID")); }
  void SetSId(const QString& AValue) { SetVar(QStringLiteral("CARD_SID"), AValue); }
  bool Dev() const { return GetBool(QStringLiteral("CARD_DEV")); }
  void SetDev(bool AValue) { SetVar(QStringLiteral("CARD_DEV"), AValue); }
  Variant ObjId() const { return GetVar(QStringLiteral("OBJ_ID")); }

  // The card's object, none for a system card; writing it writes OBJ_ID.
  TObj* Obj() const { return FObj; }
  void SetObj(TObj* AValue);

  // The root of the control tree, owned; none until loaded.
  std::unique_ptr<TCtrlTree> RootCtrlTree;
  // When set, a card that is not found is an error.
  bool RaiseLoad = false;

  // The user's choice for the object, else its default card.
  bool LoadCurrent(TObj* AObj, int AUserId);
  bool LoadById(int AId);
  // The object's card with that SId; with no object, the system card.
  bool LoadBySId(TObj* AObj, const QString& ASId);
  // Removes the node (never the root) from the tree and frees it.
  void DeleteCtrlTree(TCtrlTree* ADelCtrlTree);
  // Stores the card's width and heights. Inside the caller's changing
  // transaction, like SaveTree; the designer stores the card first.
  void SaveCard();
  // Stores the control tree in memory in place of the stored one: deletes
  // the card's rows and inserts one row a node with a new key, numbered
  // afresh. The nodes keep their old keys.
  void SaveTree();

 private:
  void AddDevOrder();
  bool LoadRow();
  bool NotFound(TObj* AObj);
  void LoadTree();
  void Renumber();
  TAtr& Atr();
  std::unique_ptr<TIBSQL> IBSQLS;
  std::unique_ptr<TIBSQL> IBSQLC;
  // Stores the rows of SaveCard and SaveTree; kept, so that the item a
  // not-null message names stays valid after a failure.
  std::unique_ptr<TAtr> FAtr;
  TObj* FObj = nullptr;
};
