/*
 * Provokes real failures in a Firebird database made from a template and compares the text a user
 * would read. Refusal runs a statement in its own transaction on the global DB, DialogText turns
 * whatever is thrown into the dialog's text, and CheckText compares the first line exactly and
 * looks for the engine's words below it. The later tests break the connection itself or the
 * configuration that leads to it. DB must point to a connected and initialised TDB while Refusal
 * runs.
 */
#include <QDir>
#include <QFile>
#include <QTest>
#include <unistd.h>

#include "errors.h"
#include "ibsql.h"
#include "clientini.h"
#include "tdb.h"
#include "testdb.h"
#include "tobj.h"

// What a user reads when the database refuses a change or cannot be
// reached: a Russian message naming the object and field by the metadata,
// with the engine's own text on the line below.
class TestDBErrors : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void refusedChange_data();
  void refusedChange();
  void refusedByTrigger();
  void recordHeldByAnotherDesk();
  void lostConnection();
  void databaseCannotBeOpened_data();
  void databaseCannotBeOpened();
  void missingClientIniIsNamed();
  void unreadableClientIniIsRefused();

 private:
  // The connection is made from this database, so it has to be released first; cleanupTestCase
  // keeps to that order.
  std::unique_ptr<TTestDb> FDb;
  std::unique_ptr<TDB> FConn;
};

namespace {

// The text of the error dialog for what the action throws; empty when it
// throws nothing.
template <class F>
QString DialogText(F&& AAction) {
  // Catches everything, also exceptions of foreign types, and hands the one in flight to
  // ExceptionText, the text the test wants to see.
  try {
    AAction();
  } catch (...) {
    return ExceptionText(std::current_exception());
  }
  return QString();
}

// Tries a change as the program would and returns the error text. An empty result means that the
// database accepted the change and it is committed.
QString Refusal(const QString& ASQL) {
  return DialogText([&] {
    // Stands outside the inner try: if no transaction could be started, there is none to roll
    // back.
    DB->StartTransaction();
    try {
      auto q = DB->CreateIBSQLC();
      q->SetText(ASQL);
      q->ExecQuery();
      // Inside the try, so that an error raised only at commit is rolled back and reported in the
      // same way.
      DB->CommitTransaction();
    } catch (...) {
      // The query is already destroyed when the handler runs, so no statement is open during the
      // rollback. The exception is then thrown on for DialogText, and the next test finds no
      // transaction left open.
      DB->RollbackTransaction();
      throw;
    }
  });
}

// The Russian message first, the engine's text after it.
void CheckText(const QString& AText, const QString& AMessage, const QString& AEngine) {
  // value() gives an empty string for a line that is not there, so a text that is too short fails
  // the comparison instead of reading past the list. An empty AEngine matches any text and leaves
  // only the prefix of the second line to be checked.
  const QStringList lines = AText.split(QLatin1Char('\n'));
  QCOMPARE(lines.value(0), AMessage);
  QVERIFY2(lines.value(1).startsWith(QStringLiteral("Сообщение Firebird: ")), qPrintable(AText));
  QVERIFY2(AText.contains(AEngine), qPrintable(AText));
}

}  // namespace

void TestDBErrors::initTestCase() {
  // The tests work on a database made from the template and may leave changes in it.
  FDb = TTestDb::FromTemplate();
  // Payers are counterparties too: leave the deals as the only reference.
  FDb->Exec({QStringLiteral("update DEALPAYM set CLIENT_ID = null")});
  FConn = FDb->MakeDB();
  DB = FConn.get();
  DB->Connect();
  DB->Init();
}

void TestDBErrors::cleanupTestCase() {
  FConn.reset();
  // Cleared right after the connection is gone, so the global does not point to a destroyed
  // object.
  DB = nullptr;
  FDb.reset();
}

