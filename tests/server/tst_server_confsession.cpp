// The configurator through the Firebird server on loopback, in one session
// of the program: a new reference book is made, linked, summed, filled with
// data, given groups and taken apart again without a new log-in. The
// engine keeps the requests this connection compiled (the sum's triggers
// among them) and with them the tables they name: every change of
// structure must still go through.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include "../ui/modaltest.h"
#include "errors.h"
#include "histddl.h"
#include "mdiconfig.h"
#include "tatr.h"
#include "tatritem.h"
#include "tdb.h"
#include "testdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"
#include "ttbl.h"
#include "winatr.h"
#include "winbotbtns.h"
#include "wincard.h"
#include "winctrltree.h"
#include "winselval.h"
#include "windata.h"
#include "wintblfld.h"
#include "wintblobj.h"
#include "wintoolbar.h"

// Works the configurator through its real cards and buttons. Errors the program would show are
// gathered in FErrors, and the test checks them after each step. Helpers find controls and objects
// by field or table name, through the global DB.
class TestServerConfSession : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TTestDb> FDb;
  std::unique_ptr<TDB> FConn;
  // Filled by the ShowError hook set in init, and emptied by NoErrors once reported.
  QStringList FErrors;
  std::unique_ptr<QMainWindow> FMain;
  // Owned by FMain as its central widget, so it is not deleted separately.
  QMdiArea* FArea = nullptr;
  std::unique_ptr<TMDIList> FList;
  TMDIConfig* FConf = nullptr;

  // Searches the live object list on each call. A null result is also used as proof that the book
  // is gone.
  TObj* O(const char* ATable) const {
    for (TObj* o : *DB->ObjList)
      if (o->Table() == QLatin1String(ATable)) return o;
    return nullptr;
  }
  // A missing control ends the whole run through qFatal, so callers use the result without
  // checking it.
  TWinCtrlTree* W(TWinCard& ACard, const QString& AField) const {
    TWinCtrlTree* w = ACard.WinAtr->GetWinCtrlTreeByField(AField);
    if (!w) qFatal("no control for %s", qPrintable(AField));
    return w;
  }
  Variant Scalar(const QString& ASQL) const {
    auto q = DB->CreateIBSQLS();
    q->SetText(ASQL);
    q->ExecQuery();
    const Variant v = q->Eof() ? Variant() : q->Field(0);
    q->Close();
    return v;
  }
  // Null and no row both count as 0.
  int Int(const QString& ASQL) const {
    const Variant v = Scalar(ASQL);
    return v.IsNull() ? 0 : v.AsInteger();
  }
  // Clears the list after printing it, so the next check reports only errors raised since this
  // one.
  bool NoErrors() {
    if (FErrors.isEmpty()) return true;
    qWarning("%s", qPrintable(FErrors.join('\n')));
    FErrors.clear();
    return false;
  }
  void Ok(TWinCard& ACard) { ACard.WinBotBtns->GetButton(btOk)->click(); }
  // Sends real key presses instead of setting the value, so whatever the edit does on typing takes
  // part.
  void Type(TWinCard& ACard, const QString& AField, const QString& AText) {
    QLineEdit* e = W(ACard, AField)->Edit;
    e->setFocus();
    e->clear();
    QTest::keyClicks(e, AText);
  }
  // The object is focused first because the field table's parent id, read below for the default
  // values, follows the focused object. The callback tells that table about the stored card, as
  // the card is made here and not by the table's own button.
  std::unique_ptr<TWinCard> NewFld(TObj* AObj) {
    FConf->WinTblObj->SetFocusRecId(AObj->Id());
    TWinTblFld* t = FConf->WinTblFld.get();
    std::unique_ptr<TWinCard> card(t->CreateWinCard(true));
    card->InitDefaultValues(t->Tbl->ObjLink(), t->ParentId());
    card->OnCardChange = [t](int AId, bool ANew) { t->CardChange(AId, ANew); };
    return card;
  }
  // AMore runs after the type is chosen and before OK, for the values only some types need, such
  // as the linked object of a ftFK field. Returns null if the field did not appear in the object's
  // list.
  TFld* AddFld(TObj* AObj, const QString& ACapt, const QString& AField, TFldType AType,
               const std::function<void(TWinCard&)>& AMore = nullptr) {
    auto card = NewFld(AObj);
    W(*card, QStringLiteral("FLD_CAPT"))->SetValue(ACapt);
    Type(*card, QStringLiteral("FLD_FIELD"), AField);
    W(*card, QStringLiteral("FLDTYPE_ID"))->SetValue(DB->FldTypeToCode(AType));
    if (AMore) AMore(*card);
    Ok(*card);
    // Names are typed in lower case here but looked up in upper case: client_id is found as
    // CLIENT_ID.
    return FldOf(AObj, AField.toUpper());
  }
  static TFld* FldOf(TObj* AObj, const QString& AField) {
    for (TFld* f : AObj->FldList)
      if (f->Field() == AField) return f;
    return nullptr;
  }
  // Clicks the check box, so it toggles: the first call gives the book groups, the second takes
  // them away.
  void SetHierarchy(TObj* AObj) {
    std::unique_ptr<TWinCard> card(FConf->WinTblObj->CreateWinCard(false));
    card->SetRecId(AObj->Id());
    card->OnCardChange = [this](int AId, bool ANew) { FConf->WinTblObj->CardChange(AId, ANew); };
    W(*card, QStringLiteral("OBJ_HASTREE"))->CheckBox->click();
    Ok(*card);
  }

 private slots:
  void init() {
    const QString password = TTestDb::ServerPassword();
    QVERIFY2(!password.isEmpty(), "no SYSDBA password: set TERVALON_TEST_SERVER_PASSWORD");
    FDb = TTestDb::FromTemplate();
    // The server runs as its own user: the folder and the file are opened to it.
    QVERIFY(QFile::setPermissions(FDb->Dir(), QFileDevice::Permissions(0x7777)));
    QVERIFY(QFile::setPermissions(FDb->Path(), QFileDevice::Permissions(0x6666)));
    // The ini is written before MakeDB and Connect. The localhost: prefix sends the connection
    // through the server instead of opening the file directly.
    FDb->WriteIni({QStringLiteral("DataBaseName=localhost:") + FDb->Path(), QStringLiteral("user_name=SYSDBA"),
                   QStringLiteral("password=") + password});
    FConn = FDb->MakeDB();
    DB = FConn.get();
    FConn->Connect();
    FConn->Init();
    FConn->Login(QStringLiteral("telmar"), QStringLiteral("telmar"));
    // Error texts are collected instead of shown, so no error dialog can stop the run waiting for
    // a click.
    UiHooks().ShowError = [this](const QString& AText, QObject*) { FErrors << AText; };
    FMain = std::make_unique<QMainWindow>();
    FArea = new QMdiArea;
    FMain->setCentralWidget(FArea);
    FMain->resize(1200, 800);
    FMain->show();
    FList = std::make_unique<TMDIList>(FArea);
    // The global list and the registered window kind must be in place before Show is asked for the
    // configurator.
    MDIList = FList.get();
    RegisterConfigWindow();
    FConf = static_cast<TMDIConfig*>(MDIList->Show(mtConfig, nullptr));
  }
  void cleanup() {
    // Windows go before the connection they work on, and the connection before its database. The
    // hook is removed because it captures this test object.
    FConf = nullptr;
    FList.reset();
    MDIList = nullptr;
    FMain.reset();
    UiHooks().ShowError = nullptr;
    FConn.reset();
    DB = nullptr;
    FDb.reset();
  }

  // A new book "Договоры" linked to the counterparties, summed on them,
  // filled, given groups and taken apart again in the same session.
  void bookMadeUsedAndTakenApart() {
    // The login the session carries for the history is read first and compared again at the end,
    // which would show a reconnect or a lost session variable.
    const QString login = Scalar(QStringLiteral("select rdb$get_context('USER_SESSION', '%1') from RDB$DATABASE")
                                     .arg(QLatin1String(HistLoginVar)))
                              .AsString();
    QCOMPARE(login, QStringLiteral("telmar"));
    std::unique_ptr<TWinCard> card(FConf->WinTblObj->CreateWinCard(true));
    card->InitDefaultValues(nullptr, Variant());
    card->OnCardChange = [this](int AId, bool ANew) { FConf->WinTblObj->CardChange(AId, ANew); };
    W(*card, QStringLiteral("OBJ_CAPT"))->SetValue(QStringLiteral("Договор"));
    W(*card, QStringLiteral("OBJ_CAPT2"))->SetValue(QStringLiteral("Договоры"));
    Type(*card, QStringLiteral("OBJ_TABLE"), QStringLiteral("dogovor"));
    W(*card, QStringLiteral("OBJ_REF"))->CheckBox->click();
    Ok(*card);
    card.reset();
    QVERIFY(NoErrors());
    TObj* book = O("DOGOVOR");
    QVERIFY(book);
    TObj* client = O("CLIENT");
    // The link needs both the target object and the rule for deletes, so they are filled in
    // through the extra step before OK.
    TFld* link = AddFld(book, QStringLiteral("Контрагент"), QStringLiteral("client_id"), ftFK, [&](TWinCard& c) {
      W(c, QStringLiteral("OBJ_ID_V"))->SetValue(client->Id());
      W(c, QStringLiteral("FKRULE_ID_V"))->SetValue(DB->FKRuleToCode(fkNoAction));
    });
    QVERIFY(NoErrors());
    QVERIFY(link);
    TFld* summa = AddFld(book, QStringLiteral("Сумма договора"), QStringLiteral("summa"), ftNum182);
    QVERIFY(NoErrors());
    QVERIFY(summa);
    // Storing the link field must also have put the book among the client's child links; the sum
    // field below is defined by that link's id.
    TObjLink* byClient = client->ChildList.GetByFld(link);
    QVERIFY(byClient);
    // The total is described by two ids: the link that leads to the contracts and the field to add
    // up. With 100.50 and 200.25 stored, it must come to 300.75.
    TFld* total = AddFld(client, QStringLiteral("Сумма договоров"), QStringLiteral("dogsum"), ftNum182, [&](TWinCard& c) {
      W(c, QStringLiteral("DEP_ID_AGR"))->SetValue(byClient->Id());
      W(c, QStringLiteral("FLD_ID_AGR"))->SetValue(summa->Id());
    });
    QVERIFY(NoErrors());
    QVERIFY(total);

    // Contracts stored as a card stores them: the sum's triggers run.
    const int clientId = Int(QStringLiteral("select min(CLIENT_ID) from CLIENT"));
    for (const char* s : {"100.50", "200.25"}) {
      TAtr atr;
      atr.WriteObj(book);
      atr.SetDefaultValues(nullptr, Variant());
      atr.GetByFld(link)->SetValue(clientId);
      atr.GetByFld(summa)->SetValue(DB->StrToVarByFldType(QString::fromLatin1(s), ftNum182));
      DB->StartTransaction();
      try {
        atr.Post();
        DB->CommitTransaction();
      } catch (...) {
        // Rolled back before the exception goes on, so a failed store does not leave its
        // transaction open.
        DB->RollbackTransaction();
        throw;
      }
    }
    QCOMPARE(Scalar(QStringLiteral("select DOGSUM from CLIENT where CLIENT_ID = %1").arg(clientId)).AsString(),
             QStringLiteral("300.75"));
    // A chooser over the book, and its data window left open.
    {
      QWidget host;
      TWinSelVal sel(&host, &host);
      sel.Init(book, QString(), QString());
      sel.WinData->Open();
    }
    // This window stays open on the book while its structure changes and the book is finally
    // deleted, as a user might leave it.
    QVERIFY(MDIList->Show(mtObj, book));
    QVERIFY(NoErrors());

    SetHierarchy(book);
    QVERIFY(NoErrors());
    QVERIFY(book->HasTree());
    SetHierarchy(book);
    QVERIFY(NoErrors());
    QVERIFY(!book->HasTree());

    // The sum field goes, then the book.
    FConf->WinTblObj->SetFocusRecId(client->Id());
    TWinTblFld* flds = FConf->WinTblFld.get();
    // Reads the remaining rows first, so the newly added sum field is among those loaded when the
    // focus is moved to it.
    while (flds->FetchRow()) {
    }
    flds->SetFocusRecId(total->Id());
    // The answer is set up before the click, because the click does not return until the question
    // is closed.
    AnswerMsg(QStringLiteral("&Да"), nullptr);
    flds->WinToolBar->GetByBtnType(btDel)->Btn->click();
    QVERIFY(NoErrors());
    QVERIFY(!FldOf(client, QStringLiteral("DOGSUM")));
    // The book can go only now: until its removal, the client's sum field referred to the book's
    // link and its amount field.
    FConf->WinTblObj->SetFocusRecId(book->Id());
    AnswerMsg(QStringLiteral("&Да"), nullptr);
    FConf->WinTblObj->WinToolBar->GetByBtnType(btDel)->Btn->click();
    QVERIFY(NoErrors());
    QVERIFY(!O("DOGOVOR"));
    // Asks the engine's own catalogue too, since the object list could lose the book while the
    // table stayed in the database.
    QCOMPARE(Int(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'DOGOVOR'")), 0);
    // Still the same person for the history triggers.
    QCOMPARE(Scalar(QStringLiteral("select rdb$get_context('USER_SESSION', '%1') from RDB$DATABASE")
                        .arg(QLatin1String(HistLoginVar)))
                 .AsString(),
             login);
  }
};

// The full application object is needed here because the test shows windows and clicks widgets.
QTEST_MAIN(TestServerConfSession)
#include "tst_server_confsession.moc"
