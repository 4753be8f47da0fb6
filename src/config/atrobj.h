#pragma once

#include "tatr.h"

// The values of one OBJ row in the configurator: a new object's table is
// named by the rules (typed names upper-cased and checked, an empty one
// "TBL" and the new key), and a hierarchy only goes with a reference book.
class TAtrObj : public TAtr {
 public:
  void InitNewId() override;
  void RecalcDependents(TAtrItem* AAtrItem) override;
};
