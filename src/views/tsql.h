#pragma once

#include <QString>
#include <utility>
#include <vector>
#include <QStringList>

#include "ownlist.h"
#include "tfilter.h"
#include "variant.h"

class TIBSQL;

// The value of each named parameter (":NAME", ":0") of a statement.
using TParamValues = std::vector<std::pair<QString, Variant>>;

class TFld;
class TFldList;
class TObj;
class TTbl;
class TTblTree;

// One table occurrence of a statement; its alias is "T" and Index.
class TJoin {
 public:
  int Index = 0;
  TObj* Obj = nullptr;      // the object whose table is joined
  TJoin* Join = nullptr;    // the join it hangs from; none for the base join
  TFld* JoinFld = nullptr;  // the link field of Join's object that refers to Obj
  bool ByTbl = false;       // made from a view's column tree: survives ClearNotTbl
  bool Left = false;        // written as a left join
};

// One selected (or inserted, or updated) column.
class TSelFld {
 public:
  TFld* Fld = nullptr;
  TJoin* Join = nullptr;          // the join whose alias qualifies it
  TTblTree* TblTree = nullptr;    // the view's column node it shows; none otherwise
  bool Editable = false;          // edited in place by the table window
};

// What rows are grouped by: a selected field (an index into SelFldList),
// for a date its day, month, quarter or year.
enum TGroupPeriod { gpNone, gpDay, gpMonth, gpQuarter, gpYear };
struct TGroupKey {
  int SelFld = -1;
  TGroupPeriod Period = gpNone;
  bool operator==(const TGroupKey&) const = default;
};

using TJoinList = TOwnList<TJoin>;
using TSelFldList = TOwnList<TSelFld>;

// Writes the SELECT, INSERT, UPDATE and DELETE of one base object from the
// metadata: columns reached along link paths (one join per distinct step),
// a view's column tree, and filters whose node values travel as numbered
// parameters (":0", ":1", ...). The texts are laid out one item a line,
// each column with its caption in a comment.
class TSQL {
 public:
  TSQL();
  ~TSQL();
  TSQL(const TSQL&) = delete;
  TSQL& operator=(const TSQL&) = delete;

  // The base object. Setting it starts afresh: no columns, joins or
  // filters, both counters at -1, and (for an object) the base join T0.
  TObj* Obj() const { return FObj; }
  void SetObj(TObj* AValue);

  TJoinList JoinList{true};         // the base join first, then in order of creation
  TSelFldList SelFldList{true};     // in order of adding
  TFilterList FilterList{false};    // the filters added, not owned
  int LastJoinIndex() const { return FLastJoinIndex; }
  int LastParamIndex() const { return FLastParamIndex; }

  // Walks the link fields of APath (from its second step with
  // SkipFirstPath) from the base join and returns the last join reached;
  // with AddingSelFld AFld becomes a column of that join.
  TJoin* AddFldPath(TFld* AFld, const TFldList& APath, bool AddingSelFld, bool SkipFirstPath);
  // AFld as a column of the base join.
  void AddFld(TFld* AFld);
  // The columns and joins of a view's column tree.
  void AddTbl(const TTbl& ATbl);
  // Numbers the filter's nodes (joins of their paths, parameters) and adds
  // it to the WHERE clause.
  void AddFilter(TFilter* AFilter);

