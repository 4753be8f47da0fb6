#pragma once

#include <QString>

// The embedded engine keeps its lock files in a folder that every process
// opening a database file must be able to write. The system's own folder
// belongs to the group "firebird", so a program run by any other account
// uses a folder of its user's own: $XDG_RUNTIME_DIR/firebird, or, without a
// runtime folder, firebird-lock-UID in the temporary folder (made 0700 and
// refused when another account owns it). FIREBIRD_LOCK, when set, is kept
// as it is. Two engines with different lock folders never open one file
// together: the engine locks the database file itself.

// Sets FIREBIRD_LOCK for this process before the engine starts (once; the
// database layer calls it before its first call of the client library).
// Returns the folder used; empty when none could be made (the engine then
// reports its own failure).
QString UseOwnEmbeddedLockDir();

// The folder chosen for the given environment (the rules above), without
// creating it.
QString OwnEmbeddedLockDir(const QString& ARuntimeDir, const QString& ATempDir, uint AUid);

// Makes APath a folder of this account only (mode 0700); false when it
// cannot, or when it is a link or belongs to another account.
bool MakePrivateLockDir(const QString& APath);
