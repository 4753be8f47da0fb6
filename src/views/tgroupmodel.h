#pragma once

#include <QAbstractItemModel>
#include <QPersistentModelIndex>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "tgroupby.h"
#include "trowcache.h"
#include "variant.h"

class TIBSQL;

// A grid's rows grouped as a TGroupBy says, as a tree: a line per group
// (its value and count in the first column, each summed column's sum in
// its own) and, under a group of the last level, its rows. Every level
// comes from the engine a screen at a time (canFetchMore/fetchMore), a
// group's rows only once it is expanded. Widget-free.
//
// The first read of a line's groups or rows (the statement run and its
// first screen) can wait long for the engine; it goes in three steps so
// that the middle one runs on any thread: Begin (interface thread) builds
// and binds the statement, Run executes it and reads a screen (touching
// nothing the views ask), Finish shows what came; Drop gives it up. A whole
// new grouping is read so (Fresh) while the lines shown stay.
class TGroupModel : public QAbstractItemModel {
  struct TNode;

 public:
  // A first read under way.
  struct TRead {
    TRead();
    TRead(TRead&&) noexcept;
    ~TRead();
    TNode* Node = nullptr;
    QPersistentModelIndex Parent;
    // A new root, for a whole new grouping, and the grouping it is of.
    std::unique_ptr<TNode> Root;
    std::vector<TGroupLevel> Levels;
    int Order = 0;
    bool Desc = false;
    int Batch = 50;
    int Generation = 0;
  };

  // ACaptions: the grid's column captions.
  TGroupModel(TGroupBy& AGroupBy, QObject* AParent = nullptr);
  ~TGroupModel() override;

  QStringList Captions;
  // Lines read by one fetchMore.
  int FetchBatch = 50;

  // Drops every line: the groups are read again from the statement of now.
  void Reload();

  // When set, the first read of a group's lines is handed to it (queued,
  // once) instead of being done inside fetchMore, where a view asks during
  // its own layout: it reads them with Begin, Run and Finish.
  std::function<void(const QPersistentModelIndex& AParent)> OnFirstRead;
  // Whether the lines under AParent (the root: an invalid index) were
  // never read.
  bool Unread(const QModelIndex& AParent) const;
  TRead Begin(const QModelIndex& AParent);
  // The groups of ALevels (ordered by AOrder) read anew while the lines
  // shown stay: Finish puts them in place, the grouping with them.
  TRead Fresh(const std::vector<TGroupLevel>& ALevels, int AOrder, bool ADesc);
  static void Run(TRead& ARead);
  void Finish(TRead& ARead);
  // A read cancelled or failed: the line stays unread.
  void Drop(TRead& ARead);
  // Nothing is read meanwhile (a statement of this model runs elsewhere).
  bool Paused = false;

  // The row ARow under the group AParent taken away (deleted), and the
  // count and sums of that group and the groups above read anew; a group
  // left empty goes.
  void RemoveRow(const QModelIndex& ARow);
  // The row ARow (under a group of the last level) replaced by ARecord (a
  // row of the grid's statement), and the sums above it read anew.
  void ReplaceRow(const QModelIndex& ARow, const std::vector<Variant>& ARecord);
  // Whether AIndex is a group line, its level, its count; the record key
  // of a row line (null for a group).
  bool IsGroup(const QModelIndex& AIndex) const;
  int Level(const QModelIndex& AIndex) const;
  qint64 GroupCount(const QModelIndex& AIndex) const;
  Variant RecId(const QModelIndex& AIndex) const;
  // A group's values, from the first level to its own.
  std::vector<Variant> Keys(const QModelIndex& AIndex) const;
  // A group's sum of the summed column ASum (over every currency), and
  // its text (per currency where it has several).
  Currency Sum(const QModelIndex& AIndex, int ASum) const;
  // The text of a cell as the view shows it.
  QString Text(const QModelIndex& AIndex) const;

  QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& AIndex) const override;
  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
  bool canFetchMore(const QModelIndex& AParent) const override;
  void fetchMore(const QModelIndex& AParent) override;

 private:
  TGroupBy& FGroupBy;
  std::unique_ptr<TNode> FRoot;
  bool FFetching = false;
  // Counts the resets: a read begun before one has no line to go to.
  int FGeneration = 0;
  // The node a line belongs under (its parent) and the node of a group line.
  TNode* ParentNode(const QModelIndex& AIndex) const;
  TNode* GroupNode(const QModelIndex& AIndex) const;
  TNode* NodeOf(const QModelIndex& AParent) const;
  bool Leaf(const TNode* ANode) const;
  static void Read(TNode* ANode, int ABatch);
  void Publish(TNode* ANode, const QModelIndex& AParent);
  void Start(TNode* ANode, const TGroupBy& AGroupBy);
  void CloseCursors(TNode* ANode);
  // The count and sums of the group AGroup and those above read anew.
  void RefreshPath(const QModelIndex& AGroup);
};
