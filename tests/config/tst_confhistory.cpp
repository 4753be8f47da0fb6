#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>

#include "../ui/cardtest.h"
#include "confsnapshot.h"
#include "histddl.h"
#include "mdiconfig.h"
#include "tatr.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "ttbl.h"
#include "winatr.h"
#include "winbotbtns.h"
#include "wincard.h"
#include "winctrltree.h"
#include "wintblfld.h"
#include "wintblobj.h"

// "Вести историю изменений" in the object's card of the configurator: the
// history trigger made and dropped with the flag, and made anew with every
// field added or deleted, in the transaction of the change.
class TestConfHistory : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TCardFixture> FFix;
  std::unique_ptr<QMdiArea> FArea;
  std::unique_ptr<TMDIList> FList;
  TMDIConfig* FConf = nullptr;

  TWinCtrlTree* W(TWinCard& ACard, const QString& AField) const {
    TWinCtrlTree* w = ACard.WinAtr->GetWinCtrlTreeByField(AField);
    if (!w) qFatal("no control for %s", qPrintable(AField));
    return w;
  }
  void Ok(TWinCard& ACard) { ACard.WinBotBtns->GetButton(btOk)->click(); }
  void NoErrors() { QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n'))); }
  void Type(TWinCard& ACard, const QString& AField, const QString& AText) {
    QLineEdit* e = W(ACard, AField)->Edit;
    e->setFocus();
    e->clear();
    QTest::keyClicks(e, AText);
  }
  // Ticks or unticks the flag in the object's card and stores it.
  void SetFlag(TObj* AObj, bool AOn) {
    std::unique_ptr<TWinCard> card(FConf->WinTblObj->CreateWinCard(false));
    card->SetRecId(AObj->Id());
    QCheckBox* box = W(*card, QStringLiteral("OBJ_HIST"))->CheckBox;
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Вести историю изменений"));
    QCOMPARE(box->isChecked(), !AOn);
    box->click();
    Ok(*card);
  }
  int HistRows(const QString& AField) const {
    return FFix
        ->Scalar(QStringLiteral("select count(*) from HIST where HIST_TABLE = 'CLIENT' and HIST_FIELD = '%1'").arg(AField))
        .AsInteger();
  }
  int Grants() const {
    return FFix->Scalar(QStringLiteral("select count(*) from RDB$USER_PRIVILEGES where RDB$USER = 'H_CLIENT'"))
        .AsInteger();
  }

 private slots:
  void init() {
    FFix = std::make_unique<TCardFixture>();
    FArea = std::make_unique<QMdiArea>();
    FArea->resize(1200, 800);
    FArea->show();
    FList = std::make_unique<TMDIList>(FArea.get());
    MDIList = FList.get();
    RegisterConfigWindow();
    FConf = static_cast<TMDIConfig*>(MDIList->Show(mtConfig, nullptr));
  }
  void cleanup() {
    FConf = nullptr;
    FList.reset();
    MDIList = nullptr;
    FArea.reset();
    FFix.reset();
  }

  void flagFollowsFields() {
    TObj* client = FFix->Obj(QStringLiteral("CLIENT"));
    QVERIFY(!HistOn(*client));
    QVERIFY(!HistTriggerExists(*DB, QStringLiteral("CLIENT")));

    SetFlag(client, true);
    NoErrors();
    QVERIFY(HistOn(*client));
    QVERIFY(HistTriggerExists(*DB, QStringLiteral("CLIENT")));
    QCOMPARE(Grants(), 2);  // insert into HIST, the sequence
    ExecC(QStringLiteral("update CLIENT set CLIENT_CAPT = CLIENT_CAPT || ' (ред.)' where CLIENT_ID = 2"));
    QCOMPARE(HistRows(QStringLiteral("CLIENT_CAPT")), 1);

    // A field added: its column is recorded at once.
    FConf->WinTblObj->SetFocusRecId(client->Id());
    TWinTblFld* t = FConf->WinTblFld.get();
    {
      std::unique_ptr<TWinCard> card(t->CreateWinCard(true));
      card->InitDefaultValues(t->Tbl->ObjLink(), t->ParentId());
      card->OnCardChange = [t](int AId, bool ANew) { t->CardChange(AId, ANew); };
      W(*card, QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("Сайт"));
      Type(*card, QStringLiteral("FLD_FIELD"), QStringLiteral("site"));
      W(*card, QStringLiteral("FLDTYPE_ID"))->SetValue(DB->FldTypeToCode(ftString));
      Type(*card, QStringLiteral("FLD_SIZE"), QStringLiteral("80"));
      Ok(*card);
      NoErrors();
    }
    client = FFix->Obj(QStringLiteral("CLIENT"));
    TFld* site = client->GetFldByField(QStringLiteral("SITE"));
    QVERIFY(site);
    ExecC(QStringLiteral("update CLIENT set SITE = 'example.org' where CLIENT_ID = 2"));
    QCOMPARE(HistRows(QStringLiteral("SITE")), 1);

    // Deleted: the trigger no longer names it (the column could not be
    // dropped otherwise), the rows it wrote stay.
    FConf->WinTblObj->SetFocusRecId(client->Id());
    while (t->FetchRow()) {}
    t->SetFocusRecId(site->Id());
    AnswerMsg(QStringLiteral("&Да"), nullptr);
    t->DeleteClick();
    NoErrors();
    client = FFix->Obj(QStringLiteral("CLIENT"));
    for (TFld* f : client->FldList) QVERIFY(f->Field() != QStringLiteral("SITE"));
    QCOMPARE(FFix->Scalar(QStringLiteral("select count(*) from FLD where FLD_FIELD = 'SITE'")).AsInteger(), 0);
    ExecC(QStringLiteral("update CLIENT set CLIENT_CAPT = 'Другое имя' where CLIENT_ID = 2"));
    QCOMPARE(HistRows(QStringLiteral("CLIENT_CAPT")), 2);
    QCOMPARE(HistRows(QStringLiteral("SITE")), 1);

    // Off: no trigger, no grants, the history kept.
    SetFlag(client, false);
    NoErrors();
    QVERIFY(!HistOn(*client));
    QVERIFY(!HistTriggerExists(*DB, QStringLiteral("CLIENT")));
    QCOMPARE(Grants(), 0);
    ExecC(QStringLiteral("update CLIENT set CLIENT_CAPT = 'Третье имя' where CLIENT_ID = 2"));
    QCOMPARE(HistRows(QStringLiteral("CLIENT_CAPT")), 2);
  }

  // A flag whose trigger cannot be made leaves the flag off and the schema
  // as it was: they go in one transaction.
  void failedSwitchLeavesBoth() {
    TObj* client = FFix->Obj(QStringLiteral("CLIENT"));
    // The engine refuses a second trigger under the name the history takes.
    ExecC(QStringLiteral("create trigger H_CLIENT for PROD active before insert position 0 as begin end"));
    SetFlag(client, true);
    QCOMPARE(FFix->Errors, QStringList{"История изменений таблицы \"CLIENT\" не включена: имя её триггера "
                                       "\"H_CLIENT\" уже занято триггером таблицы \"PROD\"."});
    FFix->Errors.clear();
    QCOMPARE(FFix->Scalar(QStringLiteral("select OBJ_HIST from OBJ where OBJ_TABLE = 'CLIENT'")).AsInteger(), 0);
    QCOMPARE(FFix->Scalar(QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$TRIGGERS where RDB$TRIGGER_NAME = "
                                         "'H_CLIENT'"))
                 .AsString(),
             QStringLiteral("PROD"));
  }
};

QTEST_MAIN(TestConfHistory)
#include "tst_confhistory.moc"
