// The configurator as an administrator meets it: nothing typed is lost or
// replaced, every refusal is said at its field, a store cut between its two
// transactions is completed, new objects open at once.
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QTest>
#include <algorithm>

#include "../ui/cardtest.h"
#include "confdelete.h"
#include "confmodel.h"
#include "confsnapshot.h"
#include "fldstore.h"
#include "mdiconfig.h"
#include "tatr.h"
#include "tatritem.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"
#include "tobjvalue.h"
#include "ttbl.h"
#include "unfinished.h"
#include "winbotbtns.h"
#include "winatr.h"
#include "wincard.h"
#include "winctrltree.h"
#include "windata.h"
#include "windet.h"
#include "wintbl.h"
#include "ttblquery.h"
#include "mdi.h"
#include "winselval.h"
#include "wincardconf.h"
#include "wintbldep.h"
#include "wintblfld.h"
#include "wintblobj.h"

class TestConfAdmin : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TCardFixture> FFix;
  std::unique_ptr<QMdiArea> FArea;
  std::unique_ptr<TMDIList> FList;
  TMDIConfig* FConf = nullptr;

  TObj* O(const char* ATable) const {
    for (TObj* o : *DB->ObjList)
      if (o->Table() == QString::fromLatin1(ATable)) return o;
    return nullptr;
  }
  TWinCtrlTree* W(TWinCard& ACard, const QString& AField) const {
    TWinCtrlTree* w = ACard.WinAtr->GetWinCtrlTreeByField(AField);
    if (!w) qFatal("no control for %s", qPrintable(AField));
    return w;
  }
  int Int(const QString& ASQL) const {
    const Variant v = FFix->Scalar(ASQL);
    return v.IsNull() ? 0 : v.AsInteger();
  }
  void Ok(TWinCard& ACard) { ACard.WinBotBtns->GetButton(btOk)->click(); }
  void NoErrors() { QVERIFY2(FFix->Errors.isEmpty(), qPrintable(FFix->Errors.join('\n'))); }
  void Type(TWinCard& ACard, const QString& AField, const QString& AText) {
    QLineEdit* e = W(ACard, AField)->Edit;
    e->setFocus();
    e->clear();
    QTest::keyClicks(e, AText);
  }
  // A new object's card as "Добавить" of the objects grid opens it.
  std::unique_ptr<TWinCard> NewObjCard(const QString& ACapt, const QString& ACapt2, const QString& ATable) {
    std::unique_ptr<TWinCard> card(FConf->WinTblObj->CreateWinCard(true));
    card->InitDefaultValues(nullptr, Variant());
    card->OnCardChange = [this](int AId, bool ANew) { FConf->WinTblObj->CardChange(AId, ANew); };
    W(*card, QStringLiteral("OBJ_CAPT"))->SetValue(ACapt);
    W(*card, QStringLiteral("OBJ_CAPT2"))->SetValue(ACapt2);
    Type(*card, QStringLiteral("OBJ_TABLE"), ATable);
    return card;
  }
  TObj* NewBook(const QString& ATable, bool ATree, bool AForms = true,
                const QString& ACapt = QStringLiteral("Договор"), const QString& ACapt2 = QStringLiteral("Договоры")) {
    auto card = NewObjCard(ACapt, ACapt2, ATable);
    W(*card, QStringLiteral("OBJ_REF"))->CheckBox->click();
    if (ATree) W(*card, QStringLiteral("OBJ_HASTREE"))->CheckBox->click();
    if (!AForms) W(*card, QStringLiteral("OBJ_FORMS_V"))->CheckBox->click();
    Ok(*card);
    return O(ATable.toUpper().toLatin1().constData());
  }
  std::unique_ptr<TWinCard> NewFld(TObj* AObj) {
    FConf->WinTblObj->SetFocusRecId(AObj->Id());
    TWinTblFld* t = FConf->WinTblFld.get();
    std::unique_ptr<TWinCard> card(t->CreateWinCard(true));
    card->InitDefaultValues(t->Tbl->ObjLink(), t->ParentId());
    card->OnCardChange = [t](int AId, bool ANew) { t->CardChange(AId, ANew); };
    return card;
  }
  std::unique_ptr<TWinCard> EditFld(TFld* AFld) {
    FConf->WinTblObj->SetFocusRecId(AFld->Obj()->Id());
    TWinTblFld* t = FConf->WinTblFld.get();
    while (t->FetchRow()) {
    }
    t->SetFocusRecId(AFld->Id());
    std::unique_ptr<TWinCard> card(t->CreateWinCard(false));
    card->SetRecId(AFld->Id());
    card->OnCardChange = [t](int AId, bool ANew) { t->CardChange(AId, ANew); };
    return card;
  }
  void SetType(TWinCard& ACard, TFldType AType) {
    W(ACard, QStringLiteral("FLDTYPE_ID"))->SetValue(DB->FldTypeToCode(AType));
  }
  TFld* AddString(TObj* AObj, const QString& ACapt, const QString& AField) {
    auto card = NewFld(AObj);
    W(*card, QStringLiteral("FLD_CAPT"))->SetValue(ACapt);
    Type(*card, QStringLiteral("FLD_FIELD"), AField);
    SetType(*card, ftString);
    Type(*card, QStringLiteral("FLD_SIZE"), QStringLiteral("100"));
    Ok(*card);
    return AObj->GetFldByField(AField.toUpper());
  }
  // The sum field DEALSUM of CLIENT over the sums of its deals.
  std::unique_ptr<TWinCard> SumFldCard() {
    auto card = NewFld(O("CLIENT"));
    W(*card, QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("Сумма сделок"));
    Type(*card, QStringLiteral("FLD_FIELD"), QStringLiteral("dealsum"));
    TFld* sum = O("DEAL")->GetFldByField(QStringLiteral("DEAL_SUM"));
    SetType(*card, sum->FldType());
    TObjLink* link = nullptr;
    for (TObjLink* l : O("CLIENT")->ChildList)
      if (l->ChildFld() && l->ChildFld()->Obj() == O("DEAL")) link = l;
    W(*card, QStringLiteral("DEP_ID_AGR"))->SetValue(link->Id());
    W(*card, QStringLiteral("FLD_ID_AGR"))->SetValue(sum->Id());
    return card;
  }
  // Clients whose stored sum differs from the sum of their deals.
  int WrongSums() const {
    return Int(QStringLiteral("select count(*) from CLIENT C where exists (select * from DEAL D where D.CLIENT_ID = "
                              "C.CLIENT_ID) and C.DEALSUM is distinct from (select sum(D.DEAL_SUM) from DEAL D where "
                              "D.CLIENT_ID = C.CLIENT_ID)"));
  }
  // The error shown last, emptied.
  QString TakeError() {
    const QString e = FFix->Errors.value(FFix->Errors.size() - 1);
    FFix->Errors.clear();
    return e;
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
    OnConfigStoreStep = nullptr;
    DevMode = false;
    FConf = nullptr;
    FList.reset();
    MDIList = nullptr;
    FArea.reset();
    FFix.reset();
  }

  // A name longer than the engine takes is typed whole and refused at its
  // field; nothing is made under a generated name.
  void longNameRefusedAtItsField() {
    const QString long40 = QStringLiteral("CONTRACTS_WITH_A_VERY_LONG_NAME_40_CHARS");
    QCOMPARE(long40.size(), 40);
    const QStringList before = CatalogSnapshot();
    auto card = NewObjCard(QStringLiteral("Договор"), QStringLiteral("Договоры"), long40);
    QCOMPARE(W(*card, QStringLiteral("OBJ_TABLE"))->Edit->text(), long40);
    Ok(*card);
    QVERIFY(TakeError().contains(QStringLiteral("не длиннее 28 знаков")));
    QCOMPARE(CatalogSnapshot(), before);

    TObj* book = NewBook(QStringLiteral("dogovor"), false);
    NoErrors();
    QVERIFY(book);
    const int fields = book->FldList.Count();
    auto fld = NewFld(book);
    W(*fld, QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("Номер"));
    Type(*fld, QStringLiteral("FLD_FIELD"), long40);
    SetType(*fld, ftString);
    Type(*fld, QStringLiteral("FLD_SIZE"), QStringLiteral("20"));
    Ok(*fld);
    QVERIFY(TakeError().contains(QStringLiteral("не длиннее 28 знаков")));
    QCOMPARE(book->FldList.Count(), fields);
    QCOMPARE(Int(QStringLiteral("select count(*) from FLD where OBJ_ID = %1").arg(book->Id())), fields);
  }

  // What cannot be stored is refused at the field, in words.
  void unstorableTypeAndSizeRefused_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("said");
    QTest::newRow("formula") << int(ftFormula) << QString() << QStringLiteral("Тип \"Формула\" не хранится");
    QTest::newRow("key") << int(ftPK) << QString() << QStringLiteral("Первичный ключ у объекта уже есть");
    QTest::newRow("10 000 characters") << int(ftString) << QStringLiteral("10000")
                                       << QStringLiteral("не более 8191 знаков");
    QTest::newRow("40 000 characters") << int(ftString) << QStringLiteral("40000")
                                       << QStringLiteral("не более 8191 знаков");
  }
  void unstorableTypeAndSizeRefused() {
    QFETCH(int, type);
    QFETCH(QString, size);
    QFETCH(QString, said);
    const QStringList before = CatalogSnapshot();
    auto card = NewFld(O("CLIENT"));
    W(*card, QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("Проба"));
    Type(*card, QStringLiteral("FLD_FIELD"), QStringLiteral("proba"));
    SetType(*card, TFldType(type));
    if (!size.isEmpty()) Type(*card, QStringLiteral("FLD_SIZE"), size);
    Ok(*card);
    const QString e = TakeError();
    QVERIFY2(e.contains(said), qPrintable(e));
    QCOMPARE(CatalogSnapshot(), before);
    // The largest size the engine takes is stored.
    if (!size.isEmpty()) {
      Type(*card, QStringLiteral("FLD_SIZE"), QStringLiteral("8191"));
      Ok(*card);
      NoErrors();
    }
  }

  // Captions tell objects and fields apart.
  void duplicateCaptionsRefused() {
    const QStringList before = CatalogSnapshot();
    auto card = NewObjCard(QStringLiteral("Новая"), O("DEAL")->Capt2(), QStringLiteral("deal2"));
    Ok(*card);
    QVERIFY(TakeError().contains(QStringLiteral("уже есть у объекта")));
    card = NewObjCard(O("DEAL")->Capt().toUpper(), QStringLiteral("Новые"), QStringLiteral("deal2"));
    Ok(*card);
    QVERIFY(TakeError().contains(QStringLiteral("уже есть у объекта")));
    QCOMPARE(CatalogSnapshot(), before);

    TObj* client = O("CLIENT");
    const QString taken = client->FldList.Items(1)->Capt();
    auto fld = NewFld(client);
    W(*fld, QStringLiteral("FLD_CAPT"))->SetValue(taken);
    Type(*fld, QStringLiteral("FLD_FIELD"), QStringLiteral("proba"));
    SetType(*fld, ftInt);
    Ok(*fld);
    QVERIFY(TakeError().contains(QStringLiteral("у этого объекта уже есть")));
    QCOMPARE(CatalogSnapshot(), before);
    // Its own caption stays its own when the field is stored again.
    auto same = EditFld(client->FldList.Items(1));
    W(*same, QStringLiteral("FLD_CAPT"))->SetValue(taken + QStringLiteral(" "));
    W(*same, QStringLiteral("FLD_CAPT"))->SetValue(taken);
    Ok(*same);
    NoErrors();
  }

  // A typed caption stays when the linked object or the summed field is
  // chosen; an empty one is filled in and follows the choice.
  void typedCaptionKept() {
    auto card = NewFld(O("DEAL"));
    SetType(*card, ftFK);
    W(*card, QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("Клиент"));
    W(*card, QStringLiteral("OBJ_ID_V"))->SetValue(O("CLIENT")->Id());
    QCOMPARE(W(*card, QStringLiteral("FLD_CAPT"))->Value().AsString(), QStringLiteral("Клиент"));
    auto empty = NewFld(O("DEAL"));
    SetType(*empty, ftFK);
    W(*empty, QStringLiteral("OBJ_ID_V"))->SetValue(O("CLIENT")->Id());
    QCOMPARE(W(*empty, QStringLiteral("FLD_CAPT"))->Value().AsString(), O("CLIENT")->Capt());
    W(*empty, QStringLiteral("OBJ_ID_V"))->SetValue(O("CURR")->Id());
    QCOMPARE(W(*empty, QStringLiteral("FLD_CAPT"))->Value().AsString(), O("CURR")->Capt());

    auto sum = SumFldCard();
    QCOMPARE(W(*sum, QStringLiteral("FLD_CAPT"))->Value().AsString(), QStringLiteral("Сумма сделок"));
  }

  // The question before a field or an object goes says what goes with it.
  void deleteQuestionsSayWhatGoes() {
    TObj* client = O("CLIENT");
    TFld* note = nullptr;
    for (TFld* f : client->FldList)
      if (f->FldType() == ftString && !f->Virt()) note = f;
    QVERIFY(note);
    const int n = Int(QStringLiteral("select count(*) from CLIENT where %1 is not null").arg(note->Field()));
    QCOMPARE(FldDeleteQuestion(note),
             QStringLiteral("Удалить поле \"%1\" вместе с его значениями в %2 записях? Это нельзя отменить.")
                 .arg(note->Capt(), CountText(n)));
    QCOMPARE(CountText(1234), QStringLiteral("1 234"));
    TObj* book = NewBook(QStringLiteral("dogovor"), true);
    NoErrors();
    const QString q = ObjDeleteQuestion(book);
    QVERIFY2(q.startsWith(QStringLiteral("Удалить объект \"Договор\" вместе с его таблицей DOGOVOR и всеми её записями "
                                         "(0), деревом групп, таблицами просмотра (1) и карточками (1)?")),
             qPrintable(q));
    // Asked through the grid: No keeps the field.
    FConf->WinTblObj->SetFocusRecId(client->Id());
    TWinTblFld* t = FConf->WinTblFld.get();
    while (t->FetchRow()) {
    }
    t->SetFocusRecId(note->Id());
    QString asked;
    AnswerMsg(QStringLiteral("&Нет"), &asked);
    t->DeleteClick();
    QCOMPARE(asked, FldDeleteQuestion(note));
    QVERIFY(client->GetFldByField(note->Field()));
  }

  // The choosers show the Russian name first.
  void choosersShowTheNameFirst_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("first");
    QTest::newRow("field types") << "FLDTYPE" << "FLDTYPE_CAPT";
    QTest::newRow("delete rules") << "FKRULE" << "FKRULE_CAPT";
    QTest::newRow("formula functions") << "FRMLFUNC" << "FRMLFUNC_CAPT";
    QTest::newRow("control types") << "CTRLTRTP" << "CTRLTRTP_CAPT";
    QTest::newRow("objects") << "OBJ" << "OBJ_CAPT";
    QTest::newRow("fields") << "FLD" << "FLD_CAPT";
  }
  void choosersShowTheNameFirst() {
    QFETCH(QString, table);
    QFETCH(QString, first);
    const QString column = FFix->Scalar(QStringLiteral("select F.FLD_FIELD from TBL T join OBJ O on O.OBJ_ID = T.OBJ_ID "
                                                       "join TBLTREE R on R.TBL_ID = T.TBL_ID and R.TBLTREE_LFT = 2 "
                                                       "join FLD F on F.FLD_ID = R.FLD_ID where O.OBJ_TABLE = '%1' "
                                                       "and T.TBL_DEFAULT = 1 and T.TBL_SID is null")
                                            .arg(table))
                               .AsString();
    QCOMPARE(column, first);
  }

  // The rule of a stored link is changed from the field card: the DEP row,
  // the constraint and the model follow in one store.
  void ruleChangedFromTheFieldCard() {
    TFld* fk = O("DEAL")->GetFldByField(QStringLiteral("CLIENT_ID"));
    TObjLink* link = O("DEAL")->ParentList.GetByFld(fk);
    QVERIFY(link);
    auto card = EditFld(fk);
    TWinCtrlTree* rule = W(*card, QStringLiteral("FKRULE_ID_V"));
    QVERIFY(!rule->ReadOnly());
    const TFKRule to = link->FKRule() == fkCascade ? fkNoAction : fkCascade;
    rule->SetValue(DB->FKRuleToCode(to));
    Ok(*card);
    NoErrors();
    QCOMPARE(Int(QStringLiteral("select FKRULE_ID from DEP where DEP_ID = %1").arg(link->Id())),
             DB->FKRuleToCode(to).AsInteger());
    QCOMPARE(FFix->Scalar(QStringLiteral("select trim(R.RDB$DELETE_RULE) from RDB$REF_CONSTRAINTS R join "
                                         "RDB$RELATION_CONSTRAINTS C on C.RDB$CONSTRAINT_NAME = R.RDB$CONSTRAINT_NAME "
                                         "join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = C.RDB$INDEX_NAME where "
                                         "C.RDB$RELATION_NAME = 'DEAL' and S.RDB$FIELD_NAME = 'CLIENT_ID'"))
                 .AsString(),
             to == fkCascade ? QStringLiteral("CASCADE") : QStringLiteral("RESTRICT"));
    QCOMPARE(link->FKRule(), to);
    QCOMPARE(fk->FKRule(), to);
    // The child-links grid of the client reads the stored rule.
    FConf->WinTblObj->SetFocusRecId(O("CLIENT")->Id());
    // The link card offers the rule too.
    TWinTbl* links = FConf->WinTblDepChildObj.get();
    while (links->FetchRow()) {
    }
    links->SetFocusRecId(link->Id());
    std::unique_ptr<TWinCard> linkCard(links->CreateWinCard(false));
    linkCard->SetRecId(link->Id());
    QVERIFY(!W(*linkCard, QStringLiteral("FKRULE_ID"))->ReadOnly());
  }

  // A new object is offered its default view and card: it opens at once
  // in "Данные", and fields added later join them.
  void newObjectOpensAtOnce() {
    TObj* book = NewBook(QStringLiteral("dogovor"), false);
    NoErrors();
    TFld* nomer = AddString(book, QStringLiteral("Номер"), QStringLiteral("nomer"));
    NoErrors();
    QVERIFY(nomer);
    QCOMPARE(Int(QStringLiteral("select count(*) from TBLTREE R join TBL T on T.TBL_ID = R.TBL_ID where T.OBJ_ID = %1 "
                                "and T.TBL_DEFAULT = 1 and R.FLD_ID = %2")
                     .arg(book->Id())
                     .arg(nomer->Id())),
             1);
    QCOMPARE(Int(QStringLiteral("select count(*) from CTRLTREE R join CARD C on C.CARD_ID = R.CARD_ID where C.OBJ_ID = "
                                "%1 and C.CARD_DEFAULT = 1 and R.FLD_ID = %2")
                     .arg(book->Id())
                     .arg(nomer->Id())),
             1);
    TMDI* data = MDIList->Show(mtObj, book);
    QVERIFY(data);
    NoErrors();
    // Without them the data window says where to add them.
    TObj* bare = NewBook(QStringLiteral("bare"), false, false, QStringLiteral("Склад"), QStringLiteral("Склады"));
    NoErrors();
    QVERIFY(bare);
    QString err;
    try {
      MDIList->Show(mtObj, bare);
    } catch (const ExceptionPos& e) {
      err = e.Message();
    }
    QVERIFY2(err.contains(QStringLiteral("ещё нет таблицы просмотра")) && err.contains(QStringLiteral("\"Таблицы\"")),
             qPrintable(err));
  }

  // A link field added to a book whose view and card were made for it: the
  // link is named as the field in the choosers of links, and the book's
  // window shows it by the linked record's name.
  void linkFieldNamedAndShown() {
    TObj* book = NewBook(QStringLiteral("dogovor"), false);
    NoErrors();
    TObj* client = O("CLIENT");
    auto card = NewFld(book);
    SetType(*card, ftFK);
    W(*card, QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("Клиент"));
    Type(*card, QStringLiteral("FLD_FIELD"), QStringLiteral("client_id"));
    W(*card, QStringLiteral("OBJ_ID_V"))->SetValue(client->Id());
    W(*card, QStringLiteral("FKRULE_ID_V"))->SetValue(DB->FKRuleToCode(fkNoAction));
    Ok(*card);
    NoErrors();
    TFld* fk = book->GetFldByField(QStringLiteral("CLIENT_ID"));
    QVERIFY(fk);
    TObjLink* link = book->ParentList.GetByFld(fk);
    QVERIFY(link);
    QCOMPARE(link->Capt(), QStringLiteral("Клиент"));
    QCOMPARE(FFix->Scalar(QStringLiteral("select DEP_CAPT from DEP where DEP_ID = %1").arg(link->Id())).AsString(),
             QStringLiteral("Клиент"));
    // What names a client in its own links shows in the column.
    const TObjValue* naming = client->TemplFldList.Count() ? client->TemplFldList.Items(0) : nullptr;
    QVERIFY(naming && naming->Fld());
    auto* data = static_cast<TMDITbl*>(MDIList->Show(mtObj, book));
    NoErrors();
    QVERIFY(data);
    TWinTbl& grid = *data->WinData()->WinTbl;
    int column = -1;
    for (int c = 0; c < grid.Query().ColumnCount(); ++c)
      if (grid.Query().ColumnFld(c) == naming->Fld()) column = c;
    QVERIFY(column >= 0);
    QCOMPARE(grid.Model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Клиент"));
    // A link made from the link card with no caption of its own is named
    // as its field too.
    FConf->WinTblObj->SetFocusRecId(book->Id());
    TWinTbl* links = FConf->WinTblDepChildObj.get();
    std::unique_ptr<TWinCard> linkCard(links->CreateWinCard(true));
    TObj* dep = MetaObj(QStringLiteral("DEP"));
    linkCard->InitDefaultValues(dep->ParentList.GetByFld(dep->GetFldByField(QStringLiteral("OBJ_ID"))), book->Id());
    linkCard->OnCardChange = [links](int AId, bool ANew) { links->CardChange(AId, ANew); };
    W(*linkCard, QStringLiteral("OBJ_ID_V"))->SetValue(O("DEAL")->Id());
    W(*linkCard, QStringLiteral("FLD_CAPT_V"))->SetValue(QStringLiteral("Договор сделки"));
    Type(*linkCard, QStringLiteral("FLD_FIELD_V"), QStringLiteral("dogovor_id"));
    W(*linkCard, QStringLiteral("DEP_CAPT"))->SetValue(Variant());
    Ok(*linkCard);
    NoErrors();
    QCOMPARE(FFix->Scalar(QStringLiteral("select D.DEP_CAPT from DEP D join FLD F on F.FLD_ID = D.FLD_ID where "
                                         "F.FLD_FIELD = 'DOGOVOR_ID'"))
                 .AsString(),
             QStringLiteral("Договор сделки"));
  }

  // A link made a detail link shows its records on the parent's card: it
  // gets a view of the child's fields but its own, and fields added later
  // join it.
  void detailLinkShowsItsRecords() {
    TObj* book = NewBook(QStringLiteral("dogovor"), false);
    NoErrors();
    TObj* client = O("CLIENT");
    auto fld = NewFld(book);
    SetType(*fld, ftFK);
    W(*fld, QStringLiteral("FLD_CAPT"))->SetValue(QStringLiteral("Клиент"));
    Type(*fld, QStringLiteral("FLD_FIELD"), QStringLiteral("client_id"));
    W(*fld, QStringLiteral("OBJ_ID_V"))->SetValue(client->Id());
    W(*fld, QStringLiteral("FKRULE_ID_V"))->SetValue(DB->FKRuleToCode(fkNoAction));
    Ok(*fld);
    NoErrors();
    TFld* fk = book->GetFldByField(QStringLiteral("CLIENT_ID"));
    TObjLink* link = book->ParentList.GetByFld(fk);
    QVERIFY(link);
    QWidget host;
    {
      TWinDetTbl tab(&host, &host);
      tab.Init(link, DB->CurrentUserId);
      QVERIFY(!tab.WinTbl);  // not a detail link yet: no view of its own
    }
    FConf->WinTblObj->SetFocusRecId(client->Id());
    TWinTbl* links = FConf->WinTblDepChildObj.get();
    while (links->FetchRow()) {
    }
    links->SetFocusRecId(link->Id());
    std::unique_ptr<TWinCard> card(links->CreateWinCard(false));
    card->SetRecId(link->Id());
    card->OnCardChange = [links](int AId, bool ANew) { links->CardChange(AId, ANew); };
    W(*card, QStringLiteral("DEP_CAPT"))->SetValue(QStringLiteral("Договоры клиента"));
    W(*card, QStringLiteral("DEP_DET"))->CheckBox->click();
    Ok(*card);
    NoErrors();
    TFld* nomer = AddString(book, QStringLiteral("Номер"), QStringLiteral("nomer"));
    NoErrors();
    TWinDetTbl tab(&host, &host);
    tab.Init(link, DB->CurrentUserId);
    QVERIFY(tab.WinTbl);
    QList<TFld*> shown;
    for (int c = 0; c < tab.WinTbl->Query().ColumnCount(); ++c) shown << tab.WinTbl->Query().ColumnFld(c);
    QVERIFY(shown.contains(nomer));
    for (TFld* f : shown) QVERIFY(f->Obj() == book);
    QCOMPARE(FFix->Scalar(QStringLiteral("select TBL_CAPT from TBL where DEP_ID = %1").arg(link->Id())).AsString(),
             QStringLiteral("Договоры клиента"));
  }

  // The fields grid lists an object's fields in the order they were made,
  // a new one last.
  void fieldsGridInFieldOrder() {
    TObj* book = NewBook(QStringLiteral("dogovor"), false);
    NoErrors();
    TWinTblFld* t = FConf->WinTblFld.get();
    for (const char* f : {"nomer", "primech", "kod"}) {
      t->FocusLine(0);
      AddString(book, QString::fromLatin1(f).toUpper() + QStringLiteral(" поле"), QString::fromLatin1(f));
      NoErrors();
      // As the grid reports after its card is closed.
      t->OnChangeData(t);
    }
    while (t->FetchRow()) {
    }
    QList<int> shown, made;
    for (int i = 0; i < t->Count(); ++i) shown << t->Rows.Value(i, 0).AsInteger();
    for (TFld* f : book->FldList) made << f->Id();
    std::sort(made.begin(), made.end());
    QCOMPARE(shown, made);
    // The new field stays focused.
    QCOMPARE(t->FocusedRecId(), Variant(book->GetFldByField(QStringLiteral("KOD"))->Id()));
  }

  // The group object of a hierarchy has its view and card, a caption of
  // its own and a row in the objects grid.
  void groupObjectReachable() {
    TObj* book = NewBook(QStringLiteral("dogovor"), true);
    NoErrors();
    TObj* h = book->GetObjTreeLink()->ParentObj();
    QCOMPARE(h->Capt2(), QStringLiteral("Группы: Договоры"));
    for (const char* t : {"TBL", "CARD"})
      QCOMPARE(Int(QStringLiteral("select count(*) from %1 where OBJ_ID = %2 and %1_DEFAULT = 1")
                       .arg(QString::fromLatin1(t))
                       .arg(h->Id())),
               1);
    // As the grid reports after its card is closed.
    FConf->WinTblObj->OnChangeData(FConf->WinTblObj.get());
    FConf->WinTblObj->SetFocusRecId(h->Id());
    QCOMPARE(FConf->WinTblObj->FocusedRecId(), Variant(h->Id()));
  }

  // Data entered in the session (a card's store, a chooser, the designer's
  // live card, a data window) leaves no statement that keeps the table in
  // use: the hierarchy goes off and the object is deleted at once.
  void structureChangeAfterDataEntry() {
    TObj* book = NewBook(QStringLiteral("dogovor"), true);
    NoErrors();
    TFld* nomer = AddString(book, QStringLiteral("Номер"), QStringLiteral("nomer"));
    NoErrors();
    // A record stored through a card's attributes, the way a detail tab's
    // card stores it.
    {
      TAtr atr;
      atr.WriteObj(book);
      atr.SetDefaultValues(nullptr, Variant());
      atr.GetByFld(nomer)->SetValue(QStringLiteral("Д-1"));
      DB->StartTransaction();
      atr.Post();
      DB->CommitTransaction();
      // Read back as a card reads its record.
      atr.WriteRecId(atr.RecId());
    }
    // A chooser over the book, closed.
    {
      QWidget host;
      TWinSelVal sel(&host, &host);
      sel.Init(book, QString(), QString());
      sel.WinData->Open();
    }
    // The data window, and the designer showing the book's card.
    MDIList->Show(mtObj, book);
    const int cardId = Int(QStringLiteral("select CARD_ID from CARD where OBJ_ID = %1").arg(book->Id()));
    FConf->WinTblObj->SetFocusRecId(book->Id());
    FConf->WinCardConf->SetCardId(cardId);
    NoErrors();

    std::unique_ptr<TWinCard> off(FConf->WinTblObj->CreateWinCard(false));
    off->SetRecId(book->Id());
    W(*off, QStringLiteral("OBJ_HASTREE"))->CheckBox->click();
    Ok(*off);
    NoErrors();
    QVERIFY(!book->HasTree());
    off.reset();
    FConf->WinTblObj->SetFocusRecId(book->Id());
    AnswerMsg(QStringLiteral("&Да"), nullptr);
    FConf->WinTblObj->DeleteClick();
    NoErrors();
    QVERIFY(!O("DOGOVOR"));
  }

  // A new record of an object with groups starts in the root group,
  // wherever it is added; rows without a group show under the root.
  void newRecordInTheRootGroup() {
    TObj* prod = O("PROD");
    QVERIFY(prod->HasTree());
    TObjLink* tree = prod->GetObjTreeLink();
    const int root = Int(QStringLiteral("select %1 from %2 where %3 = 1")
                             .arg(tree->ParentObj()->PKFld->Field(), tree->ParentObj()->Table(),
                                  tree->ParentObj()->GetFldBySId(QStringLiteral("Lft"))->Field()));
    TAtr atr;
    atr.WriteObj(prod);
    atr.SetDefaultValues(nullptr, Variant());
    QCOMPARE(atr.GetByFld(tree->ChildFld())->Value(), Variant(root));
    // Through another link (a detail tab's) as well.
    for (TObjLink* l : prod->ParentList) {
      if (l == tree) continue;
      const int parent = Int(QStringLiteral("select min(%1) from %2").arg(l->ParentObj()->PKFld->Field(),
                                                                           l->ParentObj()->Table()));
      TAtr det;
      det.WriteObj(prod);
      det.SetDefaultValues(l, parent);
      QCOMPARE(det.GetByFld(tree->ChildFld())->Value(), Variant(root));
      QCOMPARE(det.GetByFld(l->ChildFld())->Value(), Variant(parent));
      break;
    }
  }

  // A sum field whose fill failed keeps its mark; the next opening of the
  // configurator fills it and clears the mark.
  void sumFieldFilledAfterACut() {
    int fills = 0;
    OnConfigStoreStep = [&](const QString& AStep) {
      if (AStep == QStringLiteral("fill") && fills++ == 0) RaiseErr(QStringLiteral("Сбой для проверки."));
    };
    auto card = SumFldCard();
    Ok(*card);
    QVERIFY(TakeError().contains(QStringLiteral("Сбой для проверки.")));
    QCOMPARE(Int(QStringLiteral("select FLD_UNFILLED from FLD where FLD_FIELD = 'DEALSUM'")), 1);
    QVERIFY(WrongSums() > 0);
    card.reset();
    // The configurator opened again completes it.
    FList.reset();
    FList = std::make_unique<TMDIList>(FArea.get());
    MDIList = FList.get();
    FConf = static_cast<TMDIConfig*>(MDIList->Show(mtConfig, nullptr));
    NoErrors();
    QCOMPARE(fills, 2);
    QCOMPARE(WrongSums(), 0);
    QCOMPARE(Int(QStringLiteral("select FLD_UNFILLED from FLD where FLD_FIELD = 'DEALSUM'")), 0);
  }

  // A hierarchy whose root failed gets it, with the rows under it, the same
  // way.
  void hierarchyRootAfterACut() {
    TObj* book = NewBook(QStringLiteral("dogovor"), false);
    NoErrors();
    for (int i = 0; i < 3; ++i) ExecC(QStringLiteral("insert into DOGOVOR (%1) values (%2)").arg(book->PKFld->Field()).arg(book->GetNewId()));
    OnConfigStoreStep = [](const QString& AStep) {
      if (AStep == QStringLiteral("fill")) RaiseErr(QStringLiteral("Сбой для проверки."));
    };
    std::unique_ptr<TWinCard> edit(FConf->WinTblObj->CreateWinCard(false));
    edit->SetRecId(book->Id());
    W(*edit, QStringLiteral("OBJ_HASTREE"))->CheckBox->click();
    Ok(*edit);
    QVERIFY(TakeError().contains(QStringLiteral("Сбой для проверки.")));
    TObj* h = book->GetObjTreeLink()->ParentObj();
    QCOMPARE(Int(QStringLiteral("select count(*) from %1").arg(h->Table())), 0);
    QCOMPARE(Int(QStringLiteral("select OBJ_UNFILLED from OBJ where OBJ_ID = %1").arg(h->Id())), 1);
    OnConfigStoreStep = nullptr;
    edit.reset();
    CompleteUnfinishedStores();
    NoErrors();
    QCOMPARE(Int(QStringLiteral("select count(*) from %1").arg(h->Table())), 1);
    const QString grp = book->GetObjTreeLink()->ChildFld()->Field();
    QCOMPARE(Int(QStringLiteral("select count(*) from DOGOVOR where %1 = (select %2 from %3)")
                     .arg(grp, h->PKFld->Field(), h->Table())),
             3);
    QCOMPARE(Int(QStringLiteral("select OBJ_UNFILLED from OBJ where OBJ_ID = %1").arg(h->Id())), 0);
  }
};

QTEST_MAIN(TestConfAdmin)
#include "tst_confadmin.moc"
