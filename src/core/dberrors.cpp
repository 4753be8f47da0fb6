/*
 * Picks the Russian sentence a user reads from the engine codes that a failed database call
 * carries. IBErrorMessage passes the error to Translate, which tests the codes in a fixed order
 * and gives the error to the first builder that fits. The builders take names and values from the
 * status items, complete them from the system tables, and replace table and column names with the
 * captions held in DB->ObjList. Those for keys, column values and checks also record the table and
 * columns in the error. A failed lookup only makes the sentence less exact, since the engine's own
 * names serve as a fallback.
 */
#include "dberrors.h"

#include <QHash>
#include <QRegularExpression>
#include <initializer_list>

#include "fbapi.h"
#include "format.h"
#include "ibsql.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"

// One matching code is enough. Translate asks this after isc_obj_in_use, so an error that carries
// both that code and a lock code is reported as a busy table, not as a record held by another
// user.
bool EIBError::IsRecordConflict() const {
  for (qint64 c : {isc_lock_conflict, isc_update_conflict, isc_deadlock, isc_concurrent_transaction,
                   isc_lock_timeout})
    if (HasCode(c)) return true;
  return false;
}

// Shutdown codes and a bad database handle count as a lost connection too. ConnectionText then
// tells a failed first connection, a shutdown and a break in mid-session apart.
bool EIBError::IsConnectionLost() const {
  for (qint64 c : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_conn_lost, isc_lost_db_connection,
                   isc_shutdown, isc_shutinprog, isc_att_shutdown, isc_bad_db_handle})
    if (HasCode(c)) return true;
  return false;
}

bool EIBError::IsCancelled() const { return HasCode(isc_cancelled); }

bool EIBError::IsStringTruncation() const { return HasCode(isc_string_truncation); }

