#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <QStringList>

class TIBSQL;

// People's rights are kept by the database engine: one engine account per
// person, one SQL role per person, and for each role and object the grants
// SELECT / INSERT / UPDATE / DELETE on the object's table, described beside
// them in the rows of OBJRIGHT (the roles in USRROLE).

// The administrators' role: the engine's own, which gives its holders every
// right in the database (structure included) and, to an account made with
// the admin role of the server, the management of accounts.
QString AdminRoleName();

// The four rights of a role on one object.
struct TObjRight {
  bool Read = false;
  bool Add = false;
  bool Change = false;
  bool Delete = false;
  bool operator==(const TObjRight&) const = default;
  // Takes one of the catalogue's privilege letters (S, I, U, D); others
  // change nothing.
  void Take(const QString& APrivilege);
};

// What the person logged in may do, read from the engine's own catalogue
// (RDB$USER_PRIVILEGES) for the connection's user, its role and PUBLIC.
class TRights {
 public:
  // Every right: a log-in the engine does not tell apart from its owner
  // (the embedded engine, a shared account of the server's administrator).
  void SetAll();
  // Reads the rights of the connection that AQuery's transaction belongs to.
  // AAlsoItem, when given, is one more item of the first statement's select
  // list (an rdb$set_context of the log-in: one round trip less), whose
  // parameters ABind sets.
  void Load(TIBSQL& AQuery, const QString& AAlsoItem = QString(),
            const std::function<void(TIBSQL&)>& ABind = nullptr);
  bool Admin() const { return FAdmin; }
  QString Role() const { return FRole; }
  TObjRight Of(const QString& ATable) const;
  bool CanRead(const QString& ATable) const { return Of(ATable).Read; }
  bool CanAdd(const QString& ATable) const { return Of(ATable).Add; }
  bool CanChange(const QString& ATable) const { return Of(ATable).Change; }
  bool CanDelete(const QString& ATable) const { return Of(ATable).Delete; }

 private:
  bool FAdmin = true;
  QString FRole;
  QHash<QString, TObjRight> FTables;
};

// Statements that make the grants of ARole on ATable agree with ARight: the
// rights it lacks granted, those it has but should not revoked from every
// grantor that gave them (the engine lets only a grantor's own be revoked,
// or, to an administrator, one named with GRANTED BY); adding also gives the
// use of the table's key sequence ASequence (none when empty). Reads the
// catalogue on AQuery.
QStringList RoleGrantSQL(TIBSQL& AQuery, const QString& ARole, const QString& ATable, const QString& ASequence,
                         const TObjRight& ARight);

// The grants every person needs whatever their role: reading the tables of
// the description (AReadTables), and reading and writing their own choices
// (AOwnTables, each with its key sequence in AOwnSequences).
QStringList PublicGrantSQL(const QStringList& AReadTables, const QStringList& AOwnTables,
                           const QStringList& AOwnSequences);

// The statements that grant every trigger of the database's own tables what
// its body uses: the tables it reads or writes, the sequences and the
// exceptions. In Firebird 3 a trigger runs with the rights of the person
// unless granted its own, so without them a person allowed to add a deal's
// product but not to change deals could not make the deal's sum follow.
// Read on AQuery (the caller runs them on a changing statement).
QStringList TriggerGrantSQL(TIBSQL& AQuery);

// The program's tables of each person's own choices (views, cards, detail
// books, column layouts): every person reads and writes them.
QStringList OwnChoiceTables();
