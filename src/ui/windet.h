#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <memory>

#include "ownlist.h"

class QObject;
class QTabWidget;
class QWidget;
class TDetBook;
class TObj;
class TObjLink;
class TWinDet;
class TWinTbl;

using TWinDetNotify = std::function<void(TWinDet* ASender)>;

// One tab of a card's detail area: the detail records of the card's record
// through one link.
class TWinDet {
 public:
  TWinDet() = default;
  virtual ~TWinDet() = default;
  TWinDet(const TWinDet&) = delete;
  TWinDet& operator=(const TWinDet&) = delete;

  // Overridable, in this order.
  virtual void WriteParentId(int Value) = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void EnableAddBtn() = 0;

  void SetParentId(int Value) { WriteParentId(Value); }

  // A detail row is about to be added; a detail row was added, edited or
  // deleted.
  TWinDetNotify OnNewRecord;
  TWinDetNotify OnAfterChange;
};

// The tab that shows a link's table view in a table window.
class TWinDetTbl : public TWinDet {
 public:
  TWinDetTbl(QObject* AOwner, QWidget* AParent);
  ~TWinDetTbl() override;

  void Init(TObjLink* AObjLink, int AUserId);
  void WriteParentId(int Value) override;
  void Open() override;
  void Close() override;
  void EnableAddBtn() override;

  TObjLink* ObjLink = nullptr;
  int UserId = 0;
  QObject* Owner = nullptr;
  QWidget* Parent = nullptr;  // the tab sheet
  // None when the link has no table view for the user.
  std::unique_ptr<TWinTbl> WinTbl;
};

// The detail area of a card: one tab per link of the object's detail book,
// each passed the parent id and the open, close and add requests.
class TWinDetBook : public TOwnList<TWinDet> {
 public:
  TWinDetBook(QObject* AOwner, QWidget* AParent);
  virtual ~TWinDetBook();
  TWinDetBook(const TWinDetBook&) = delete;
  TWinDetBook& operator=(const TWinDetBook&) = delete;

  // Overridable, in this order.
  virtual bool LoadDetBook(int AUserId, TObj* AObj);
  virtual void Init(TObj* AObj, int AUserId);

  void SetParentId(int Value);
  void SetEnabled(bool AValue);
  int Top() const;
  void SetTop(int AValue);
  int Height() const;
  void SetHeight(int AValue);
  // Opens the tab in front at once and every other one when it comes to
  // the front or is added to: a card reads only the details it shows.
  void Open();
  void Close();
  void EnableAddBtn();
  // Whether the tab waits to be shown before it reads its rows.
  bool Pending(const TWinDet* ADet) const { return FPending.contains(ADet); }

  QObject* Owner = nullptr;
  int UserId = 0;
  QTabWidget* pc = nullptr;  // none when the book has no links
  std::unique_ptr<TDetBook> DetBook;
  TWinDetNotify OnNewRecord;
  TWinDetNotify OnAfterChange;

 protected:
  QWidget* Parent = nullptr;

 private:
  void OpenPending(TWinDet* ADet);
  QSet<const TWinDet*> FPending;
};

// The table window of a detail tab, chosen by the link's SId: a window
// class registered for that SId, else the plain table window.
std::unique_ptr<TWinTbl> CreateDetWinTbl(QObject* AOwner, QWidget* AParent, TObjLink* AObjLink);

// Makes the table window of the detail tabs whose link has one SId.
// Modules register their window classes at start; a later registration
// for the same SId replaces the earlier one, an empty factory removes it.
using TDetWinTblFactory = std::function<std::unique_ptr<TWinTbl>(QWidget* AOwner, QWidget* AParent)>;
void RegisterDetWinTbl(const QString& ALinkSId, TDetWinTblFactory AFactory);