namespace {

// The system tables are read while a failure is being turned into text; a
// failure of that reading must not be turned into text again.
thread_local bool Translating = false;

// Sets the flag for the life of a scope, so it is cleared on an exception as well. The destructor
// writes false instead of the earlier value, so guards must not nest; ReadConstraint keeps to this
// by asking CanRead, which refuses while the flag is set, before it makes one.
struct TTranslating {
  TTranslating() { Translating = true; }
  ~TTranslating() { Translating = false; }
};

// Finds the model's object by an exact, case-sensitive match of the table name. Null means no
// log-in or model yet, an empty name, or a table the model does not describe; the callers must
// allow for it.
TObj* ObjOfTable(const QString& ATable) {
  if (!DB || !DB->ObjList || ATable.isEmpty()) return nullptr;
  for (TObj* o : *DB->ObjList)
    if (o->Table() == ATable) return o;
  return nullptr;
}

// Takes a null object so that the result of ObjOfTable can be passed straight in.
TFld* FldOf(const TObj* AObj, const QString& AField) {
  if (!AObj) return nullptr;
  for (TFld* f : AObj->FldList)
    if (f->Field() == AField) return f;
  return nullptr;
}

// Falls back on the raw table name, so a table outside the model is still named in the message.
QString ObjName(const QString& ATable) {
  const TObj* o = ObjOfTable(ATable);
  return o ? o->Capt() : ATable;
}

QString FldName(const QString& ATable, const QString& AField) {
  const TFld* f = FldOf(ObjOfTable(ATable), AField);
  return f ? f->Capt() : AField;
}

QString Quoted(const QStringList& ANames) {
  QStringList q;
  for (const QString& n : ANames) q << QLatin1Char('"') + n + QLatin1Char('"');
  return q.join(QStringLiteral(", "));
}

// A constraint (or the index of one) as the system tables describe it.
struct TConstraint {
  // All members stay empty when the lookup finds nothing or cannot run; the callers test for that
  // and use the engine's arguments instead.
  QString Table;
  QStringList Fields;
  QString RefTable;  // for a foreign key: the table it refers to
  QString Check;     // for a check: its condition as written
};

// A lookup only joins a reading transaction that is already running and never starts one. The
// pointers are tested from left to right, each before it is used.
bool CanRead() {
  return !Translating && DB && DB->IBDB() && DB->IBDB()->Connected() && DB->IBTRS() &&
         DB->IBTRS()->InTransaction();
}

// One query serves keys, foreign keys and checks; the members that do not apply to the
// constraint's kind stay empty. AName may be the name of a constraint or of the index behind it.
TConstraint ReadConstraint(const QString& AName) {
  TConstraint c;
  if (AName.isEmpty() || !CanRead()) return c;
  TTranslating guard;
  try {
    TIBSQL q(DB->IBDB(), DB->IBTRS());
    q.Add(QStringLiteral("select rc.RDB$RELATION_NAME, s.RDB$FIELD_NAME, ref.RDB$RELATION_NAME, t.RDB$TRIGGER_SOURCE"));
    q.Add(QStringLiteral("from RDB$RELATION_CONSTRAINTS rc"));
    // The joins are outer because no kind of constraint has all the parts: a check has no index
    // segments, and a key has no trigger source. An inner join would lose the row altogether.
    q.Add(QStringLiteral("left join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME"));
    q.Add(QStringLiteral("left join RDB$REF_CONSTRAINTS r on r.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME"));
    // RDB$CONST_NAME_UQ names the primary or unique key a foreign key points at; the table of that
    // key is the one referred to.
    q.Add(QStringLiteral("left join RDB$RELATION_CONSTRAINTS ref on ref.RDB$CONSTRAINT_NAME = r.RDB$CONST_NAME_UQ"));
    q.Add(QStringLiteral("left join RDB$CHECK_CONSTRAINTS cc on cc.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME"));
    q.Add(QStringLiteral("left join RDB$TRIGGERS t on t.RDB$TRIGGER_NAME = cc.RDB$TRIGGER_NAME"));
    // A unique key violation reports a constraint name, while isc_no_dup reports an index name, so
    // both columns are compared.
    q.Add(QStringLiteral("where rc.RDB$CONSTRAINT_NAME = :NAME or rc.RDB$INDEX_NAME = :NAME"));
    // Puts the columns of a composite key in key order, which is the order the message lists them
    // in.
    q.Add(QStringLiteral("order by s.RDB$FIELD_POSITION"));
    q.ParamByName(QStringLiteral("NAME")) = AName;
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
      // The system tables hold names in blank-padded columns; without trimming they would not
      // match the names in the model.
      c.Table = q.Field(0).AsString().trimmed();
      const QString field = q.Field(1).AsString().trimmed();
      // The joins can repeat a row: a check is kept as more than one trigger, and a composite key
      // gives a row for each segment. Hence a column is added once, and below only the first check
      // source is taken.
      if (!field.isEmpty() && !c.Fields.contains(field)) c.Fields << field;
      if (!q.Field(2).IsNull()) c.RefTable = q.Field(2).AsString().trimmed();
      if (!q.Field(3).IsNull() && c.Check.isEmpty()) c.Check = q.Field(3).AsString().trimmed();
    }
    q.Close();
  } catch (...) {
    // Only the names are lost: the message goes on without them.
  }
  return c;
}

// "check (DEALPROD_SHIP > 0)" of table DEALPROD: the condition alone, its
// columns by caption; the columns it names go to AFields.
QString CheckCondition(const QString& ATable, QString ASource, QStringList& AFields) {
  // For the example above, cutting the five letters of "check" leaves "(DEALPROD_SHIP > 0)", and
  // dropping the outer brackets leaves "DEALPROD_SHIP > 0"; the loop then puts the caption in
  // place of the column name.
  ASource = ASource.trimmed();
  if (ASource.startsWith(QStringLiteral("check"), Qt::CaseInsensitive)) ASource = ASource.mid(5).trimmed();
  if (ASource.startsWith(QLatin1Char('(')) && ASource.endsWith(QLatin1Char(')')))
    ASource = ASource.mid(1, ASource.size() - 2).trimmed();
  const TObj* obj = ObjOfTable(ATable);
  // Without a described table there are no captions: the condition keeps its column names and
  // AFields stays as it was.
  if (!obj) return ASource;
  for (const TFld* f : obj->FldList) {
    if (f->Field().isEmpty()) continue;
    // The word boundaries keep a short name from matching inside a longer one: DEALPROD is not
    // found in DEALPROD_SHIP, because the underscore counts as a word character. The name is
    // escaped so that it is matched literally.
    const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(f->Field())),
                                  QRegularExpression::CaseInsensitiveOption);
    if (!ASource.contains(word)) continue;
    // The column must be noted by its database name, as CheckText looks up the caption from it and
    // stores it in the error. The order is that of the model's field list, not of the condition.
    if (!AFields.contains(f->Field())) AFields << f->Field();
    ASource.replace(word, f->Capt());
  }
  return ASource;
}

