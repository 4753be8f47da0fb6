#pragma once

#include <QAbstractItemModel>
#include <QStringList>
#include <memory>
#include <vector>

#include "trowcache.h"
#include "variant.h"

class TGroupBy;
class TIBSQL;

// A grid's rows grouped as a TGroupBy says, as a tree: a line per group
// (its value and count in the first column, each summed column's sum in
// its own) and, under a group of the last level, its rows. Every level
// comes from the engine a screen at a time (canFetchMore/fetchMore), a
// group's rows only once it is expanded. Widget-free.
class TGroupModel : public QAbstractItemModel {
 public:
  // ACaptions: the grid's column captions.
  TGroupModel(TGroupBy& AGroupBy, QObject* AParent = nullptr);
  ~TGroupModel() override;

  QStringList Captions;
  // Lines read by one fetchMore.
  int FetchBatch = 50;

  // Drops every line: the groups are read again from the statement of now.
  void Reload();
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
  struct TNode;
  TGroupBy& FGroupBy;
  std::unique_ptr<TNode> FRoot;
  bool FFetching = false;
  // The node a line belongs under (its parent) and the node of a group line.
  TNode* ParentNode(const QModelIndex& AIndex) const;
  TNode* GroupNode(const QModelIndex& AIndex) const;
  TNode* NodeOf(const QModelIndex& AParent) const;
  bool Leaf(const TNode* ANode) const;
  void FetchGroups(TNode* ANode, const QModelIndex& AParent);
  void FetchRows(TNode* ANode, const QModelIndex& AParent);
  void CloseCursors(TNode* ANode);
};