// A row holds the statement, the exact first line expected and a fragment of the engine's text.
// Statements that need an existing record take the one with the lowest id, so they depend on the
// template's data but on no fixed number.
void TestDBErrors::refusedChange_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("engine");
  QTest::newRow("client with deals deleted")
      << "delete from CLIENT where CLIENT_ID = (select min(CLIENT_ID) from DEAL)"
      << "Запись объекта \"Контрагент\" нельзя удалить: на неё ссылаются записи объекта \"Сделка\" (поле "
         "\"Контрагент\"). Сначала удалите эти записи или укажите в них другое значение."
      << "FOREIGN KEY";
  QTest::newRow("group with products deleted")
      << "delete from PRODGRP where PRODGRP_ID = (select min(PRODGRP_ID) from PROD)"
      << "Запись объекта \"Группа продуктов\" нельзя удалить: на неё ссылаются записи объекта \"Продукт\" (поле "
         "\"Группа\"). Сначала удалите эти записи или укажите в них другое значение."
      << "FOREIGN KEY";
  // A foreign key is broken here too, but from the referring side. The message must therefore
  // speak of the missing record and not of records that stand in the way.
  QTest::newRow("link to a record that is not there")
      << "update DEAL set CLIENT_ID = 999999 where DEAL_ID = (select min(DEAL_ID) from DEAL)"
      << "Запись объекта \"Сделка\" не сохранена: в поле \"Контрагент\" указана запись, которой нет в базе данных "
         "(возможно, её удалил другой пользователь)."
      << "Foreign key reference target does not exist";
  // The login is written in capitals to show that the unique check ignores case; the row's own
  // key, 999, is not what collides.
  QTest::newRow("login taken, other case")
      << "insert into USR (USR_ID, USR_LOGIN, USR_NAME) values (999, 'TELMAR', 'Двойник')"
      << "Запись объекта \"Пользователь\" не сохранена: значение поля \"Логин\" уже есть у другой записи. Укажите "
         "другое значение."
      << "UQ_USR_LOGIN";
  // Copies an existing rate under a new key and with another value, so only the pair of currency
  // and date collides. The message has to name both fields.
  QTest::newRow("second rate of a currency on one date")
      << "insert into CURRATE (CURRATE_ID, CURR_ID, CURRATE_DATE, CURRATE_VALUE) select 999999, CURR_ID, "
         "CURRATE_DATE, CURRATE_VALUE + 1 from CURRATE where CURRATE_ID = (select min(CURRATE_ID) from CURRATE)"
      << "Запись объекта \"Курс валюты\" не сохранена: такое сочетание значений полей \"Валюта\", \"Дата\" уже есть "
         "у другой записи."
      << "UQ_CURRATE_CURR_DATE";
  QTest::newRow("required field emptied")
      << "update CLIENT set CLIENT_CAPT = null where CLIENT_ID = (select min(CLIENT_ID) from CLIENT)"
      << "Запись объекта \"Контрагент\" не сохранена: не указано значение поля \"Название\"."
      << "CLIENT_CAPT";
  // The limit belongs to the column's domain and not to a named check of the table, so the message
  // can give only the refused value and no condition.
  QTest::newRow("value outside a domain")
      << "update CURR set CURR_BASE = 2 where CURR_ID = (select min(CURR_ID) from CURR)"
      << "Запись объекта \"Валюта\" не сохранена: значение 2 недопустимо для поля \"Базовая\"." << "CURR_BASE";
  // Thirteen characters go to a column of twelve. The expected message gives both lengths but
  // names no field.
  QTest::newRow("text longer than the column")
      << "update CLIENT set CLIENT_INN = '1234567890123' where CLIENT_ID = (select min(CLIENT_ID) from CLIENT)"
      << "Текст длиннее, чем допускает поле базы данных (допустимо символов: 12, передано: 13). Ничего не "
         "сохранено."
      << "string right truncation";
  // Adding 9000 years takes any date after the year 999 past 9999, the last year the engine can
  // hold.
  QTest::newRow("date past the engine's range")
      << "update DEAL set DEAL_DATE = dateadd(year, 9000, DEAL_DATE) where DEAL_ID = (select min(DEAL_ID) from DEAL)"
      << "Дата вне диапазона, который допускает база данных (с 01.01.0001 по 31.12.9999). Ничего не сохранено."
      << "range";
  QTest::newRow("number too large for the column")
      << "update DEALPROD set DEALPROD_SHIP = 1e20 where DEALPROD_ID = (select min(DEALPROD_ID) from DEALPROD)"
      << "Число слишком велико для поля базы данных или получено делением на ноль. Ничего не сохранено."
      << "numeric";
  // The line taken has a null or zero DEALPROD_SHPD. Zero is the border value, as the condition is
  // strictly greater than zero.
  QTest::newRow("zero quantity")
      << "update DEALPROD set DEALPROD_SHIP = 0 where DEALPROD_ID = (select min(DEALPROD_ID) from DEALPROD "
         "where coalesce(DEALPROD_SHPD, 0) = 0)"
      << "Запись объекта \"Продукт сделки\" не сохранена: значение поля \"Количество\" не удовлетворяет условию "
         "\"Количество > 0\"."
      << "CK_DEALPROD_SHIP";
  QTest::newRow("negative quantity")
      << "update DEALPROD set DEALPROD_SHIP = -5 where DEALPROD_ID = (select min(DEALPROD_ID) from DEALPROD "
         "where coalesce(DEALPROD_SHPD, 0) = 0)"
      << "Запись объекта \"Продукт сделки\" не сохранена: значение поля \"Количество\" не удовлетворяет условию "
         "\"Количество > 0\"."
      << "CK_DEALPROD_SHIP";
  QTest::newRow("zero price")
      << "update DEALPROD set DEALPROD_PRICE = 0 where DEALPROD_ID = (select min(DEALPROD_ID) from DEALPROD)"
      << "Запись объекта \"Продукт сделки\" не сохранена: значение поля \"Цена\" не удовлетворяет условию "
         "\"Цена > 0\"."
      << "CK_DEALPROD_PRICE";
  // This condition lets zero through, unlike the price in a deal, so only a negative price breaks
  // it.
  QTest::newRow("negative product price")
      << "update PROD set PROD_PRICE = -1 where PROD_ID = (select min(PROD_ID) from PROD)"
      << "Запись объекта \"Продукт\" не сохранена: значение поля \"Цена\" не удовлетворяет условию \"Цена >= 0\"."
      << "CK_PROD_PRICE";
  // The table does not exist, which is how a program with outdated metadata meets a changed
  // structure.
  QTest::newRow("table dropped on another desk")
      << "update CLIENTGONE set CLIENT_CAPT = 'x'"
      << "Структура объекта в базе данных изменена (возможно, на другом рабочем месте): нет таблицы \"CLIENTGONE\". "
         "Действие не выполнено; войдите в программу заново, чтобы загрузить новую структуру."
      << "Table unknown";
  // No record needs to match: the unknown column is found when the statement is prepared, before
  // any row is read.
  QTest::newRow("column dropped on another desk")
      << "update CLIENT set CLIENT_GONE = 'x' where CLIENT_ID = 0"
      << "Структура объекта в базе данных изменена (возможно, на другом рабочем месте): нет поля \"CLIENT_GONE\". "
         "Действие не выполнено; войдите в программу заново, чтобы загрузить новую структуру."
      << "Column unknown";
  QTest::newRow("zero rate")
      << "update CURRATE set CURRATE_VALUE = 0 where CURRATE_ID = (select min(CURRATE_ID) from CURRATE)"
      << "Запись объекта \"Курс валюты\" не сохранена: значение поля \"Курс\" не удовлетворяет условию \"Курс > 0\"."
      << "CK_CURRATE_VALUE";
}

