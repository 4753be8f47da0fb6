#pragma once

#include <QString>
#include <QStringList>

class TIBSQL;

// Users' log-in credentials: one Argon2id hash per user, kept in the table
// USRCRED, which the metadata does not describe, so that no view, card,
// grid or generated statement can ever show it.

// Statements that create the credential table (after USR exists).
QStringList CredentialTableDDL();

// An Argon2id hash of the password in libsodium's string form.
QString HashPassword(const QString& APas);
// True when APas is not empty and matches AHash. An empty AHash (no
// credential, unknown user) costs the same time and gives false.
bool VerifyPassword(const QString& AHash, const QString& APas);

// The stored hash of a user, empty when there is none; on a reading
// statement.
QString ReadCredential(TIBSQL& AQuery, int AUsrId);
// Stores a new password for a user, on a statement of the caller's
// changing transaction.
void WriteCredential(TIBSQL& AQuery, int AUsrId, const QString& APas);
