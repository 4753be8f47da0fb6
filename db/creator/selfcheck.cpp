// The last step of the creation: the new database as the program sees it.
#include "creator.h"
#include "errors.h"
#include "ibsql.h"
#include "sqlident.h"
#include "tdb.h"
#include "tobj.h"

void SelfCheck(const QString& APath, const QStringList& AParams, const QString& ALogin, const QString& APassword) {
  TDB* saved = DB;
  TDB db;
  DB = &db;
  try {
    db.IBDB()->DatabaseName = APath;
    db.IBDB()->Params = AParams;
    db.OpenConnection();
    db.Init();
    // Every stored field of every object is a column of its table.
    std::unique_ptr<TIBSQL> q = db.CreateIBSQLS();
    for (TObj* o : *db.ObjList) {
      QStringList cols;
      CheckSqlIdentifier(o->Table(), QStringLiteral("SelfCheck"));
      for (TFld* f : o->FldList)
        if (!f->Virt()) {
          CheckSqlIdentifier(f->Field(), QStringLiteral("SelfCheck"));
          cols << f->Field();
        }
      q->SetText(QStringLiteral("select first 1 %1 from %2").arg(cols.join(QStringLiteral(", ")), o->Table()));
      try {
        q->ExecQuery();
        q->Close();
      } catch (...) {
        RaiseErrFmt(QStringLiteral("Таблица \"%s\" не соответствует описанию своих полей."), {o->Table()});
      }
    }
    q.reset();
    if (!ALogin.isEmpty()) db.Login(ALogin, APassword);
    db.Deinit();
    db.Disconnect();
  } catch (...) {
    DB = saved;
    throw;
  }
  DB = saved;
}
