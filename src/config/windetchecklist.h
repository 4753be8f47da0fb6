#pragma once

#include <memory>

#include "ownlist.h"
#include "variant.h"

class QListWidget;
class QObject;
class QWidget;
class TAtr;
class TIBSQL;
class TObj;
class TObjLink;
class TWinToolBar;

// One entry of a detail book's link list: the link it stands for.
class TCheckItem {
 public:
  explicit TCheckItem(TObjLink* AObjLink) : ObjLink(AObjLink) {}
  TObjLink* ObjLink = nullptr;
};

// The links of a detail book: the object's detail links, the book's own
// ticked; "Сохранить" stores the ticks as the book's DETDEP rows.
class TWinDetCheckList : public TOwnList<TCheckItem> {
 public:
  TWinDetCheckList(QObject* AOwner, QWidget* AParent);
  ~TWinDetCheckList();
  TWinDetCheckList(const TWinDetCheckList&) = delete;
  TWinDetCheckList& operator=(const TWinDetCheckList&) = delete;

  TObj* Obj() const { return FObj; }
  // Lists the detail links of AObj (none: an empty list).
  void SetObj(TObj* AValue);
  Variant DetBookId() const { return FDetBookId; }
  // Ticks the links of the book (none: no ticks); ticks not stored are
  // dropped.
  void SetDetBookId(const Variant& AValue);
  // Before another book is shown: when ticks were changed and not stored,
  // asks whether to store them. False when the person chose to stay.
  // Without ACanStay the question offers no way to stay.
  bool CanLeave(bool ACanStay = true);
  bool Modified() const { return FModified; }
  void SaveClick();
  // Whether the entry of the link is ticked.
  bool Ticked(const TObjLink* ALink) const;

  QObject* Owner = nullptr;
  QWidget* Parent = nullptr;
  QWidget* Panel = nullptr;
  std::unique_ptr<TWinToolBar> WinToolBar;
  QListWidget* vt = nullptr;
  std::unique_ptr<TIBSQL> IBSQLS;
  std::unique_ptr<TIBSQL> IBSQLC;

 private:
  void ShowChecks(bool AOn);
  void UpdateSaveBtn();
  std::unique_ptr<TAtr> FAtr;
  TObj* FObj = nullptr;
  Variant FDetBookId;
  bool FModified = false;
  bool FFilling = false;
};
