/*
 * Refuses a new name or caption that can't be used, by raising ECheckFldException on the item it
 * was typed in. A name has to pass the test of its form first and is then looked up in the
 * engine's system tables and, for tables and columns, in the OBJ and FLD rows too. Captions have
 * no test of form: they are only compared with those of other rows, and an empty one passes.
 * Nothing is written here, and a check that passes simply returns.
 */
#include "confnames.h"

#include "ibsql.h"
#include "sqlident.h"
#include "tatritem.h"
#include "tdb.h"
#include "tfld.h"

namespace {

// "PK_" and "FK_" names and the triggers of sum fields are made from a
// table or column name: three bytes are kept free for them.
constexpr int MaxNameLength = 28;

// The form is tested before the reserved words, so the second message appears only for a name that
// is otherwise well formed. A name of 28 characters still passes, as "PK_" makes 31 of it.
void CheckPlain(TAtrItem* AItem, const QString& AName) {
  if (!IsSqlIdentifier(AName) || AName.size() > MaxNameLength)
    throw ECheckFldException::CreateFmtAtrItem(
        QStringLiteral("Имя \"%s\" недопустимо: оно должно состоять из латинских букв, цифр, \"_\" и \"$\", "
                       "начинаться с буквы и быть не длиннее %d знаков."),
        AItem, {AName, MaxNameLength});
  if (IsSqlReservedWord(AName))
    throw ECheckFldException::CreateFmtAtrItem(
        QStringLiteral("Имя \"%s\" недопустимо: это зарезервированное слово сервера базы данных."), AItem, {AName});
}

bool Exists(const QString& ASQL, const QString& A1, const QString& A2 = QString()) {
  auto q = DB->CreateIBSQLC();
  q->SetText(ASQL);
  q->ParamByName(QStringLiteral("A1")) = A1;
  if (q->HasParam(QStringLiteral("A2"))) q->ParamByName(QStringLiteral("A2")) = A2;
  q->ExecQuery();
  const bool found = !q->Eof();
  q->Close();
  return found;
}

}  // namespace

void CheckNewTableName(TAtrItem* AItem, const QString& AName) {
  CheckPlain(AItem, AName);
  if (Exists(QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = :A1\n"
                            "union all select 1 from OBJ where upper(OBJ_TABLE) = :A1"),
             AName))
    throw ECheckFldException::CreateFmtAtrItem(
        QStringLiteral("Таблица \"%s\" в базе данных уже есть: укажите другое имя."), AItem, {AName});
}

void CheckNewFieldName(TAtrItem* AItem, const QString& ATable, const QString& AName) {
  CheckPlain(AItem, AName);
  if (Exists(QStringLiteral("select 1 from RDB$RELATION_FIELDS\n"
                            "where RDB$RELATION_NAME = :A1 and RDB$FIELD_NAME = :A2\n"
                            "union all select 1 from FLD F join OBJ O on O.OBJ_ID = F.OBJ_ID\n"
                            "where upper(O.OBJ_TABLE) = :A1 and upper(F.FLD_FIELD) = :A2"),
             ATable, AName))
    throw ECheckFldException::CreateFmtAtrItem(
        QStringLiteral("Поле \"%s\" в таблице \"%s\" уже есть: укажите другое имя."), AItem, {AName, ATable});
}

void CheckNewSequenceName(TAtrItem* AItem, const QString& AName) {
  CheckPlain(AItem, AName);
  if (Exists(QStringLiteral("select 1 from RDB$GENERATORS where RDB$GENERATOR_NAME = :A1"), AName))
    throw ECheckFldException::CreateFmtAtrItem(
        QStringLiteral("Имя \"%s\" в базе данных уже занято: укажите другое имя."), AItem, {AName});
}

namespace {

// Returns the first column of a row other than ASelfId that has the caption, or a null string when
// there is none. AId counts only in a statement with an OWNER parameter, so CheckObjCaptFree
// passes 0 for it.
QString UsedCapt(const QString& ASQL, const QString& ACapt, int AId, int ASelfId) {
  auto q = DB->CreateIBSQLC();
  q->SetText(ASQL);
  q->ParamByName(QStringLiteral("CAPT")) = ACapt.trimmed();
  if (q->HasParam(QStringLiteral("OWNER"))) q->ParamByName(QStringLiteral("OWNER")) = AId;
  q->ParamByName(QStringLiteral("SELF")) = ASelfId;
  q->ExecQuery();
  const QString found = q->Eof() ? QString() : q->Field(0).AsString();
  q->Close();
  return found;
}

}  // namespace

void CheckObjCaptFree(TAtrItem* AItem, const QString& AColumn, const QString& ACapt, int ASelfId) {
  if (ACapt.trimmed().isEmpty()) return;
  // AColumn goes into the statement as text, so no column but these two may get further.
  if (AColumn != QStringLiteral("OBJ_CAPT") && AColumn != QStringLiteral("OBJ_CAPT2")) return;
  // The comparison stays within one column: an OBJ_CAPT equal to another object's OBJ_CAPT2
  // passes. The other object is reported by its OBJ_CAPT, whichever column clashed.
  const QString other = UsedCapt(QStringLiteral("select first 1 OBJ_CAPT from OBJ\n"
                                                "where upper(trim(%1)) = upper(cast(:CAPT as varchar(100)))\n"
                                                "and OBJ_ID <> :SELF")
                                     .arg(AColumn),
                                 ACapt, 0, ASelfId);
  if (!other.isNull())
    throw ECheckFldException::CreateFmtAtrItem(
        QStringLiteral("Название \"%s\" уже есть у объекта \"%s\": выберите другое, чтобы объекты различались в "
                       "меню и списках."),
        AItem, {ACapt.trimmed(), other});
}

void CheckFldCaptFree(TAtrItem* AItem, int AObjId, const QString& ACapt, int ASelfId) {
  if (ACapt.trimmed().isEmpty()) return;
  // The column name is selected, not the caption: the captions are equal and wouldn't tell the
  // user which field is meant.
  const QString other = UsedCapt(QStringLiteral("select first 1 FLD_FIELD from FLD\n"
                                                "where OBJ_ID = :OWNER and FLD_ID <> :SELF\n"
                                                "and upper(trim(FLD_CAPT)) = upper(cast(:CAPT as varchar(100)))"),
                                 ACapt, AObjId, ASelfId);
  if (!other.isNull())
    throw ECheckFldException::CreateFmtAtrItem(
        QStringLiteral("Поле с названием \"%s\" у этого объекта уже есть (%s): выберите другое название, чтобы поля "
                       "различались при выборе."),
        AItem, {ACapt.trimmed(), other});
}
