#pragma once

#include "winatr.h"

class TObj;
class TWinCtrlTreeDepChild;
class TWinCtrlTreeSumFld;
class TWinCtrlTreeFormula;

// The attribute panel of the field card: its controls follow the chosen
// type (target object and rule of a foreign key, size of a text, the sum
// link of a number, the formula) and the chosen sum link.
class TWinAtrFld : public TWinAtr {
 public:
  using TWinAtr::TWinAtr;
  void CreateAtr() override;
  TWinCtrlTree* CreateWinCtrlTree(QObject* AOwner, QWidget* AParent, TCtrlTree* ACtrlTree) override;
  void InitDefaultValues(TObjLink* AObjLink, const Variant& AParentId) override;
  void WriteRecId(const Variant& Value) override;

  // The object the field belongs to: the formula offers its fields, the
  // sum link chooser its child links.
  TObj* CurrentObj() const { return FCurrentObj; }
  void SetCurrentObj(TObj* AObj);

  TWinCtrlTree* WinCtrlTreeObj = nullptr;
  TWinCtrlTree* WinCtrlTreeFldType = nullptr;
  TWinCtrlTree* WinCtrlTreeFKRule = nullptr;
  TWinCtrlTree* WinCtrlTreeFldSize = nullptr;
  TWinCtrlTreeDepChild* WinCtrlTreeAgrLink = nullptr;
  TWinCtrlTreeSumFld* WinCtrlTreeAgrField = nullptr;
  TWinCtrlTreeFormula* WinCtrlTreeFormula = nullptr;

 private:
  // The control rules of a chosen type and of a chosen sum link.
  void TypeUpdate();
  void AgrLinkUpdate();
  TObj* FCurrentObj = nullptr;
};
