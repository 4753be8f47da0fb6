#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "variant.h"

class TIBSQL;
class TObj;

// The column names of row records built alike, in order: shared by all of
// them, so that a record holds only its values and a look-up by name scans
// one small list that stays in the processor's cache. A layout is never
// changed once made; a record that gains an item moves to a layout with one
// name more, which keeps the shorter one (its items' names) alive.
struct TSObjLayout {
  std::shared_ptr<const TSObjLayout> Parent;
  std::vector<QString> Names;
};

// One named value of a row record; the name is its record's layout's.
class TObjFld {
 public:
  TObjFld(const QString& AField, const Variant& AValue) : Field(AField), Value(AValue) {}
  const QString& Field;
  Variant Value;

  QString AsString() const { return Value.AsString(); }
  int AsInteger() const;
  bool AsBoolean() const;
};

// A row record: the values of one table row as an owned, ordered list of
// named values. Entity classes derive from it and map their properties to
// its items by column name. The items are held in place, not one
// allocation each, and their names in a layout shared with the records
// built alike: a model load makes tens of thousands of records. An item's
// address stays valid until the next Append.
class TSObj {
 public:
  TSObj() = default;
  virtual ~TSObj() = default;
  TSObj(const TSObj&) = delete;
  TSObj& operator=(const TSObj&) = delete;

  // One item per result column of a prepared statement. Classes loaded from
  // statements call it from their constructors and add their own items.
  virtual void AddAllFld(TIBSQL& AIBSQL);
  // One item per field of the metadata object: false for a Boolean field,
  // null for the others.
  void AddAllFld(const TObj& AObj);

  TObjFld* FldByField(const QString& AField) const;
  void CopyDataFrom(const TIBSQL& AIBSQL);
  void CopyDataFrom(const TSObj& ASObj);
  // Executes the statement, copies its first row, if any, into the items
  // and closes it in every case; true when there was a row.
  bool CopyFirstRow(TIBSQL& AIBSQL);

  int Count() const { return int(FItems.size()); }
  TObjFld* Item(int AIndex) const { return &FItems.at(size_t(AIndex)); }
  void Append(const QString& AField, const Variant& AValue = Variant());

 protected:
  void CheckEmpty() const;
  // Typed access for the properties of entity classes.
  QString GetStr(const QString& AField) const { return FldByField(AField)->AsString(); }
  int GetInt(const QString& AField) const { return FldByField(AField)->AsInteger(); }
  bool GetBool(const QString& AField) const { return FldByField(AField)->AsBoolean(); }
  Variant GetVar(const QString& AField) const { return FldByField(AField)->Value; }
  void SetVar(const QString& AField, const Variant& AValue) { FldByField(AField)->Value = AValue; }

 private:
  // The names of the items, in their order; none for a record without any.
  std::shared_ptr<const TSObjLayout> FLayout;
  // Mutable as the owning pointers were: a record's values are changed
  // through the items it hands out.
  mutable std::vector<TObjFld> FItems;
};
