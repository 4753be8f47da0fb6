// The last step of the creation: the new database as the program sees it.
#include "creator.h"
#include "errors.h"
#include "ibsql.h"
#include "sqlident.h"
#include "tcard.h"
#include "tdb.h"
#include "tdetbook.h"
#include "tobj.h"
#include "ttbl.h"

// Opens the database through a TDB of its own and points the global DB at it, because the views,
// cards and detail books below are loaded without being handed a connection. Both ways out put the
// old DB back, and a failure is passed on to the caller.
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
      // Naming every stored column makes the server reject the statement if one is missing, even
      // when the table is empty.
      q->SetText(QStringLiteral("select first 1 %1 from %2").arg(cols.join(QStringLiteral(", ")), o->Table()));
      try {
        q->ExecQuery();
        q->Close();
      } catch (...) {
        RaiseErrFmt(QStringLiteral("Таблица \"%s\" не соответствует описанию своих полей."), {o->Table()});
      }
    }
    // Every view, card and detail book loads.
    auto ids = [&](const QString& ASQL) {
      // Collects all the ids and closes the query before anything is loaded, so q is free for the
      // next list.
      std::vector<int> r;
      q->SetText(ASQL);
      for (q->ExecQuery(); !q->Eof(); q->Next()) r.push_back(q->Field(0).AsInteger());
      q->Close();
      return r;
    };
    for (int id : ids(QStringLiteral("select TBL_ID from TBL order by TBL_ID"))) {
      TTbl tbl;
      try {
        tbl.LoadById(id, true);
      } catch (...) {
        RaiseErrFmt(QStringLiteral("Таблица с кодом %d не загружается."), {id});
      }
    }
    for (int id : ids(QStringLiteral("select CARD_ID from CARD order by CARD_ID"))) {
      TCard card;
      card.RaiseLoad = true;
      try {
        card.LoadById(id);
      } catch (...) {
        RaiseErrFmt(QStringLiteral("Карточка с кодом %d не загружается."), {id});
      }
    }
    for (int id : ids(QStringLiteral("select DETBOOK_ID from DETBOOK order by DETBOOK_ID"))) {
      TDetBook book;
      bool ok = false;
      try {
        ok = book.LoadById(id);
      } catch (...) {
        RaiseErrFmt(QStringLiteral("Набор деталей с кодом %d не загружается."), {id});
      }
      // A false result is a failure too. It is tested outside the try, so that this message is not
      // replaced by the one for a failed load.
      if (!ok) RaiseErrFmt(QStringLiteral("Набор деталей с кодом %d не найден."), {id});
    }
    // The statement belongs to this connection and is freed before the disconnect.
    q.reset();
    // An empty login skips this step, and the check then ends with the loads above.
    if (!ALogin.isEmpty()) db.Login(ALogin, APassword);
    db.Deinit();
    db.Disconnect();
  } catch (...) {
    DB = saved;
    throw;
  }
  DB = saved;
}
