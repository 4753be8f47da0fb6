#pragma once

// The numbered steps of the upgrade: what comparing the description with a
// database cannot find (a value computed from the business's rows, a row
// moved to a new place). A step runs once, when a database climbs past its
// version, inside the upgrade's rows transaction. Add one with the version
// the description takes with it (manifest.json, "version").

#include <QString>
#include <functional>
#include <vector>

class TIBDatabase;
class TIBTransaction;

struct TUpgradeStep {
  int ToVersion;
  QString Caption;
  std::function<void(TIBDatabase&, TIBTransaction&)> Run;
};

const std::vector<TUpgradeStep>& UpgradeSteps();
