#include "upgradesteps.h"

#include "grants.h"
#include "ibdatabase.h"
#include "ibsql.h"

const std::vector<TUpgradeStep>& UpgradeSteps() {
  // Version 2 (the database keeps its version, DBINFO) is found by
  // comparing alone.
  static const std::vector<TUpgradeStep> steps{
      // Version 3: the engine keeps the rights. Comparing adds the roles'
      // tables and the administrators' row; the engine's roles and grants
      // (every person reads the description, each trigger may do what its
      // body does) are made here.
      {3, QStringLiteral("роли и права в базе данных"),
       [](TIBDatabase& ADB, TIBTransaction& ATr) {
         TIBSQL q(&ADB, &ATr);
         CreateDescribedRoles(q);
         GrantDescribedRights(q);
       }},
  };
  return steps;
}
