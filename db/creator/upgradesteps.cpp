#include "upgradesteps.h"

#include "grants.h"
#include "ibdatabase.h"
#include "format.h"
#include "histddl.h"
#include "ibsql.h"
#include "sqlident.h"

namespace {

// The history triggers the comparison added carry no grants: each gets its
// right to write the history, and its object the flag that shows it on.
void GrantHistoryTriggers(TIBDatabase& ADB, TIBTransaction& ATr) {
  TIBSQL q(&ADB, &ATr);
  QStringList tables;
  q.SetText(QStringLiteral("select trim(T.RDB$RELATION_NAME) from RDB$TRIGGERS T\n"
                           "join OBJ O on O.OBJ_TABLE = T.RDB$RELATION_NAME\n"
                           "where T.RDB$TRIGGER_NAME = 'H_' || trim(T.RDB$RELATION_NAME)"));
  q.ForEachRow([&] { tables << q.Field(0).AsString(); });
  for (const QString& t : tables) {
    const QString name = HistTriggerName(t);
    CheckSqlIdentifier(name, QStringLiteral("GrantHistoryTriggers"));
    for (const QString& s : {Format(QStringLiteral("grant insert on HIST to trigger %s"), {name}),
                             Format(QStringLiteral("grant usage on sequence HIST_ID to trigger %s"), {name})}) {
      q.SetText(s);
      q.ExecQuery();
      q.Close();
    }
    q.SetText(QStringLiteral("update OBJ set OBJ_HIST = 1 where OBJ_TABLE = :T"));
    q.ParamByName(QStringLiteral("T")) = t;
    q.ExecQuery();
    q.Close();
  }
}

}  // namespace

const std::vector<TUpgradeStep>& UpgradeSteps() {
  // Version 2 (the database keeps its version, DBINFO) is found by
  // comparing alone.
  static const std::vector<TUpgradeStep> steps{
      {3, QStringLiteral("История изменений: права триггеров истории"), GrantHistoryTriggers},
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
      // Version 4: the history is read through a view that follows the
      // right to read each object (the comparison makes the view).
      {4, QStringLiteral("История изменений: чтение по правам на объекты"),
       [](TIBDatabase& ADB, TIBTransaction& ATr) {
         TIBSQL q(&ADB, &ATr);
         GrantHistReading(q);
       }},
  };
  return steps;
}
