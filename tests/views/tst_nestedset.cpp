/*
 * Builds small trees from "l r" rows and checks the nested-set templates on them, without a
 * database. Build places the rows under their parents by one of three searches and returns the
 * tree as a string such as "0(1(2),3)", so a whole shape is compared at once. The data-driven test
 * runs the same rows through the three searches and then renumbers the loaded tree, which must
 * leave the numbers as they were. The last test adds a node and checks the new numbers, the order
 * of the walk and the find.
 */
#include <QTest>
#include <optional>
#include <memory>
#include <vector>

#include "nestedset.h"

// The numbering and the two parent searches on a plain node type.
class TestNestedSet : public QObject {
  Q_OBJECT
 private slots:
  void build_data();
  void build();
  void renumberAfterChanges();
};

namespace {

// Kids holds borrowed pointers; the nodes belong to TForest::Nodes.
struct TNode {
  int Index = 0, L = 0, R = 0;
  std::vector<TNode*> Kids;
  int Lft() const { return L; }
  int Rgt() const { return R; }
  void SetLft(int AValue) { L = AValue; }
  void SetRgt(int AValue) { R = AValue; }
  const std::vector<TNode*>& Children() const { return Kids; }
};

// Owns the nodes in the order of the rows, so a node's Index is its position in Nodes and the
// first row is the root. The nodes are held by pointer because Kids refers to them: their
// addresses stay the same when the vector grows.
struct TForest {
  std::vector<std::unique_ptr<TNode>> Nodes;
  TNode* Root() const { return Nodes.empty() ? nullptr : Nodes.front().get(); }
};

// Rows "l r" ordered by l, placed by one search; empty shape when a row
// finds no parent.
enum TSearch { sLeftNeighbour, sBracketing, sBuilder };

// Returns "!" at the first row without a parent and leaves the rows placed before it in AForest.
// AForest must come in empty, since its first node is taken for the root. No rows give an empty
// string.
QString Build(const QStringList& ARows, TSearch ASearch, TForest& AForest) {
  // Optional because the builder is made from the root, which exists only once the first row is
  // read.
  std::optional<TNestedSetBuilder<TNode>> builder;
  for (const QString& row : ARows) {
    auto node = std::make_unique<TNode>();
    node->Index = int(AForest.Nodes.size());
    node->L = row.section(' ', 0, 0).toInt();
    node->R = row.section(' ', 1, 1).toInt();
    if (TNode* root = AForest.Root()) {
      // Only the bracketing search is given the right number too, which is why it can accept a row
      // that the other two refuse.
      TNode* parent = ASearch == sBracketing ? NestedSetParentByBracketing(root, node->L, node->R)
                      : ASearch == sBuilder  ? builder->ParentOf(node->L)
                                             : NestedSetParentByLeftNeighbour(root, node->L);
      if (!parent) return QStringLiteral("!");
      // The raw pointer is taken while node still owns the object; the later move into Nodes hands
      // over ownership without moving the object itself.
      parent->Kids.push_back(node.get());
      // The builder has to hear of each placed row before it is asked for the parent of the next
      // one.
      if (builder) builder->Placed(node.get());
    } else if (ASearch == sBuilder) {
      builder.emplace(node.get());
    }
    AForest.Nodes.push_back(std::move(node));
  }
  // A std::function because the lambda calls itself for the children.
  std::function<QString(TNode*)> shape = [&](TNode* ANode) {
    QString s = QString::number(ANode->Index);
    QStringList kids;
    for (TNode* k : ANode->Kids) kids << shape(k);
    return kids.isEmpty() ? s : s + "(" + kids.join(",") + ")";
  };
  return AForest.Root() ? shape(AForest.Root()) : QString();
}

}  // namespace