// The engine uses isc_foreign_key for two opposite cases: a saved row that refers to a missing
// record, and a deleted record that others still refer to. The presence of
// isc_foreign_key_target_doesnt_exist marks the first. The arguments are the constraint's name and
// then its table.
QString ForeignKeyText(EIBError& E) {
  const QStringList args = E.ArgsOf(isc_foreign_key);
  // QStringList::value gives an empty string for an absent argument, so a shorter status leads to
  // a vaguer sentence and not to a failure. The other builders rely on this too.
  const TConstraint c = ReadConstraint(args.value(0));
  const QString child = c.Table.isEmpty() ? args.value(1) : c.Table;
  // Only the first column of a composite foreign key is named.
  const QString field = c.Fields.value(0);
  if (E.HasCode(isc_foreign_key_target_doesnt_exist)) {
    E.Table = child;
    if (!field.isEmpty()) E.Fields = QStringList{field};
    if (field.isEmpty())
      return Format(QStringLiteral("Запись объекта \"%s\" не сохранена: она ссылается на запись, которой нет в базе "
                                   "данных (возможно, её удалил другой пользователь)."),
                    {ObjName(child)});
    return Format(QStringLiteral("Запись объекта \"%s\" не сохранена: в поле \"%s\" указана запись, которой нет в "
                                 "базе данных (возможно, её удалил другой пользователь)."),
                  {ObjName(child), FldName(child, field)});
  }
  // From here a record is being deleted. The rows in the way belong to the referring table, so the
  // error's Table and Fields are not set.
  const QString refers = field.isEmpty()
                             ? Format(QStringLiteral("записи объекта \"%s\""), {ObjName(child)})
                             : Format(QStringLiteral("записи объекта \"%s\" (поле \"%s\")"),
                                      {ObjName(child), FldName(child, field)});
  if (c.RefTable.isEmpty())
    return Format(QStringLiteral("Запись нельзя удалить: на неё ссылаются %s. Сначала удалите эти записи или "
                                 "укажите в них другое значение."),
                  {refers});
  return Format(QStringLiteral("Запись объекта \"%s\" нельзя удалить: на неё ссылаются %s. Сначала удалите эти "
                               "записи или укажите в них другое значение."),
                {ObjName(c.RefTable), refers});
}

// The status of isc_unique_key_violation holds the constraint and its table; for isc_no_dup only
// the first argument, the index, is used, so the table can come from the system tables alone.
QString UniqueText(EIBError& E) {
  const bool isConstraint = E.HasCode(isc_unique_key_violation);
  const QStringList args = E.ArgsOf(isConstraint ? isc_unique_key_violation : isc_no_dup);
  const TConstraint c = ReadConstraint(args.value(0));
  const QString table = c.Table.isEmpty() ? (isConstraint ? args.value(1) : QString()) : c.Table;
  E.Table = table;
  E.Fields = c.Fields;
  QStringList names;
  for (const QString& f : c.Fields) names << FldName(table, f);
  // With no table known the sentence opens with the bare word for a record instead of an empty
  // pair of quotes.
  const QString obj = table.isEmpty() ? QStringLiteral("Запись") : Format(QStringLiteral("Запись объекта \"%s\""), {ObjName(table)});
  if (names.size() == 1)
    return Format(QStringLiteral("%s не сохранена: значение поля %s уже есть у другой записи. Укажите другое "
                                 "значение."),
                  {obj, Quoted(names)});
  if (names.size() > 1)
    return Format(QStringLiteral("%s не сохранена: такое сочетание значений полей %s уже есть у другой записи."),
                  {obj, Quoted(names)});
  return Format(QStringLiteral("%s не сохранена: такое значение уже есть у другой записи."), {obj});
}

