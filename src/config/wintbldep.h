#pragma once

#include "wintbl.h"

// The links in which the object is the child: the links of its fields,
// shown read only. Its parent condition is the object of the link's field.
class TWinTblDepParentObj : public TWinTbl {
 public:
  TWinTblDepParentObj(QWidget* AOwner, QWidget* AParent);
  void PrepareSQL() override;
};
