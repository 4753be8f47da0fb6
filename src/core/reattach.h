#pragma once

class TDB;

// Closes the program's connection and opens it again with the same
// parameters (the same person and role), the log-in name the history
// triggers record put back into the new session. The engine keeps what a
// connection compiled, the requests of the triggers that fired while data
// was entered among them, and with it the tables they name in use until
// the connection closes: a change of structure made on the new connection
// is not refused for them. Every statement is prepared again when it next
// runs; the reading transaction is begun anew. The changing transaction
// must not be active, and the caller reads the cursors it still needs to
// the end first. The connection of the background statements closes too.
void ReattachDB(TDB& ADB);