QString NotValidText(EIBError& E) {
  const QStringList args = E.ArgsOf(isc_not_valid);
  // The engine names the column as "DEALPROD"."DEALPROD_SHIP", which gives table DEALPROD and
  // field DEALPROD_SHIP. An argument of another shape is taken whole as the field, with no table.
  static const QRegularExpression column(QStringLiteral("^\"([^\"]+)\"\\.\"([^\"]+)\"$"));
  const auto m = column.match(args.value(0));
  const QString table = m.hasMatch() ? m.captured(1) : QString();
  const QString field = m.hasMatch() ? m.captured(2) : args.value(0);
  const QString value = args.value(1);
  E.Table = table;
  E.Fields = QStringList{field};
  // This is how the engine spells a null value in the message, so it means a required field left
  // empty; anything else is a value the column refuses.
  if (value == QLatin1String("*** null ***"))
    return Format(QStringLiteral("Запись объекта \"%s\" не сохранена: не указано значение поля \"%s\"."),
                  {ObjName(table), FldName(table, field)});
  return Format(QStringLiteral("Запись объекта \"%s\" не сохранена: значение %s недопустимо для поля \"%s\"."),
                {ObjName(table), value, FldName(table, field)});
}

// Prefers the condition itself, in captions, to the constraint's name, which is shown only when
// the source could not be read. The fields collected by CheckCondition let the form of the
// sentence depend on whether one column is involved.
QString CheckText(EIBError& E) {
  const QStringList args = E.ArgsOf(isc_check_constraint);
  const TConstraint c = ReadConstraint(args.value(0));
  const QString table = c.Table.isEmpty() ? args.value(1) : c.Table;
  QStringList fields;
  const QString condition = c.Check.isEmpty() ? QString() : CheckCondition(table, c.Check, fields);
  E.Table = table;
  E.Fields = fields;
  if (condition.isEmpty())
    return Format(QStringLiteral("Запись объекта \"%s\" не сохранена: значения полей не удовлетворяют условию "
                                 "\"%s\"."),
                  {ObjName(table), args.value(0)});
  QStringList names;
  for (const QString& f : fields) names << FldName(table, f);
  if (names.size() == 1)
    return Format(QStringLiteral("Запись объекта \"%s\" не сохранена: значение поля %s не удовлетворяет условию "
                                 "\"%s\"."),
                  {ObjName(table), Quoted(names), condition});
  return Format(QStringLiteral("Запись объекта \"%s\" не сохранена: значения полей не удовлетворяют условию \"%s\"."),
                {ObjName(table), condition});
}

QString TruncationText(const EIBError& E) {
  // The two lengths come in a status item of their own, the permitted one first; without it the
  // sentence goes out with no figures.
  const QStringList limits = E.ArgsOf(isc_trunc_limits);
  if (limits.size() >= 2)
    return Format(QStringLiteral("Текст длиннее, чем допускает поле базы данных (допустимо символов: %s, передано: "
                                 "%s). Ничего не сохранено."),
                  {limits.at(0), limits.at(1)});
  return QStringLiteral("Текст длиннее, чем допускает поле базы данных. Ничего не сохранено.");
}

QString ConnectionText(const EIBError& E) {
  // A network error together with a failed connect or name lookup means the server was never
  // reached, so the advice is about client.ini. A network error alone falls through to the text
  // for a broken connection.
  if (E.HasCode(isc_network_error) && (E.HasCode(isc_net_connect_err) || E.HasCode(isc_net_lookup_err)))
    return Format(QStringLiteral("Не удалось соединиться с сервером базы данных \"%s\". Проверьте, что сервер "
                                 "запущен и доступен, и путь к базе данных (DataBaseName в client.ini)."),
                  {E.ArgsOf(isc_network_error).value(0)});
  if (E.HasCode(isc_shutdown) || E.HasCode(isc_shutinprog))
    return QStringLiteral("База данных закрыта администратором. Действие не выполнено, изменения не сохранены; "
                          "войдите в программу позже.");
  return QStringLiteral("Соединение с базой данных потеряно. Действие не выполнено, изменения не сохранены; "
                        "войдите в программу заново.");
}