// When a trigger raises an exception, its text is already written for the user and becomes the
// first line unchanged. The trigger stays in the database afterwards but reacts to this one note
// only.
void TestDBErrors::refusedByTrigger() {
  // A rule of the database speaks for itself.
  FDb->Exec({QStringLiteral("create exception E_NOTE 'Примечание сделки не меняют по выходным.'"),
             QStringLiteral("create trigger DEAL_NOTE_BU for DEAL before update as begin "
                            "if (new.DEAL_NOTE = 'выходной') then exception E_NOTE; end")});
  CheckText(Refusal(QStringLiteral("update DEAL set DEAL_NOTE = 'выходной'")),
            QStringLiteral("Примечание сделки не меняют по выходным."), QStringLiteral("E_NOTE"));
}

void TestDBErrors::refusedChange() {
  QFETCH(QString, sql);
  QFETCH(QString, message);
  QFETCH(QString, engine);
  CheckText(Refusal(sql), message, engine);
}

// A second connection changes a record and keeps its transaction open while the first tries the
// same record. Both run on one thread, so the refusal has to come at once: waiting for the other
// transaction would never end.
void TestDBErrors::recordHeldByAnotherDesk() {
  auto other = FDb->MakeDB();
  other->Connect();
  other->StartTransaction();
  auto hold = other->CreateIBSQLC();
  hold->SetText(QStringLiteral("update CLIENT set CLIENT_PHONE = '1' where CLIENT_ID = (select min(CLIENT_ID) from CLIENT)"));
  hold->ExecQuery();
  const QString text = Refusal(
      QStringLiteral("update CLIENT set CLIENT_PHONE = '2' where CLIENT_ID = (select min(CLIENT_ID) from CLIENT)"));
  // Releases the record before the checks, which may leave the function early.
  other->RollbackTransaction();
  CheckText(text,
            QStringLiteral("Запись изменяет другой пользователь. Действие не выполнено, ничего не сохранено; повторите "
                           "его позже."),
            QStringLiteral("update conflicts with concurrent update"));
}

