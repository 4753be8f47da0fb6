#pragma once

#include "tatritem.h"
#include "tobjvalue.h"

// The item of an object's value template text: besides the text it keeps
// the template's fields, whose Modified flag tells the object's store to
// write them anew.
class TAtrItemObjTempl : public TAtrItem {
 public:
  TTemplFldList TemplFldList;
};
