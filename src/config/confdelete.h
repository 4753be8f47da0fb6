#pragma once

#include <QString>

class TFld;
class TObj;

// The questions asked before a field or an object of the configurator
// goes: what goes with it, counted in the database, and that it cannot be
// undone. The counts are read in statements freed before they return, so
// the table stays free for the drop that follows.

// «Удалить поле "…" вместе с его значениями в N записях? …»
QString FldDeleteQuestion(const TFld* AFld);
// The object with its table, its rows, its group tree, its views and cards.
QString ObjDeleteQuestion(const TObj* AObj);
// A number as it is written in Russian text: "1 234".
QString CountText(qint64 ACount);
