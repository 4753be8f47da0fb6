#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "variant.h"

class QDialog;
class QFrame;
class QObject;
class QSplitter;
class QWidget;
class TCard;
class TIBSQL;
class TObj;
class TObjLink;
class TWinAtr;
class TWinBotBtns;
class TWinDetBook;

class TAtr;

// Values a module gives every new record of one object (by its table) once
// the fields' own defaults are set; registered at start, a later one for
// the same table replacing the earlier, an empty one removing it.
using TNewRecordDefaults = std::function<void(TAtr& AAtr)>;
void RegisterNewRecordDefaults(const QString& ATable, TNewRecordDefaults ADefaults);

// Fired after a card stored its record.
using TCardChange = std::function<void(int AId, bool ANew)>;

// The form in which one record is added or edited, built from a stored
// card: the attribute panel, the detail tabs of the card's detail book and
// the OK/Cancel bar. A dialog unless it is embedded in a parent widget.
class TWinCard {
 public:
  TWinCard(QObject* AOwner, QWidget* AParentPosition, QWidget* AParent = nullptr);
  virtual ~TWinCard();
  TWinCard(const TWinCard&) = delete;
  TWinCard& operator=(const TWinCard&) = delete;

  // Overridable, in this order.
  virtual void PostCard();
  virtual void CreateWinAtr();
  virtual void CreateWinDetBook();
  virtual void InitDefaultValues(TObjLink* AObjLink, const Variant& AParentId);

  void InitById(int ACardId);
  void InitBySId(TObj* AObj, const QString& ACardSId);
  void InitByUser(TObj* AObj, int AUserId);

  // Editing: loads the record and opens its details.
  Variant RecId() const;
  void SetRecId(const Variant& Value);
  // Shows the dialog modally; mrOk or mrCancel. Details stored while it
  // was open changed the record in the database (its totals): the record
  // is then reported changed however the card closes.
  int ShowModalCard();
  // Whether anything was stored while the card was open: the record
  // itself or any of its details.
  bool Stored() const { return FStored; }

  int Width() const;
  void SetWidth(int AValue);
  int Height() const;
  void SetHeight(int AValue);
  int HeightAtr() const;
  void SetHeightAtr(int AValue);
  int HeightDet() const;
  void SetHeightDet(int AValue);
  void SetActiveForm(bool AValue);
  void SetFormCapt(const QString& AValue);

  // The Cancel button, Esc and the title bar's close button: asks before
  // changes are discarded; an answer other than Yes aborts silently. A new
  // record stored while the card was open (its details need its key) is
  // offered for deletion with everything stored under it; for an existing
  // record whose details were stored it says that they stay.
  void CancelClick();
  // Whether anything typed in the card would be lost by Cancel; cards with
  // input of their own beyond the attribute panel add theirs.
  virtual bool Modified() const;

  QWidget* ParentPosition = nullptr;
  TWinBotBtns* WinBotBtns = nullptr;  // belongs to the form
  QObject* Owner = nullptr;
  QWidget* DetPanel = nullptr;
  Variant UserId;
  QPointer<QDialog> Form;
  QWidget* AtrPanel = nullptr;
  std::unique_ptr<TIBSQL> IBSQLC;
  QWidget* Parent = nullptr;
  std::unique_ptr<TCard> Card;
  std::unique_ptr<TWinAtr> WinAtr;
  std::unique_ptr<TWinDetBook> WinDetBook;
  bool NoPost = false;
  TCardChange OnCardChange;
  // Fired after Cancel deleted the new record AId that the card had stored.
  std::function<void(int AId)> OnCardDelete;

 protected:
  void BuildForm();
  void AfterPost();
  void DetNewRecord();
  void DetAfterChange();
  // The details stored under the record: "Продукты сделки: 2, Платежи: 1";
  // empty when there are none.
  QString StoredDetails() const;
  // The new record stored while the card was open, with everything stored
  // under it, deleted in one transaction.
  void DeleteStoredRecord();
  QList<int> SplitSizes() const;
  void SetSplitSizes(int AAtr, int ADet);
  QSplitter* Splitter = nullptr;

 private:
  QList<int> FSplitSizes;
  bool FStored = false;
  bool FDetStored = false;  // details stored since the record was reported
  bool FNewStored = false;  // the record was new when the card opened and is stored now
};
