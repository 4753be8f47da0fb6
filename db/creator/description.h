#pragma once

// The readable description of a new database (the JSON files beside this
// folder), read, checked and turned into numbered rows. Nothing here touches
// a database.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "codes.h"
#include "variant.h"

// Rows of one table that share one column list; the first column is the key.
struct TTableRows {
  QString Table;
  QStringList Cols;
  std::vector<QList<Variant>> Rows;
};

struct TDescDomain {
  QString Name;
  QString Type;
  QString Check;  // empty: none
};

// One field of the description; its id is its index + 1.
struct TDescFld {
  int Obj = 0;  // index into Objs
  QString Field;
  TFldType Type = ftNone;
  QString Capt;
  int Size = 0;
  bool NotNull = false;
  bool Def0 = false;
  bool Virt = false;
  bool Sys = false;
  bool RoAdd = false;
  bool RoEdt = false;
  bool Main2 = false;
  bool Total = false;  // summed in the totals line under a grid
  QString SId;
  int RefObj = -1;  // stored FK: the referenced object
  int Link = -1;    // stored FK: its link (index into Links)
  int AgrLink = -1;  // aggregate: the summed link
  int AgrFld = -1;   // aggregate: the summed field (index into Flds)
  bool HasFormula = false;
  // The column's own SQL type where the field types have none (a time of
  // day, a text longer than a row may hold); the field is read by its type.
  QString SqlType;
};

// One link (row of DEP); its id is its index + 1.
struct TDescLink {
  int Fld = 0;        // the child FK field
  int ParentObj = 0;  // the referenced object
  TFKRule Rule = fkNone;
  QString Capt;
  QString SId;
  bool Det = false;
  bool Main = false;
  bool Sys = false;
  bool DelTr = false;
};

// One object; its id is its index + 1.
struct TDescObj {
  QString Table;
  QString Capt;
  QString Capt2;
  bool Meta = false;
  bool Ref = false;
  bool Sys = false;
  bool HasTree = false;
  bool Tree = false;
  bool Hist = false;  // "Вести историю изменений": its history trigger is made with the rules
  QString Templ;
  std::vector<int> Flds;  // indices into Flds, the key first
  int KeyFld() const { return Flds.front(); }
};

struct TDescUser {
  int UsrId = 0;
  QString Login;
  QString Password;
  QString RoleKey;  // the "$key" of the person's row of USRROLE; empty: none
};

struct TDescription {
  QString Dir;
  int Version = 0;  // of the description, stamped in the database (DBINFO)
  int PageSize = 0;
  std::vector<TDescDomain> Domains;
  QStringList CredentialStatements;
  // Keys and checks of the tables beyond what the metadata describes.
  QStringList ConstraintStatements;
  // The engine's rules over the business figures (checks, exceptions,
  // triggers), made once the rows and sums are whole.
  QStringList RuleStatements;

  std::vector<TDescObj> Objs;
  std::vector<TDescFld> Flds;
  std::vector<TDescLink> Links;

  // Step 6, in this order: Head (code tables, OBJ, FLD, DEP), then the
  // aggregate columns of FLD, then Tail (formulas … detail books), then Data
  // (the rows files in manifest order).
  std::vector<TTableRows> Head;
  std::vector<TTableRows> Tail;
  std::vector<TTableRows> Data;
  std::vector<TDescUser> Users;  // in USR order, with a password

  // Code of every SId of the code tables, by table ("FKRULE" → "Cascade" → 2).
  std::map<QString, std::map<QString, int>> Codes;
  // Row keys of the rows files: table → $key → id.
  std::map<QString, std::map<QString, int>> Keys;

  int ObjIndex(const QString& ATable) const;  // -1 when there is none
  const TDescObj& Obj(const QString& ATable) const;
  const TDescFld& KeyOf(int AObj) const { return Flds[size_t(Objs[size_t(AObj)].KeyFld())]; }
  int FldIndex(int AObj, const QString& AField) const;  // -1 when there is none
  // The rows of a data table (all files joined; empty when none).
  std::vector<const TTableRows*> DataOf(const QString& ATable) const;
};

// Reads and checks the description in ADir (the manifest and the files it
// names; the demo rows when AWithDemo). Raises ExceptionPos with a Russian
// message naming the file and the entry at the first broken rule.
TDescription ReadDescription(const QString& ADir, bool AWithDemo);