// An empty result means that none of the codes concerns the database file, and Translate goes on
// with its later tests.
QString DatabaseFileText(const EIBError& E) {
  if (E.HasCode(isc_io_error)) {
    // The arguments are the failed operation and then the file name; operations other than "lock"
    // and "open" get the general read or write text.
    const QStringList args = E.ArgsOf(isc_io_error);
    // The engine locks the file itself: another process (or the embedded
    // engine of another account, with its own lock folder) has it open.
    if (args.value(0) == QLatin1String("lock"))
      return Format(QStringLiteral("Файл базы данных \"%s\" уже открыт другой программой (встроенным сервером "
                                   "Firebird другого процесса или пользователя). Закройте ту программу и повторите "
                                   "вход; чтобы работать с базой данных с нескольких рабочих мест или под "
                                   "несколькими учётными записями, откройте её через сервер Firebird "
                                   "(DataBaseName = сервер:/путь в client.ini)."),
                    {args.value(1)});
    if (args.value(0) == QLatin1String("open"))
      return Format(QStringLiteral("Не удалось открыть файл базы данных \"%s\": файла нет или он недоступен. "
                                   "Проверьте путь к базе данных (DataBaseName в client.ini)."),
                    {args.value(1)});
    return Format(QStringLiteral("Ошибка чтения или записи файла базы данных \"%s\": возможно, это не файл базы "
                                 "данных или он повреждён."),
                  {args.value(1)});
  }
  if (E.HasCode(isc_bad_db_format))
    return Format(QStringLiteral("Файл \"%s\" не является базой данных Firebird."), {E.ArgsOf(isc_bad_db_format).value(0)});
  if (E.HasCode(isc_wrong_ods))
    return Format(QStringLiteral("Файл базы данных \"%s\" создан несовместимой версией Firebird."),
                  {E.ArgsOf(isc_wrong_ods).value(0)});
  // The embedded engine could not reach its lock folder (or another file of
  // the system it needs).
  if (E.HasCode(isc_sys_request))
    return Format(QStringLiteral("Встроенный сервер Firebird не получил доступа к своей папке блокировок \"%s\". "
                                 "Проверьте, что эта папка существует и доступна вам на запись (её задаёт "
                                 "переменная окружения FIREBIRD_LOCK), или откройте базу данных через сервер "
                                 "Firebird (DataBaseName = сервер:/путь в client.ini)."),
                  {qEnvironmentVariable("FIREBIRD_LOCK")});
  // Here the kind of object is the database itself, so it is the file's permissions that are
  // lacking. Translate calls this before NoPrivText, which would otherwise take the error for a
  // missing right of a role.
  if (E.HasCode(isc_no_priv) && E.ArgsOf(isc_no_priv).value(1) == QLatin1String("database"))
    return Format(QStringLiteral("Нет прав на чтение и запись файла базы данных \"%s\"."),
                  {E.ArgsOf(isc_no_priv).value(2)});
  return QString();
}

// A statement the engine refused for want of a right of the person's role:
// the status names the operation, the kind of object and its name.
QString NoPrivText(const EIBError& E) {
  const QStringList args = E.ArgsOf(isc_no_priv);
  // The values are in the genitive to fit the sentence "Нет права %s". An operation missing from
  // this table gets the general text.
  static const QHash<QString, QString> rights{
      {QStringLiteral("SELECT"), QStringLiteral("чтения")},    {QStringLiteral("INSERT"), QStringLiteral("добавления")},
      {QStringLiteral("UPDATE"), QStringLiteral("изменения")}, {QStringLiteral("DELETE"), QStringLiteral("удаления")},
      {QStringLiteral("USAGE"), QStringLiteral("использования")}, {QStringLiteral("EXECUTE"), QStringLiteral("выполнения")}};
  const QString right = rights.value(args.value(0).toUpper());
  const QString name = args.value(2);
  if (right.isEmpty() || name.isEmpty())
    return QStringLiteral("Недостаточно прав в базе данных для этого действия. Права даёт администратор в окне "
                          "\"Пользователи и права\".");
  const QString kind = args.value(1).toUpper();
  // Only tables and views can have an object in the model; other kinds keep their database name.
  const QString what = kind == QLatin1String("TABLE") || kind == QLatin1String("VIEW") ? ObjName(name) : name;
  return Format(QStringLiteral("Нет права %s на объект \"%s\"."), {right, what});
}

