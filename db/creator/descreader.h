#pragma once

// The reader behind ReadDescription, split over the files that read each
// part of the description.

#include <map>

#include "description.h"
#include "jsonentry.h"

class TReader {
 public:
  explicit TReader(TDescription& ADesc) : D(ADesc) {}

  void ReadDomains(const TJsonFile& AFile);
  void ReadCodes(const TJsonFile& AFile);
  void ReadObjects(const TJsonFile& AFile);
  void ReadViews(const TJsonFile& AFile);
  void ReadCards(const TJsonFile& AFile);
  void ReadFilters(const TJsonFile& AFile);
  void ReadDetBooks(const TJsonFile& AFile);
  void ReadRows(const std::vector<const TJsonFile*>& AFiles);
  // Every column written is a stored field of its table.
  void CheckColumns(const std::vector<TTableRows>& ARows, const QString& AWhat) const;

  // The code of a code table's SId; raises on an unknown one.
  int Code(const QString& ATable, const QString& ASId, const TEntry& AEntry) const;
  // A field path from object AObj: the fields of the steps, the last one
  // included. Every step but the last must be a stored FK field.
  std::vector<int> Path(int AObj, const QString& APath, const TEntry& AEntry) const;
  int LinkByName(const QString& AName, const TEntry& AEntry) const;
  int ObjByTable(const QString& ATable, const TEntry& AEntry) const;
  QString LinkName(int ALink) const;
  // Rows of table ATable in AList with the columns ACols (created when the
  // last table of AList is another one).
  static TTableRows& Rows(std::vector<TTableRows>& AList, const QString& ATable, const QStringList& ACols);
  static Variant B(bool AValue) { return Variant(AValue ? 1 : 0); }
  static Variant StrOrNull(const QString& AValue) { return AValue.isNull() ? Variant() : Variant(AValue); }
  static Variant IdOrNull(int AId) { return AId > 0 ? Variant(AId) : Variant(); }

  TDescription& D;
  // Keys of views, cards and detail books ("OWNER/SID" → id; 0 when two
  // rows share it).
  std::map<QString, int> ViewKeys, CardKeys, BookKeys;
  std::vector<int> ViewBaseById;    // index id-1 → base object

 private:
  void ReadObjectPass1(const TEntry& AEntry);
  void ReadLinks(const TJsonFile& AFile);
  void ReadAgrAndFormulas(const TJsonFile& AFile);
  void ReadTemplates(const TJsonFile& AFile);
};

// The program's code-table SIds in enumeration order (the member of the
// n-th SId is n).
const QStringList& KnownSIds(const QString& ATable);
