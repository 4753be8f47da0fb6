#include "upgradesteps.h"

const std::vector<TUpgradeStep>& UpgradeSteps() {
  // Version 2 (the database keeps its version, DBINFO) is found by
  // comparing alone.
  static const std::vector<TUpgradeStep> steps;
  return steps;
}
