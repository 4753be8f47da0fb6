#pragma once

#include <QString>
#include <vector>

#include "variant.h"

// One column of a user's arrangement: the view's column (a TBLTREE row)
// and its width in pixels.
struct TTblLayoutCol {
  int TblTreeId = 0;
  int Width = 0;
  bool operator==(const TTblLayoutCol&) const = default;
};

// One level of the grouping a user chose: the view's column and, for a
// date, its period (TGroupPeriod).
struct TTblLayoutGroup {
  int TblTreeId = 0;
  int Period = 0;
  bool operator==(const TTblLayoutGroup&) const = default;
};

// How one user arranged one table view: the columns in the order shown
// with their widths, the column the rows are sorted by, the grouping. A
// row of USRLAYOUT, kept for the user on every desk.
class TTblLayout {
 public:
  std::vector<TTblLayoutCol> Cols;
  // Kept in the text of the columns as "g<id>:<period>" items, which a
  // reader of columns only passes over.
  std::vector<TTblLayoutGroup> Groups;
  int SortTblTreeId = 0;  // 0: the view's own order
  bool SortDesc = false;

  bool operator==(const TTblLayout&) const = default;

  // The columns as stored: "id:width" joined by ";". Reading skips what
  // is no such pair, so a damaged text loses only what is damaged.
  QString ColsText() const;
  static std::vector<TTblLayoutCol> ParseCols(const QString& AText);
  static std::vector<TTblLayoutGroup> ParseGroups(const QString& AText);

  // Reads what the user AUserId keeps for the view ATblId; false (and the
  // layout left empty) when nothing is kept.
  bool Load(int AUserId, int ATblId);
  // Keeps this layout for the user and the view, in a transaction of its
  // own.
  void Store(int AUserId, int ATblId) const;

 private:
  // Takes a row's USRLAYOUT_COLS, USRLAYOUT_SORT and USRLAYOUT_DESC.
  void Assign(const Variant& ACols, const Variant& ASort, const Variant& ADesc);
};
