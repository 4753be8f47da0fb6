#pragma once

#include <QString>
#include <memory>

#include "sobj.h"
#include "tobjlink.h"
#include "variant.h"

class TIBSQL;
class TObj;

// A detail book: a row of DETBOOK and the links to the detail objects whose
// tables a card of the object shows on its tabs.
class TDetBook : public TSObj {
 public:
  TDetBook();  // items of the DETBOOK metadata
  ~TDetBook() override;

  int Id() const { return GetInt(QStringLiteral("DETBOOK_ID")); }
  QString Capt() const { return GetStr(QStringLiteral("DETBOOK_CAPT")); }
  bool Default() const { return GetBool(QStringLiteral("DETBOOK_DEFAULT")); }
  QString SId() const { return GetStr(QStringLiteral("DETBOOK_SID")); }
  int ObjId() const { return GetInt(QStringLiteral("OBJ_ID")); }
  bool Dev() const { return GetBool(QStringLiteral("DETBOOK_DEV")); }

  // The book's object, resolved when the row is loaded.
  TObj* Obj() const { return FObj; }
  // When set, a book that is not found is an error.
  bool RaiseLoad = false;
  // The book's links in the order their rows are read; not owning.
  TObjLinkList ObjLinkList{false};

  // The user's choice for the object, else its default book.
  bool LoadByUser(TObj* AObj, int AUserId);
  bool LoadById(int AId);
  bool LoadBySId(TObj* AObj, const QString& ASId);

 private:
  void AddDevOrder();
  bool LoadRow();
  bool NotFound(TObj* AObj);
  void LoadLinks();
  std::unique_ptr<TIBSQL> IBSQLS;
  TObj* FObj = nullptr;
};
