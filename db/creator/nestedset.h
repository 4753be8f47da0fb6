#pragma once

// Nested-set numbering: one counter from 0 per tree, walked in pre-order;
// entering a node takes the next number as its left number, leaving it
// (after its children) the next one as its right number. The root gets 1
// and 2n.
class TNestedCounter {
 public:
  int Enter() { return ++FNext; }
  int Leave() { return ++FNext; }

 private:
  int FNext = 0;
};