// Uses a connection of its own, so that the one shared by the other tests survives.
void TestDBErrors::lostConnection() {
  auto desk = FDb->MakeDB();
  desk->Connect();
  auto id = desk->CreateIBSQLS();
  id->SetText(QStringLiteral("select CURRENT_CONNECTION from RDB$DATABASE"));
  id->ExecQuery();
  // The number by which the engine knows this connection; the administrator needs it to pick the
  // right one.
  const int attachment = id->Field(0).AsInteger();
  id->Close();
  // The query is released while its connection still works.
  id.reset();
  // The administrator ends the desk's connection.
  {
    // A separate connection with administrator rights, closed at the end of this block. In
    // Firebird, deleting a row of MON$ATTACHMENTS ends the connection it describes.
    TIBDatabase admin;
    admin.DatabaseName = FDb->Path();
    admin.Params << QStringLiteral("user_name=SYSDBA");
    admin.Open();
    TIBTransaction tr(&admin);
    tr.Params << QStringLiteral("write") << QStringLiteral("read_committed");
    tr.StartTransaction();
    TIBSQL q(&admin, &tr);
    q.SetText(QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = :ID"));
    q.ParamByName(QStringLiteral("ID")) = attachment;
    q.ExecQuery();
    tr.Commit();
  }
  TDB* mine = DB;
  // Refusal works on the global DB, so the broken connection is put there for one call. The shared
  // one is put back before the checks.
  DB = desk.get();
  const QString text = Refusal(QStringLiteral("update CLIENT set CLIENT_PHONE = '3'"));
  DB = mine;
  CheckText(text,
            QStringLiteral("Соединение с базой данных потеряно. Действие не выполнено, изменения не сохранены; "
                           "войдите в программу заново."),
            QStringLiteral("shutdown"));
}

// The kind tells the test what to prepare at the path. An empty file and a file of garbage fail
// differently: the first as a read error, the second as a file that is no database.
void TestDBErrors::databaseCannotBeOpened_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("message");  // %1: the database's path
  QTest::newRow("missing file") << "missing"
                                << "Не удалось открыть файл базы данных \"%1\": файла нет или он недоступен. "
                                   "Проверьте путь к базе данных (DataBaseName в client.ini).";
  QTest::newRow("not a database") << "garbage" << "Файл \"%1\" не является базой данных Firebird.";
  QTest::newRow("empty file") << "empty"
                              << "Ошибка чтения или записи файла базы данных \"%1\": возможно, это не файл базы "
                                 "данных или он повреждён.";
  QTest::newRow("server not running") << "server"
                                      << "Не удалось соединиться с сервером базы данных \"127.0.0.1\". Проверьте, что "
                                         "сервер запущен и доступен, и путь к базе данных (DataBaseName в client.ini).";
}