// An exception the database's own triggers raise: its text is written for
// the user. The status holds its name, then its text.
QString UserExceptionText(const EIBError& E) {
  // Collects the run of isc_random items that follows isc_except: part 0 is the exception's name,
  // part 1 its text. The first item with another code ends the run, so later details stay out of
  // the message. Without a text the name is shown.
  QStringList parts;
  bool after = false;
  for (const TIBStatusItem& i : E.Status) {
    if (i.Code == isc_except)
      after = true;
    else if (after && i.Code == isc_random)
      parts << i.Args.value(0);
    else if (after)
      break;
  }
  if (!parts.value(1).trimmed().isEmpty()) return parts.value(1).trimmed();
  return Format(QStringLiteral("Действие отклонено правилом базы данных \"%s\"."), {parts.value(0)});
}

// A table or column the model names is not in the database: the structure
// was changed (from another desk) after this log-in read it.
QString StructureText(const EIBError& E, qint64 ACode) {
  QString name;
  bool after = false;
  // Only the item directly after ACode can hold the missing name. If it is not isc_random, the
  // name stays empty and a general phrase is used.
  for (const TIBStatusItem& i : E.Status) {
    if (i.Code == ACode) {
      after = true;
    } else if (after) {
      if (i.Code == isc_random) name = i.Args.value(0);
      break;
    }
  }
  name = name.trimmed();
  const QString what = name.isEmpty() ? QStringLiteral("таблицы или поля, которые знает программа")
                                      : Format(QStringLiteral("\"%s\""), {name});
  return Format(QStringLiteral("Структура объекта в базе данных изменена (возможно, на другом рабочем месте): нет %s. "
                               "Действие не выполнено; войдите в программу заново, чтобы загрузить новую "
                               "структуру."),
                {name.isEmpty() ? what : (ACode == isc_dsql_relation_err ? QStringLiteral("таблицы ")
                                                                          : QStringLiteral("поля ")) + what});
}

// The other attachments of the database, system ones aside; -1 when the
// monitoring tables cannot be read.
int OtherAttachments() {
  if (!DB) return -1;
  try {
    auto q = DB->CreateIBSQLS();
    // The session's own attachment is left out, so 0 means that nobody else is connected. The
    // coalesce treats an unset system flag as an ordinary attachment.
    q->SetText(QStringLiteral("select count(*) from MON$ATTACHMENTS\n"
                              "where MON$ATTACHMENT_ID <> current_connection and coalesce(MON$SYSTEM_FLAG, 0) = 0"));
    q->ExecQuery();
    const int n = q->Field(0).AsInteger();
    q->Close();
    return n;
  } catch (...) {
    return -1;
  }
}

