#pragma once

#include <QString>

class TObj;
class TWinTbl;

// Objects whose records only their own module's cards make, keep and
// delete (the parts of a payment or a shipment, which the payment and
// shipment cards write together with the document): in every table window
// showing them, a detail tab or a data window, "Добавить", "Изменить" and
// "Удалить" are hidden and locked, except in developer mode.
void RegisterCardOnlyObj(const QString& ATable);
bool IsCardOnlyObj(const TObj* AObj);
// Locks the buttons of ATbl when its object is one of them.
void LockCardOnlyTbl(TWinTbl& ATbl);
