#pragma once

#include "codes.h"

// The kinds of card controls the designer tells apart.
namespace CtrlSets {

// Has a place of its own (left and top).
inline bool Positioned(TCtrlType T) {
  switch (T) {
    case ctPageControl:
    case ctEditStr:
    case ctEditInt:
    case ctEditNum182:
    case ctEditNum183:
    case ctEditNum184:
    case ctEditObj:
    case ctDateEdit:
    case ctCheckBx:
    case ctFormula:
    case ctObjTempl:
    case ctButtn: return true;
    default: return false;
  }
}

// Has a width of its own.
inline bool Sized(TCtrlType T) { return Positioned(T) && T != ctCheckBx; }

// Has a height of its own.
inline bool Tall(TCtrlType T) { return T == ctPageControl; }

// Takes a typed value in an edit.
inline bool Editor(TCtrlType T) {
  switch (T) {
    case ctEditStr:
    case ctEditInt:
    case ctEditNum182:
    case ctEditNum183:
    case ctEditNum184:
    case ctEditObj:
    case ctFormula:
    case ctObjTempl: return true;
    default: return false;
  }
}

// Its read-only flags may be set when it shows no field.
inline bool FlagBearing(TCtrlType T) { return Positioned(T) && T != ctPageControl; }

// Holds other controls.
inline bool Container(TCtrlType T) { return T == ctRoot || T == ctPageControl || T == ctTabSheet; }

}  // namespace CtrlSets