void TestDBErrors::databaseCannotBeOpened() {
  QFETCH(QString, kind);
  QFETCH(QString, message);
  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("base.fdb"));
  // For the kinds "missing" and "server" no file is made.
  if (kind == QLatin1String("garbage") || kind == QLatin1String("empty")) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    if (kind == QLatin1String("garbage")) f.write(QByteArray(65536, 'x'));
  }
  // The name goes into client.ini and the path into the expected message. They differ only for the
  // server case, where host and port stand before the path.
  QString name = path;
  if (kind == QLatin1String("server")) name = QStringLiteral("127.0.0.1/1:") + path;  // nothing listens on port 1
  QFile ini(dir.filePath(QStringLiteral("client.ini")));
  QVERIFY(ini.open(QIODevice::WriteOnly));
  ini.write(QStringLiteral("[DataBase]\nDataBaseName=%1\n").arg(name).toUtf8());
  // Closed before connecting, so that the text is on disk when the file is read.
  ini.close();
  TDB db;
  db.IniFileName = ini.fileName();
  const QString text = DialogText([&] { db.Connect(); });
  QVERIFY(!db.Connected);
  // Below the failure: the configuration file read and the database it named.
  QStringList lines = text.split(QLatin1Char('\n'));
  QCOMPARE(lines.value(1), QStringLiteral("База данных \"%1\" указана в файле настроек \"%2\".").arg(name, ini.fileName()));
  // The line about the configuration file stands between the message and the engine's text. It is
  // checked and taken out so that CheckText finds the two lines in the places it expects.
  lines.removeAt(1);
  // The engine's wording is left open by the empty fragment; only its prefix is required.
  CheckText(lines.join(QLatin1Char('\n')), message.arg(path), QString());
}

// Without client.ini the default database name is used, and the failure has to say which file was
// missing. The second half checks the text alone, for made-up places that need not exist.
void TestDBErrors::missingClientIniIsNamed() {
  QTemporaryDir dir;
  TDB db;
  db.IniFileName = dir.filePath(QStringLiteral("client.ini"));
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(dir.path());  // the default "base.fdb" is not there either
  const QStringList lines = DialogText([&] { db.Connect(); }).split(QLatin1Char('\n'));
  // Restored before the checks, because a failed QCOMPARE returns at once and would leave later
  // tests in a folder that is being deleted.
  QDir::setCurrent(cwd);
  QCOMPARE(lines.value(1), MissingClientIniText({db.IniFileName}, QStringLiteral("base.fdb")));
  // The program's own search names every place it looked in and the
  // user's own file, where a database can be written.
  const QStringList places = ClientIniPlaces(QStringLiteral("/usr/bin"), QStringLiteral("/home/u/.config/tervalon"),
                                             QStringLiteral("/etc/tervalon"));
  const QString text = MissingClientIniText(places, QStringLiteral("base.fdb"));
  for (const QString& p : places) QVERIFY2(text.contains(QLatin1Char('"') + p + QLatin1Char('"')), qPrintable(text));
  // The file suggested for writing is that of the user running the test, not the user's place in
  // the list above.
  QVERIFY(text.contains(QStringLiteral("\"%1\" (строка DataBaseName=").arg(UserClientIni())));
  QVERIFY(text.contains(QStringLiteral("Запустите программу заново и выберите базу данных")));
}

// A file that exists but cannot be read must be reported as such, and not treated like a missing
// one with default values.
void TestDBErrors::unreadableClientIniIsRefused() {
  // Permissions do not hold back the superuser, so the failure could not be produced.
  if (geteuid() == 0) QSKIP("the superuser reads every file");
  QTemporaryDir dir;
  QFile ini(dir.filePath(QStringLiteral("client.ini")));
  QVERIFY(ini.open(QIODevice::WriteOnly));
  ini.write("[DataBase]\nDataBaseName=x.fdb\n");
  ini.close();
  // Leaves the owner the right to write but not to read.
  QVERIFY(ini.setPermissions(QFileDevice::WriteOwner));
  TDB db;
  db.IniFileName = ini.fileName();
  // The whole text is compared: this failure comes before any database is tried, so no line from
  // the engine follows.
  QCOMPARE(DialogText([&] { db.Connect(); }),
           QStringLiteral("Не удалось прочитать файл настроек \"%1\": нет прав на чтение.").arg(ini.fileName()));
}

// The tests open no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestDBErrors)
#include "tst_dberrors.moc"
