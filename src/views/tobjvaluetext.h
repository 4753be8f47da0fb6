#pragma once

#include <QString>
#include <vector>

class TFld;
class TIBSQL;
class TObj;
class TSQL;

// Where the display text of a referenced record stands among the columns
// of a larger statement: the referenced record's key (null when the
// reference leads nowhere) and one column per "%s" of its object's value
// template, in the template's order.
struct TValueTextCols {
  const TObj* Obj = nullptr;
  int KeyColumn = -1;
  std::vector<int> Columns;
};

// Why the object's value template cannot show a record; empty when it can.
QString ValueTemplError(const TObj& AObj);
// Adds to the statement of ASQL, through the link field AFKFld of its base
// object, the key of the referenced record and the fields of its object's
// value template (left joins, so the statement keeps its row). The
// template must be usable (ValueTemplError).
TValueTextCols AddValueTextCols(TSQL& ASQL, TFld* AFKFld);
// The display text of the referenced record on the current row of AQ, as
// TObj::GetValueById gives it; empty when the reference leads nowhere.
QString ValueTextOf(const TValueTextCols& ACols, const TIBSQL& AQ);
