#pragma once

#include <vector>

// The nested-set convention of every stored tree (group trees, column trees,
// control trees, condition trees, formula trees).
//
// A node type takes part through TNestedSetAccess<TNode>. By default it asks
// the node itself for
//   int Lft() const;  int Rgt() const;  void SetLft(int);  void SetRgt(int);
//   Children() const  - a range of TNode* in sibling order (e.g. TOwnList<TNode>).
// A tree whose node spells these differently specialises TNestedSetAccess,
// or passes its own access class as the second template argument.
//
// Numbering: one counter from 0, pre-order; entering a node increments it
// and gives the left number, leaving it increments it and gives the right
// number. Rows of one tree are read ordered by the left number; the first
// row is the root, every further row becomes the last child of the parent
// one of the two searches below finds among the nodes already built.

template <class TNode>
struct TNestedSetAccess {
  static int Lft(const TNode& ANode) { return ANode.Lft(); }
  static int Rgt(const TNode& ANode) { return ANode.Rgt(); }
  static void SetLft(TNode& ANode, int AValue) { ANode.SetLft(AValue); }
  static void SetRgt(TNode& ANode, int AValue) { ANode.SetRgt(AValue); }
  static const auto& Children(const TNode& ANode) { return ANode.Children(); }
};

namespace nestedset_detail {

template <class TNode, class TAccess>
void Renumber(TNode* ANode, int& ACounter) {
  TAccess::SetLft(*ANode, ++ACounter);
  for (TNode* child : TAccess::Children(*ANode)) Renumber<TNode, TAccess>(child, ACounter);
  TAccess::SetRgt(*ANode, ++ACounter);
}

// Left-neighbour search inside the subtree of ANode whose parent is AParent.
template <class TNode, class TAccess>
TNode* ByLeftNeighbour(TNode* ANode, TNode* AParent, int ALft) {
  if (ALft == TAccess::Lft(*ANode) + 1) return ANode;
  if (ALft == TAccess::Rgt(*ANode) + 1) return AParent;  // none at the root
  for (TNode* child : TAccess::Children(*ANode))
    if (TNode* found = ByLeftNeighbour<TNode, TAccess>(child, ANode, ALft)) return found;
  return nullptr;
}

template <class TNode, class TAccess>
TNode* ByBracketing(TNode* ANode, int ALft, int ARgt) {
  if (ALft == TAccess::Lft(*ANode) + 1 || ARgt == TAccess::Rgt(*ANode) - 1) return ANode;
  for (TNode* child : TAccess::Children(*ANode)) {
    if (ALft == TAccess::Rgt(*child) + 1) return ANode;
    if (TNode* found = ByBracketing<TNode, TAccess>(child, ALft, ARgt)) return found;
  }
  return nullptr;
}

template <class TNode, class TAccess, class F>
bool ForEach(TNode* ANode, F& AVisit) {
  if (!AVisit(ANode)) return false;
  for (TNode* child : TAccess::Children(*ANode))
    if (!ForEach<TNode, TAccess>(child, AVisit)) return false;
  return true;
}

}  // namespace nestedset_detail

// Renumbers the tree under ARoot in memory from a counter of 0; returns the
// last number given (2n for a tree of n nodes, 0 for none).
template <class TNode, class TAccess = TNestedSetAccess<TNode>>
int NestedSetRenumber(TNode* ARoot) {
  int counter = 0;
  if (ARoot) nestedset_detail::Renumber<TNode, TAccess>(ARoot, counter);
  return counter;
}

// Parent of a row with left number ALft, left-neighbour variant (group,
// column and control trees): the node whose left is ALft - 1, or the parent
// of the node whose right is ALft - 1. None when nothing fits.
template <class TNode, class TAccess = TNestedSetAccess<TNode>>
TNode* NestedSetParentByLeftNeighbour(TNode* ARoot, int ALft) {
  return ARoot ? nestedset_detail::ByLeftNeighbour<TNode, TAccess>(ARoot, nullptr, ALft) : nullptr;
}

// The left-neighbour search for rows read in the order of their left
// numbers, in time linear in the row count: the node whose left is ALft - 1
// can only be the node placed last, and the node whose right is ALft - 1
// only one on the path from the root to it, so only that path is kept.
template <class TNode, class TAccess = TNestedSetAccess<TNode>>
class TNestedSetBuilder {
 public:
  explicit TNestedSetBuilder(TNode* ARoot) { FPath.push_back(ARoot); }
  // The parent of the next row, with left number ALft; none when nothing
  // fits. The path is cut back to that parent.
  TNode* ParentOf(int ALft) {
    for (size_t i = FPath.size(); i-- > 0;) {
      TNode* n = FPath[i];
      if (ALft == TAccess::Lft(*n) + 1) {
        FPath.resize(i + 1);
        return n;
      }
      if (ALft == TAccess::Rgt(*n) + 1) {
        if (i == 0) return nullptr;  // none at the root
        FPath.resize(i);
        return FPath.back();
      }
    }
    return nullptr;
  }
  // The row just placed under the parent ParentOf gave.
  void Placed(TNode* ANode) { FPath.push_back(ANode); }

 private:
  std::vector<TNode*> FPath;
};

// Parent of a row with numbers ALft, ARgt, bracketing variant (condition
// and formula trees): a node the row is the first or the last child of, or
// the node one of whose children the row follows. None when nothing fits.
template <class TNode, class TAccess = TNestedSetAccess<TNode>>
TNode* NestedSetParentByBracketing(TNode* ARoot, int ALft, int ARgt) {
  return ARoot ? nestedset_detail::ByBracketing<TNode, TAccess>(ARoot, ALft, ARgt) : nullptr;
}

// Visits the tree under ARoot in pre-order; AVisit(TNode*) returns false to
// stop. Returns false when stopped.
template <class TNode, class TAccess = TNestedSetAccess<TNode>, class F>
bool NestedSetForEach(TNode* ARoot, F&& AVisit) {
  return ARoot ? nestedset_detail::ForEach<TNode, TAccess>(ARoot, AVisit) : true;
}

// The first node in pre-order for which APred(TNode*) holds; none otherwise.
template <class TNode, class TAccess = TNestedSetAccess<TNode>, class P>
TNode* NestedSetFind(TNode* ARoot, P&& APred) {
  TNode* found = nullptr;
  NestedSetForEach<TNode, TAccess>(ARoot, [&](TNode* ANode) {
    if (!APred(ANode)) return true;
    found = ANode;
    return false;
  });
  return found;
}
