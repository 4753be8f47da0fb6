#pragma once

#include <QString>
#include <memory>

#include "ownlist.h"
#include "sobj.h"
#include "variant.h"

class TAtr;
class TIBSQL;
class TFld;
class TObj;
class TObjLink;
class TTblTree;

using TTblTreeList = TOwnList<TTblTree>;

// One node of a view's column tree: a row of TBLTREE. The root is the key
// field of the view's object; a link field's children are fields of the
// object it refers to; every node that is no link field is a column.
class TTblTree : public TSObj {
 public:
  TTblTree();  // items of the TBLTREE metadata
  ~TTblTree() override;

  int Id() const { return GetInt(QStringLiteral("TBLTREE_ID")); }
  int Lft() const { return GetInt(QStringLiteral("TBLTREE_LFT")); }
  void SetLft(int AValue) { SetVar(QStringLiteral("TBLTREE_LFT"), AValue); }
  int Rgt() const { return GetInt(QStringLiteral("TBLTREE_RGT")); }
  void SetRgt(int AValue) { SetVar(QStringLiteral("TBLTREE_RGT"), AValue); }
  int FldId() const { return GetInt(QStringLiteral("FLD_ID")); }

  // The field shown, not owned; writing it writes FLD_ID too.
  TFld* Fld() const { return FFld; }
  void SetFld(TFld* AValue);

  // Parent node, not owned; none for the root.
  TTblTree* Parent = nullptr;
  // The link fields' captions from the root down, then the field's own,
  // joined by ">".
  QString LongCapt;
  // Child nodes in sibling order, owned.
  TTblTreeList TblTreeList{true};
  const TTblTreeList& Children() const { return TblTreeList; }

 private:
  TFld* FFld = nullptr;
};

// The caption a grid shows over the column ANode, in words: its field's
// caption; for the field by which a link's record is named — the only
// column under the link, or the first field of the linked object's value
// template — the link field's ("Контрагент", not "Контрагент>Название"),
// and so on up while that holds.
QString ColumnCapt(const TTblTree* ANode);

// A table view: a row of TBL with its column tree.
class TTbl : public TSObj {
 public:
  TTbl();  // items of the TBL metadata
  ~TTbl() override;

  int Id() const { return GetInt(QStringLiteral("TBL_ID")); }
  QString Capt() const { return GetStr(QStringLiteral("TBL_CAPT")); }
  bool Default() const { return GetBool(QStringLiteral("TBL_DEFAULT")); }
  QString SId() const { return GetStr(QStringLiteral("TBL_SID")); }
  bool Dev() const { return GetBool(QStringLiteral("TBL_DEV")); }
  Variant ObjId() const { return GetVar(QStringLiteral("OBJ_ID")); }
  Variant ObjLinkId() const { return GetVar(QStringLiteral("DEP_ID")); }

  // The object of OBJ_ID, or none (a view of a link).
  TObj* Obj() const { return FObj; }
  // The link of DEP_ID, or none (a view of an object).
  TObjLink* ObjLink() const { return FObjLink; }
  // The object whose rows the view shows: Obj, else the link's child object.
  TObj* GetObj() const;

  // The root of the column tree, owned; none until loaded.
  std::unique_ptr<TTblTree> TblTree;

  // The user's choice for the object (for the link when AObjLink is
  // given), else a default view. Each loader returns whether a view was
  // found; with ARaise a view not found is an error.
  bool LoadByUser(TObj* AObj, TObjLink* AObjLink, int AUserId, bool ARaise);
  bool LoadById(int AId, bool ARaise);
  bool LoadBySId(TObj* AObj, TObjLink* AObjLink, const QString& ASId, bool ARaise);
  // (Re)loads the column tree of the loaded view.
  void LoadTree();
  // Stores the column tree in memory in place of the stored one: deletes
  // the view's rows and inserts one row a node with a new key, numbered
  // afresh. Runs inside the caller's changing transaction, which rolls
  // back on failure. The nodes keep their old keys.
  void SaveTree();

 private:
  void AddWhereOwner(TObj* AObj, TObjLink* AObjLink);
  void AddDevOrder();
  bool LoadRow();
  void AssignRow();
  bool NotFound(TObj* AObj, bool ARaise);
  void SetLongCapt();
  void Renumber();
  TIBSQL& SQLS();
  TIBSQL& SQLC();
  std::unique_ptr<TIBSQL> IBSQLS;
  std::unique_ptr<TIBSQL> IBSQLC;
  // Stores the rows of SaveTree; kept, so that the item a not-null message
  // names stays valid after a failure.
  std::unique_ptr<TAtr> FAtr;
  TObj* FObj = nullptr;
  TObjLink* FObjLink = nullptr;
};
