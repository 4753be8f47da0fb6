/*
 * Builds the deletion questions from the model's names and from counts read in the database at
 * that moment. Both questions get their numbers through Count and have them written out by
 * CountText.
 */
#include "confdelete.h"

#include <QLocale>

#include "format.h"
#include "ibsql.h"
#include "sqlident.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"

namespace {

// A null parameter means the statement has no :ID to bind. An empty result or a null value counts
// as 0.
qint64 Count(const QString& ASQL, const Variant& AParam = Variant()) {
  auto q = DB->CreateIBSQLS();
  q->SetText(ASQL);
  if (!AParam.IsNull()) q->ParamByName(QStringLiteral("ID")) = AParam;
  q->ExecQuery();
  const qint64 n = q->Eof() || q->Field(0).IsNull() ? 0 : q->Field(0).AsInteger();
  q->Close();
  return n;
}

}  // namespace

QString CountText(qint64 ACount) {
  QString s = QLocale(QLocale::Russian, QLocale::Russia).toString(ACount);
  // The locale may group digits with a no-break or narrow no-break space; both become plain
  // spaces.
  s.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
  return s;
}

QString FldDeleteQuestion(const TFld* AFld) {
  const TObj* o = AFld->Obj();
  // A virtual field, or one without an object, has no stored column to count, so the question
  // leaves the number out.
  if (AFld->Virt() || !o)
    return Format(QStringLiteral("Удалить поле \"%s\"? Это нельзя отменить."), {AFld->Capt()});
  // Table and column names cannot be bound as parameters. They become part of the statement's
  // text, so they are checked first.
  CheckSqlIdentifier(o->Table(), QStringLiteral("FldDeleteQuestion"));
  CheckSqlIdentifier(AFld->Field(), QStringLiteral("FldDeleteQuestion"));
  // Counts filled values, not rows: 10 records with 3 nulls give 7.
  const qint64 n =
      Count(Format(QStringLiteral("select count(*) from %s where %s is not null"), {o->Table(), AFld->Field()}));
  return Format(QStringLiteral("Удалить поле \"%s\" вместе с его значениями в %s записях? Это нельзя отменить."),
                {AFld->Capt(), CountText(n)});
}

QString ObjDeleteQuestion(const TObj* AObj) {
  CheckSqlIdentifier(AObj->Table(), QStringLiteral("ObjDeleteQuestion"));
  const qint64 rows = Count(Format(QStringLiteral("select count(*) from %s"), {AObj->Table()}));
  const qint64 views = Count(QStringLiteral("select count(*) from TBL where OBJ_ID = :ID"), AObj->Id());
  const qint64 cards = Count(QStringLiteral("select count(*) from CARD where OBJ_ID = :ID"), AObj->Id());
  const QString tree = AObj->HasTree() ? QStringLiteral(", деревом групп") : QString();
  return Format(QStringLiteral("Удалить объект \"%s\" вместе с его таблицей %s и всеми её записями (%s)%s, "
                               "таблицами просмотра (%s) и карточками (%s)? Это нельзя отменить."),
                {AObj->Capt(), AObj->Table(), CountText(rows), tree, CountText(views), CountText(cards)});
}
