// Schema changes of TDB.
#include "tdb.h"
