#pragma once

#include <QString>

class TFld;
class TObj;
class TObjLink;

// The objects, columns and links the deals module works with, looked up by
// table, column name and link SId in the loaded model; each raises a clear
// message when the database lacks it.
TObj* DealObj(const QString& ATable);
TFld* DealFld(const QString& ATable, const QString& AField);
TObjLink* DealChildLink(const QString& ATable, const QString& ASId);

// Puts the deals module's table windows into the detail tabs of a deal:
// products, payments and shipments; marks payment and shipment parts as
// made by their cards alone. Run once at start; running it again
// changes nothing.
void RegisterDealWindows();
