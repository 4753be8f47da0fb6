#pragma once

// Two stores of the configurator need a second transaction after their
// schema change, since the engine lets no data statement use a new column
// or table before the change is committed: a new sum field is filled from
// the child rows that exist, and a new group tree gets its root group with
// every row under it. The first transaction marks the new row (FLD_UNFILLED
// of the field, OBJ_UNFILLED of the group object); the second clears the
// mark with the rows it writes. A mark still set means the second step
// never ran (a failure, a lost connection, a killed program): the step is
// run again, before the configurator shows anything.

// Runs every marked second step, each in a transaction of its own; the
// model is brought up to date with what they wrote.
void CompleteUnfinishedStores();