void TestNestedSet::build_data() {
  QTest::addColumn<QStringList>("rows");
  QTest::addColumn<QString>("leftNeighbour");  // "!": a row finds no parent
  QTest::addColumn<QString>("bracketing");
  QTest::newRow("root only") << QStringList{"1 2"} << "0" << "0";
  QTest::newRow("two children") << QStringList{"1 6", "2 3", "4 5"} << "0(1,2)" << "0(1,2)";
  QTest::newRow("two levels") << QStringList{"1 8", "2 5", "3 4", "6 7"} << "0(1(2),3)" << "0(1(2),3)";
  // The row "12 13" comes right after "7 8", four levels down, yet belongs to the root: its left
  // neighbour is the node ending at 11, a child of the root.
  QTest::newRow("after a deep subtree")
      << QStringList{"1 14", "2 11", "3 4", "5 10", "6 9", "7 8", "12 13"} << "0(1(2,3(4(5))),6)"
      << "0(1(2,3(4(5))),6)";
  QTest::newRow("second top row") << QStringList{"1 2", "3 4"} << "!" << "!";
  // "3 4" lies inside 1-6 but touches neither edge: its left is not 2 and its right is not 5, so
  // both searches refuse it.
  QTest::newRow("gap under the root") << QStringList{"1 6", "3 4"} << "!" << "!";
  QTest::newRow("gap after a child") << QStringList{"1 8", "2 3", "5 6"} << "!" << "!";
  // A last child with a gap before it: only the bracketing search takes it.
  QTest::newRow("back up two levels")
      << QStringList{"1 12", "2 9", "3 8", "4 5", "6 7", "10 11"} << "0(1(2(3,4)),5)" << "0(1(2(3,4)),5)";
  // The left should have been 2, but the right 7 is just below the root's 8, and that is enough
  // for the bracketing search.
  QTest::newRow("last child by its right") << QStringList{"1 8", "4 7"} << "!" << "0(1)";
}

void TestNestedSet::build() {
  QFETCH(QStringList, rows);
  QFETCH(QString, leftNeighbour);
  QFETCH(QString, bracketing);
  TForest a, b, c;
  QCOMPARE(Build(rows, sLeftNeighbour, a), leftNeighbour);
  QCOMPARE(Build(rows, sBracketing, b), bracketing);
  // The linear builder places every row where the search over the whole
  // tree does.
  QCOMPARE(Build(rows, sBuilder, c), leftNeighbour);
  // A tree that loads is numbered as it was stored.
  if (leftNeighbour != "!") {
    // Copied first, because the renumbering writes L and R into the same nodes.
    std::vector<std::pair<int, int>> stored;
    for (auto& n : a.Nodes) stored.push_back({n->L, n->R});
    // The result is the last number given out, two for each node: four rows give 8.
    QCOMPARE(NestedSetRenumber(a.Root()), 2 * int(rows.size()));
    for (size_t i = 0; i < stored.size(); ++i) QCOMPARE((std::pair<int, int>{a.Nodes[i]->L, a.Nodes[i]->R}), stored[i]);
  }
}

void TestNestedSet::renumberAfterChanges() {
  TForest f;
  QCOMPARE(Build({"1 8", "2 5", "3 4", "6 7"}, sLeftNeighbour, f), QStringLiteral("0(1(2),3)"));
  // A new last child of the leaf 2 gets the leaf's old right.
  auto extra = std::make_unique<TNode>();
  extra->Index = 4;
  f.Nodes[2]->Kids.push_back(extra.get());
  f.Nodes.push_back(std::move(extra));
  // Five nodes take the numbers 1 to 10. The former leaf 2 widens from 3-4 to 3-6 around the new
  // 4-5, and node 3 moves from 6-7 to 8-9.
  QCOMPARE(NestedSetRenumber(f.Root()), 10);
  QCOMPARE(f.Nodes[4]->L, 4);
  QStringList numbers;
  // The walk visits a parent before its children, so the new node 4 is listed ahead of node 3.
  // Returning true lets it go on to the next node.
  NestedSetForEach(f.Root(), [&](TNode* ANode) {
    numbers << QStringLiteral("%1:%2-%3").arg(ANode->Index).arg(ANode->L).arg(ANode->R);
    return true;
  });
  QCOMPARE(numbers, (QStringList{"0:1-10", "1:2-7", "2:3-6", "4:4-5", "3:8-9"}));
  QCOMPARE(NestedSetFind(f.Root(), [](TNode* ANode) { return ANode->L == 8; }), f.Nodes[3].get());
  QVERIFY(!NestedSetFind(f.Root(), [](TNode* ANode) { return ANode->L == 99; }));
  // The node type is spelled out because it cannot be deduced from nullptr.
  QCOMPARE(NestedSetRenumber<TNode>(nullptr), 0);
}

QTEST_GUILESS_MAIN(TestNestedSet)
#include "tst_nestedset.moc"
