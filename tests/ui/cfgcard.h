/*
 * Puts special items and controls into a card through a chain of factory overrides: the card makes
 * TWinAtrCfg, which in turn makes TAtrCfg. Both choose by field name and leave other fields to
 * their base class.
 */
#pragma once

#include <memory>

#include "tatr.h"
#include "tatritemobjtempl.h"
#include "tcard.h"
#include "tfld.h"
#include "winatr.h"
#include "wincard.h"
#include "winctrltreeformula.h"
#include "winctrltreeobjtempl.h"

// A card with the configurator's controls of formulas and value templates,
// made as the field and object cards make them.
class TAtrCfg : public TAtr {
 public:
  TAtrItem* NewAtrItem(TFld* AFld) override {
    // FLD_FRML_V has no case here: it keeps the base item and differs only in its control.
    if (AFld->Field() == QStringLiteral("OBJ_TEMPL")) return new TAtrItemObjTempl;
    return TAtr::NewAtrItem(AFld);
  }
};

class TWinAtrCfg : public TWinAtr {
 public:
  using TWinAtr::TWinAtr;
  TWinCtrlTree* CreateWinCtrlTree(QObject* AOwner, QWidget* AParent, TCtrlTree* ACtrlTree) override {
    // A node without a field gets an empty name, matches neither case and receives the base
    // control.
    const QString field = ACtrlTree->Fld() ? ACtrlTree->Fld()->Field() : QString();
    if (field == QStringLiteral("FLD_FRML_V")) return new TWinCtrlTreeFormula(AOwner, AParent, ACtrlTree);
    if (field == QStringLiteral("OBJ_TEMPL")) return new TWinCtrlTreeObjTempl(AOwner, AParent, ACtrlTree);
    return TWinAtr::CreateWinCtrlTree(AOwner, AParent, ACtrlTree);
  }
  void CreateAtr() override { Atr = std::make_unique<TAtrCfg>(); }
};

class TWinCardCfg : public TWinCard {
 public:
  using TWinCard::TWinCard;
  void CreateWinAtr() override {
    WinAtr = std::make_unique<TWinAtrCfg>(Form.data(), AtrPanel);
    WinAtr->Init(Card.get());
  }
};
