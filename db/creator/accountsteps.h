#pragma once

// The engine accounts of the described people, made by the creator on a
// server database.

#include <QString>
#include <QStringList>
#include <vector>

struct TDescription;
struct TDescUser;
class TDB;

// Makes an account for each of APeople (described people with a password),
// with their
// role ("$role"): the administrators' with the server's admin role. Refuses,
// before making any, when an account of one of the names exists. Runs inside
// ADB's changing transaction; ACreated receives the names made.
void CreateAccounts(TDB& ADB, const TDescription& ADesc, const std::vector<TDescUser>& APeople,
                    QStringList& ACreated);

// Drops the accounts a failed creation made (best effort).
void DropAccounts(const QString& APath, const QStringList& AParams, const QStringList& ANames);
