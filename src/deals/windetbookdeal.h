#pragma once

#include "windet.h"

class TWinTblProd;

// The detail area of a payment or shipment card: always exactly one tab,
// the products of the deal, whatever the user's detail books say; its
// standard buttons are hidden and stay disabled.
class TWinDetBookProd : public TWinDetBook {
 public:
  TWinDetBookProd(QObject* AOwner, QWidget* AParent);
  bool LoadDetBook(int AUserId, TObj* AObj) override;

  // The products' table window; raises when there is none.
  TWinTblProd* WinTblProd() const;

 protected:
  // The base Init and the checks common to both cards: raises, over the
  // detail panel, unless every field of AFields is a column of the view.
  void InitProd(TObj* AObj, int AUserId, const QStringList& AFields);
  [[noreturn]] void RaiseNoColumn(const QString& AField) const;
  void HideStandardBtns();
};

class TWinDetBookPay : public TWinDetBookProd {
 public:
  using TWinDetBookProd::TWinDetBookProd;
  void Init(TObj* AObj, int AUserId) override;
};

class TWinDetBookShip : public TWinDetBookProd {
 public:
  using TWinDetBookProd::TWinDetBookProd;
  void Init(TObj* AObj, int AUserId) override;
};
