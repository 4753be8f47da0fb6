#pragma once

#include <QString>

// Where the program's companions lie: in the build tree for a program run
// from the folder it was built in, beside the executable once installed.

// True when the executable lies inside the build tree it was built in.
bool RunsFromBuildTree();
// The folder with the description of a new database (manifest.json): the
// source tree's for a program run from its build tree, else the installed
// one (share/tervalon beside the executable's bin folder).
QString DescriptionDir();
// The database creator tervalon-initdb: beside the executable, else the
// build tree's, else the one on PATH; empty when there is none.
QString InitDbProgram();