// A table or other object the structure change needs is used by a
// statement: of this session when no other attachment exists.
QString InUseText(const EIBError& E) {
  // The engine names it as TABLE "NAME".
  QString name;
  const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
  // The first quoted name wins: the arguments TABLE "DEALPROD" give DEALPROD. If no item has one,
  // the engine's full text is searched in the same way.
  for (const TIBStatusItem& i : E.Status)
    if (name.isEmpty() && (i.Code == isc_obj_in_use || i.Code == isc_random))
      if (const QRegularExpressionMatch m = quoted.match(i.Args.join(QLatin1Char(' '))); m.hasMatch())
        name = m.captured(1);
  if (name.isEmpty())
    if (const QRegularExpressionMatch m = quoted.match(E.EngineText); m.hasMatch()) name = m.captured(1);
  QString what = QStringLiteral("Объект базы данных");
  if (!name.isEmpty()) {
    TObj* o = nullptr;
    if (DB && DB->ObjList)
      for (TObj* x : *DB->ObjList)
        if (x->Table() == name) o = x;
    what = o ? Format(QStringLiteral("Таблица объекта \"%s\" (%s)"), {o->Capt(), name})
             : Format(QStringLiteral("Объект базы данных \"%s\""), {name});
  }
  // Three outcomes follow: 0 blames this session's own windows, a positive number is shown to the
  // user, and -1 leaves the count out of the sentence.
  const int others = OtherAttachments();
  if (others == 0)
    return Format(QStringLiteral("%s занята запросом этого же сеанса программы, других подключений к базе нет. "
                                 "Структура не изменена; закройте окна с её данными и повторите, а если не поможет — "
                                 "войдите в программу заново."),
                  {what});
  return Format(QStringLiteral("%s сейчас используется%s. Структура не изменена; повторите, когда с ней закончат "
                               "работать."),
                {what, others > 0 ? Format(QStringLiteral(" (других подключений к базе: %d)"), {others}) : QString()});
}

// The order is part of the logic, because one error can carry several codes and the first match
// decides. An exception raised by the database's own rules comes first, since its text says more
// than any sentence built here.
QString Translate(EIBError& E) {
  if (E.HasCode(isc_except)) return UserExceptionText(E);
  if (E.IsCancelled()) return QStringLiteral("Запрос отменён.");
  if (E.HasCode(isc_foreign_key)) return ForeignKeyText(E);
  if (E.HasCode(isc_unique_key_violation) || E.HasCode(isc_no_dup)) return UniqueText(E);
  if (E.HasCode(isc_not_valid)) return NotValidText(E);
  if (E.HasCode(isc_check_constraint)) return CheckText(E);
  // Must stay ahead of isc_arith_except: the engine reports a text that is too long with both
  // codes, and the later test would call it a number that is too large.
  if (E.HasCode(isc_string_truncation)) return TruncationText(E);
  if (E.HasCode(isc_date_range_exceeded) || E.HasCode(isc_datetime_range_exceeded))
    return QStringLiteral("Дата вне диапазона, который допускает база данных (с 01.01.0001 по 31.12.9999). Ничего не "
                          "сохранено.");
  if (E.HasCode(isc_arith_except))
    return QStringLiteral("Число слишком велико для поля базы данных или получено делением на ноль. Ничего не "
                          "сохранено.");
  if (E.HasCode(isc_dsql_relation_err)) return StructureText(E, isc_dsql_relation_err);
  if (E.HasCode(isc_dsql_field_err)) return StructureText(E, isc_dsql_field_err);
  if (E.HasCode(isc_obj_in_use)) return InUseText(E);
  if (E.IsRecordConflict())
    return QStringLiteral("Запись изменяет другой пользователь. Действие не выполнено, ничего не сохранено; "
                          "повторите его позже.");
  if (E.IsConnectionLost()) return ConnectionText(E);
  const QString file = DatabaseFileText(E);
  if (!file.isEmpty()) return file;
  if (E.HasCode(isc_login)) {
    // A person logging in with their own account: the log-in's own answer.
    if (DB && DB->EngineLogin()) return QStringLiteral("Неверный логин или пароль.");
    return QStringLiteral("Сервер базы данных не принял имя пользователя или пароль подключения (user_name и "
                          "password в client.ini).");
  }
  if (E.HasCode(isc_unavailable)) return QStringLiteral("База данных недоступна.");
  if (E.HasCode(isc_no_priv)) return NoPrivText(E);
  return QStringLiteral("Ошибка базы данных: действие не выполнено.");
}

}  // namespace

// The text is built while another failure is being handled, so anything thrown here is swallowed
// and the general sentence returned. The error's Table and Fields may already be set by then.
QString IBErrorMessage(EIBError& AError) {
  try {
    return Translate(AError);
  } catch (...) {
    return QStringLiteral("Ошибка базы данных: действие не выполнено.");
  }
}

QString IBEngineDetail(const QString& AEngineText) { return QStringLiteral("Сообщение Firebird: ") + AEngineText; }
