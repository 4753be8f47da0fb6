#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "variant.h"

class TIBSQL;
class TObj;

// One named value of a row record.
class TObjFld {
 public:
  TObjFld(const QString& AField, const Variant& AValue) : Field(AField), Value(AValue) {}
  QString Field;
  Variant Value;

  QString AsString() const { return Value.AsString(); }
  int AsInteger() const;
  bool AsBoolean() const;
};

// A row record: the values of one table row as an owned, ordered list of
// named values. Entity classes derive from it and map their properties to
// its items by column name.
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
  TObjFld* Item(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }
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
  std::vector<std::unique_ptr<TObjFld>> FItems;
};
