#include "reattach.h"

#include <memory>

#include "clientini.h"
#include "errors.h"
#include "format.h"
#include "histddl.h"
#include "ibdatabase.h"
#include "ibsql.h"
#include "tdb.h"

void ReattachDB(TDB& ADB) {
  if (ADB.IBTRC()->InTransaction())
    RaiseErr(QStringLiteral("ReattachDB: Изменяющая транзакция ещё не завершена."));
  TIBDatabase* db = ADB.IBDB();
  db->CheckConnected();
  // Who works, as the session holds it now.
  Variant login;
  {
    auto q = ADB.CreateIBSQLS();
    q->SetText(Format(QStringLiteral("select rdb$get_context('USER_SESSION', '%s') from RDB$DATABASE"),
                      {QString::fromLatin1(HistLoginVar)}));
    q->ExecQuery();
    login = q->Field(0);
    q->Close();
  }
  if (TDB::BeforeClose) TDB::BeforeClose();
  // An embedded database stays open in between: the engine would close
  // the file with its last connection, and another program could take it.
  std::unique_ptr<TIBDatabase> keeper;
  if (!IsServerPath(db->DatabaseName)) {
    keeper = std::make_unique<TIBDatabase>();
    keeper->DatabaseName = db->DatabaseName;
    keeper->Params = db->Params;
    keeper->Open();
  }
  db->Close();
  db->Open();
  ADB.IBTRS()->StartTransaction();
  if (!login.IsNull()) {
    auto q = ADB.CreateIBSQLS();
    PutLoginIntoSession(*q, login.AsString());
  }
}