  // The SELECT ends with "order by" the selected field ASelFld (an index
  // into SelFldList; -1: no order of its own), descending when ADesc, the
  // key of the base object after it so that equal values keep one order.
  void SetOrder(int ASelFld, bool ADesc);
  // With no order of its own the SELECT gives the rows in the order of the
  // base object's key, the order they were made in (a list whose order
  // means something, such as the fields of an object).
  bool KeyOrder = false;
  // Keeps the rows in which one of the selected fields ASelFlds (indices
  // into SelFldList) contains AText, whatever its case; the text travels as
  // the parameter ":SEARCH" and is taken literally. None when AText is empty.
  void SetSearch(const std::vector<int>& ASelFlds, const QString& AText);
  static constexpr int SearchMaxLength = 100;
  QString GetSelectSQL();
  // The count of the rows the SELECT gives and the sum of each of the
  // selected fields ASelFlds over them: the same joins and conditions, one
  // row back.
  QString GetSumSQL(const std::vector<int>& ASelFlds);
  // The same count and sums over only the joins that the conditions of now
  // (filters, search) and the summed fields need: the others follow links
  // to a key, so they neither drop nor repeat a row. With ACurrPath (stored
  // link fields from the base object, the last one referring to the
  // currency object), one row per currency: its key, its text (the
  // currency's column ACurrText), the count, the sums; the path's joins are
  // the grid's own where it has them.
  QString GetTotalsSQL(const std::vector<int>& ASelFlds, const std::vector<TFld*>& ACurrPath,
                       const QString& ACurrText) const;
  // The expression a key groups by: the field itself, the date's day, its
  // month as yyyymm, its quarter as yyyyq, its year.
  QString GroupKeyExpr(const TGroupKey& AKey) const;
  // One line per value of AKey among the rows the SELECT gives whose keys
  // AFixed (the levels above) have the values of the parameters ":G0",
  // ":G1", … (a null value: AFixedNull, "is null", no parameter): K (the
  // value), CK and CT (the currency's key and text along ACurrPath, as in
  // GetTotalsSQL; null without one), N (the count), then the sums of
  // ASumSelFlds. A value with several currencies gives a line for each,
  // next to each other. Ordered by the value (AOrder 0), the count (1) or
  // the sum of ASumSelFlds[AOrder - 2] over every currency of the value.
  QString GetGroupSQL(const std::vector<TGroupKey>& AFixed, const std::vector<bool>& AFixedNull,
                      const TGroupKey& AKey, const std::vector<int>& ASumSelFlds,
                      const std::vector<TFld*>& ACurrPath, const QString& ACurrText, int AOrder, bool ADesc) const;
  // The SELECT of the rows whose keys AFixed have the values of ":G0", …
  // (as in GetGroupSQL), in its order.
  QString GetGroupRowsSQL(const std::vector<TGroupKey>& AFixed, const std::vector<bool>& AFixedNull) const;
  // For an export of the grouped rows: one line per values of every key of
  // AKeys together (and currency), as GetGroupSQL gives them: K0, K1, …,
  // CK, CT, N, the sums; ordered by the keys.
  QString GetGroupLinesSQL(const std::vector<TGroupKey>& AKeys, const std::vector<int>& ASumSelFlds,
                           const std::vector<TFld*>& ACurrPath, const QString& ACurrText, bool ADesc) const;
  // The SELECT's rows with the values of AKeys after its own fields,
  // ordered by them first, then in its order: the rows of each group of
  // GetGroupLinesSQL together, in the same order.
  QString GetGroupedRowsSQL(const std::vector<TGroupKey>& AKeys, bool ADesc) const;
  // The currency key and text of the base record ":ID" along ACurrPath.
  QString GetCurrencySQL(const std::vector<TFld*>& ACurrPath, const QString& ACurrText) const;
  // The joins the conditions of now and the selected fields ASelFlds use,
  // with the joins they hang from: one flag per item of JoinList.
  std::vector<bool> NeededJoins(const std::vector<int>& ASelFlds) const;
  // Whether a search or a filter other than AExcept narrows the rows.
  bool HasConditions(const TFilter* AExcept) const;
  QString GetInsertSQL();
  QString GetUpdateSQL();
  QString GetDeleteSQL();
  // Binds the node values of the filters on a statement whose text came
  // from this builder.
  void SetParams(TIBSQL& AIBSQL) const;
  // The same values by parameter name, for a statement run elsewhere.
  TParamValues ParamValues() const;

  // The first column whose view node shows AFld; none otherwise.
  TSelFld* GetSelFld(const TFld* AFld) const;
  // Forgets the filters and the joins made for them; the view's joins, the
  // columns (with the joins they use) and both counters stay.
  void ClearNotTbl();

 private:
  int FOrderSelFld = -1;
  std::vector<int> FSearchSelFlds;
  QString FSearchText;
  bool Searching() const { return !FSearchText.isEmpty() && !FSearchSelFlds.empty(); }
  bool FOrderDesc = false;
  void CheckObj() const;
  TJoin* GetJoin(TFld* AFld, TJoin* AJoin);
  TSelFld* AddSelFld(TFld* AFld, TJoin* AJoin);
  void AddTblTree(const TTblTree& ANode, TJoin* AJoin);
  void NumberFilterTree(TFilterTree& ANode);
  int NewJoinIndex() { return ++FLastJoinIndex; }
  int NewParamIndex() { return ++FLastParamIndex; }
  TJoin* BaseJoin() const { return JoinList.Items(0); }

  void AddSQLSelect(QStringList& ALines) const;
  void AddSQLFrom(QStringList& ALines) const;
  // Every join, or those flagged in ANeeded.
  void AddSQLJoins(QStringList& ALines, const std::vector<bool>* ANeeded = nullptr) const;
  // With AMore, further conditions after those of the filters and search.
  void AddSQLWhere(QStringList& ALines, const QStringList& AMore = {}) const;
  void AddSQLOrder(QStringList& ALines) const;
  // The joins from the base to the currency along ACurrPath: the grid's own
  // where it has them (flagged in ANeeded), left joins "P1", … in AExtra
  // for the others; returns the expression of the currency key.
  QString CurrencyKey(const std::vector<TFld*>& ACurrPath, std::vector<bool>& ANeeded, QStringList& AExtra) const;
  // "key = :G0" or "key is null" for each fixed key.
  QStringList GroupConditions(const std::vector<TGroupKey>& AFixed, const std::vector<bool>& AFixedNull) const;
  void AddSQLFilterTree(QStringList& ALines, const TFilterTree& ANode, const QString& AIndent) const;

  TObj* FObj = nullptr;
  int FLastJoinIndex = -1;
  int FLastParamIndex = -1;
};

// A caption as it may stand inside a /* */ comment of a statement: "*/" and
// "/*" are written "* /" and "/ *", so no caption ends or opens a comment.
QString SqlCommentText(const QString& ACapt);
