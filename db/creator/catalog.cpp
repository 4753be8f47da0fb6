/*
 * Reads the Firebird system tables into plain structs and turns those structs back into DDL text.
 * ReadCatalog sends its queries one after another through a single TIBSQL, and early results feed
 * later ones: index segments give constraints, foreign keys and indexes their columns, and the
 * list of check triggers thins out the trigger list. Each Statement method spells the SQL that
 * makes its object, while the Signature methods leave the object's name out, so objects can be
 * matched by content.
 */
#include "catalog.h"

#include <QRegularExpression>
#include <array>

#include "errors.h"
#include "ibsql.h"

// Turns every run of blanks, line breaks included, into one space and cuts the ends: "a  =\n 1 "
// becomes "a = 1". Letter case is kept, so texts that differ only in case stay different.
QString NormalizedSql(const QString& AText) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  return QString(AText).replace(blanks, QStringLiteral(" ")).trimmed();
}

namespace {

// Doubles each apostrophe before adding the outer ones, so it's becomes 'it''s'.
QString Quoted(const QString& AText) {
  QString t = AText;
  return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The type of a column or domain as SQL writes it, from RDB$FIELDS.
QString TypeText(int AType, int ASubType, int ALength, int AScale, int APrecision, int ACharLength,
                 const QString& ACharSet, const QString& ACollation, int ASegment) {
  // Firebird names a character set's default collation after the set itself, so a collation equal
  // to the set adds nothing and is left out. UTF8 with UTF8 gives only CHARACTER SET UTF8; UTF8
  // with UNICODE_CI also gets COLLATE UNICODE_CI.
  auto withCharSet = [&](QString AText) {
    if (!ACharSet.isEmpty()) AText += QStringLiteral(" CHARACTER SET ") + ACharSet;
    if (!ACollation.isEmpty() && ACollation != ACharSet) AText += QStringLiteral(" COLLATE ") + ACollation;
    return AText;
  };
  // The engine keeps NUMERIC and DECIMAL as scaled integers, so this test must come before the
  // switch, which would call them SMALLINT, INTEGER or BIGINT. Type 16 with sub type 1, precision
  // 18 and scale -2 comes out as NUMERIC(18,2).
  if ((AType == 7 || AType == 8 || AType == 16) && (AScale < 0 || ASubType == 1 || ASubType == 2)) {
    // Without a stored precision, the number of whole digits the integer type can hold is used: 4,
    // 9 or 18.
    const int p = APrecision > 0 ? APrecision : (AType == 7 ? 4 : AType == 8 ? 9 : 18);
    return QStringLiteral("%1(%2,%3)").arg(ASubType == 2 ? QStringLiteral("DECIMAL") : QStringLiteral("NUMERIC")).arg(p).arg(-AScale);
  }
  switch (AType) {
    case 7: return QStringLiteral("SMALLINT");
    case 8: return QStringLiteral("INTEGER");
    case 16: return QStringLiteral("BIGINT");
    case 10: return QStringLiteral("FLOAT");
    case 27: return QStringLiteral("DOUBLE PRECISION");
    case 12: return QStringLiteral("DATE");
    case 13: return QStringLiteral("TIME");
    case 35: return QStringLiteral("TIMESTAMP");
    case 23: return QStringLiteral("BOOLEAN");
    // The length in characters goes first, because the field length counts bytes: VARCHAR(100) in
    // UTF8 takes 400 bytes. The byte length is used only when no character length is stored.
    case 14: return withCharSet(QStringLiteral("CHAR(%1)").arg(ACharLength > 0 ? ACharLength : ALength));
    case 37: return withCharSet(QStringLiteral("VARCHAR(%1)").arg(ACharLength > 0 ? ACharLength : ALength));
    // Only a text blob, sub type 1, can carry a character set and collation; the other sub types
    // get just the number and the segment size.
    case 261: {
      QString t = QStringLiteral("BLOB SUB_TYPE %1").arg(ASubType);
      if (ASegment > 0) t += QStringLiteral(" SEGMENT SIZE %1").arg(ASegment);
      return ASubType == 1 ? withCharSet(t) : t;
    }
  }
  // A type outside the list stops the read instead of yielding a wrong declaration. This call has
  // to throw, since no return follows it.
  RaiseErrFmt(QStringLiteral("Неизвестный тип поля %d в каталоге базы данных."), {AType});
}

// AFirst is the field number where the nine columns of TypeColumns begin, and the offsets here
// follow their order. Adding or moving a column there means changing these offsets and the field
// numbers that ReadCatalog uses after them.
QString TypeFrom(const TIBSQL& Q, int AFirst) {
  // Nulls become 0, which TypeText takes as "not given" for precision, character length and
  // segment size.
  auto i = [&](int k) { return Q.Field(AFirst + k).IsNull() ? 0 : Q.Field(AFirst + k).AsInteger(); };
  return TypeText(i(0), i(1), i(2), i(3), i(4), i(5), Q.Field(AFirst + 6).AsString().trimmed(),
                  Q.Field(AFirst + 7).AsString().trimmed(), i(8));
}

// The type columns of RDB$FIELDS F with the names of its character set and
// collation (CS, CO joined by the caller).
const char* TypeColumns =
    "F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_LENGTH, F.RDB$FIELD_SCALE, F.RDB$FIELD_PRECISION, "
    "F.RDB$CHARACTER_LENGTH, CS.RDB$CHARACTER_SET_NAME, CO.RDB$COLLATION_NAME, F.RDB$SEGMENT_LENGTH";

// RESTRICT and an empty rule become NO ACTION, so equal behaviour gives equal signatures.
// Statement needs this too: Firebird's ON DELETE and ON UPDATE clauses accept NO ACTION but not
// RESTRICT.
QString RuleText(const QString& ARule) {
  const QString r = ARule.trimmed().toUpper();
  return r == QLatin1String("RESTRICT") || r.isEmpty() ? QStringLiteral("NO ACTION") : r;
}

// Runs one query and calls ARow for its rows. ARow gets no argument: the callbacks read the
// current row from the same Q, which they capture.
template <class F>
void Each(TIBSQL& Q, const QString& AText, F&& ARow) {
  Q.SetText(AText);
  Q.ForEachRow(ARow);
}

}  // namespace

namespace {

// The engine wants COLLATE after the default, NOT NULL and the check.
void SplitCollate(const QString& AType, QString& AHead, QString& ACollate) {
  // "VARCHAR(20) CHARACTER SET UTF8 COLLATE UNICODE_CI" splits into the part up to UTF8 and "
  // COLLATE UNICODE_CI". The leading space stays with the second part, so callers can append it
  // directly. AHead must be a different object from AType, which is read again after AHead is
  // written.
  const qsizetype at = AType.indexOf(QLatin1String(" COLLATE "));
  AHead = at < 0 ? AType : AType.left(at);
  ACollate = at < 0 ? QString() : AType.mid(at);
}

}  // namespace

QString TCatColumn::Definition() const {
  // A computed column takes no default and no NOT NULL. ReadCatalog clears the type of such
  // columns, so for them the result is the "computed by" text alone.
  if (!Computed.isEmpty()) return Type.isEmpty() ? Computed : Type + QLatin1Char(' ') + Computed;
  QString d, collate;
  SplitCollate(Type, d, collate);
  if (!Default.isEmpty()) d += QLatin1Char(' ') + Default;
  if (NotNull) d += QStringLiteral(" NOT NULL");
  return d + collate;
}

// Names are compared exactly, case included. The pointer leads into Cols and holds only until that
// vector changes; null means no such column.
const TCatColumn* TCatTable::Col(const QString& AName) const {
  for (const TCatColumn& c : Cols)
    if (c.Name == AName) return &c;
  return nullptr;
}

QString TCatDomain::Statement() const {
  QString type, collate;
  SplitCollate(Type, type, collate);
  // Default and Check already carry their own keywords, so they are appended as they are, for
  // example: create domain D as NUMERIC(18,2) default 0 NOT NULL check (value >= 0).
  QString s = QStringLiteral("create domain %1 as %2").arg(Name, type);
  if (!Default.isEmpty()) s += QLatin1Char(' ') + Default;
  if (NotNull) s += QStringLiteral(" NOT NULL");
  if (!Check.isEmpty()) s += QLatin1Char(' ') + Check;
  return s + collate;
}

QString TCatConstraint::Signature() const {
  // Column order counts: a key on A,B differs from one on B,A.
  QString s = Kind + QLatin1Char('|') + Table + QLatin1Char('|') + Cols.join(QLatin1Char(','));
  if (Kind == QLatin1String("FOREIGN KEY"))
    s += QLatin1Char('|') + RefTable + QLatin1Char('|') + RefCols.join(QLatin1Char(',')) + QLatin1Char('|') +
         UpdateRule + QLatin1Char('|') + DeleteRule;
  // A check is compared by its text with blanks evened out, so a different line layout alone makes
  // no difference.
  if (Kind == QLatin1String("CHECK")) s += QLatin1Char('|') + NormalizedSql(Check);
  return s;
}

QString TCatConstraint::Statement() const {
  QString s = QStringLiteral("alter table %1 add ").arg(Table);
  // INTEG_ names are given by the engine and may already belong to another constraint in the
  // target database. Leaving the name out lets the engine pick a free one.
  if (!AutoName()) s += QStringLiteral("constraint %1 ").arg(Name);
  // The stored text begins with the word check itself, and a check has no column list.
  if (Kind == QLatin1String("CHECK")) return s + Check;
  s += QStringLiteral("%1 (%2)").arg(Kind.toLower(), Cols.join(QStringLiteral(", ")));
  if (Kind == QLatin1String("FOREIGN KEY"))
    s += QStringLiteral("\nreferences %1(%2)\non delete %3 on update %4")
             .arg(RefTable, RefCols.join(QStringLiteral(", ")), DeleteRule, UpdateRule);
  return s;
}

QString TCatTrigger::Signature() const {
  // The source goes in last because each arg call scans the whole string again: a %1 inside the
  // trigger's text would otherwise be taken for a place to fill.
  return QStringLiteral("%1|%2|%3|%4|%5").arg(Table).arg(Type).arg(Sequence).arg(Inactive).arg(NormalizedSql(Source));
}

QString TCatTrigger::Statement() const {
  QString when;
  // Types 8192 to 8196 are the database triggers, and the offset from 8192 picks the event: 8195
  // is "on transaction commit".
  if (Type >= 8192 && Type < 8192 + 5) {
    static const char* events[] = {"connect", "disconnect", "transaction start", "transaction commit",
                                   "transaction rollback"};
    when = QStringLiteral("on %1").arg(QLatin1String(events[Type - 8192]));
  } else if (Type > 0 && Type < 128) {
    // For table triggers, type plus one is a bit field: bit 0 tells after from before, and three
    // pairs of bits above it name the actions. Type 17 gives 18, binary 10010: before, first pair
    // 1 for insert, second pair 2 for update, so "before insert or update". Type 1 gives 2, a
    // plain "before insert".
    const qint64 v = Type + 1;
    when = (v & 1) ? QStringLiteral("after") : QStringLiteral("before");
    QStringList actions;
    for (int slot = 1; slot <= 3; ++slot) {
      // The pairs start at bits 1, 3 and 5. An unused pair is 0 and adds no action.
      const qint64 a = (v >> (slot * 2 - 1)) & 3;
      if (a == 1) actions << QStringLiteral("insert");
      if (a == 2) actions << QStringLiteral("update");
      if (a == 3) actions << QStringLiteral("delete");
    }
    when += QLatin1Char(' ') + actions.join(QStringLiteral(" or "));
  } else {
    // Other kinds, such as triggers on DDL statements, are refused rather than written with a
    // wrong event.
    RaiseErrFmt(QStringLiteral("Триггер \"%s\" такого вида обновление базы данных добавить не умеет."), {Name});
  }
  QString s = QStringLiteral("create trigger %1").arg(Name);
  // Database triggers belong to no table and so have no "for" part.
  if (!Table.isEmpty()) s += QStringLiteral(" for %1").arg(Table);
  s += QStringLiteral(" %1 %2 position %3\n").arg(Inactive ? QStringLiteral("inactive") : QStringLiteral("active"), when).arg(Sequence);
  return s + Source;
}

QString TCatIndex::Signature() const {
  return QStringLiteral("%1|%2|%3|%4|%5").arg(Table).arg(Unique).arg(Descending).arg(Cols.join(QLatin1Char(','))).arg(NormalizedSql(Expression));
}

QString TCatIndex::Statement() const {
  QString s = QStringLiteral("create %1%2index %3 on %4 ")
                  .arg(Unique ? QStringLiteral("unique ") : QString(), Descending ? QStringLiteral("descending ") : QString(), Name, Table);
  // An index has either an expression or a column list. The expression gets no parentheses here,
  // so its stored text must bring its own.
  return Expression.isEmpty() ? s + QStringLiteral("(%1)").arg(Cols.join(QStringLiteral(", ")))
                              : s + QStringLiteral("computed by %1").arg(Expression);
}

// The pointer leads into Tables and is good only while the catalogue lives and that vector stays
// unchanged; null means no such table or view.
const TCatTable* TCatalog::Table(const QString& AName) const {
  for (const TCatTable& t : Tables)
    if (t.Name == AName) return &t;
  return nullptr;
}

// Neither starts nor ends ATransaction; that is left to the caller. The order of the queries
// matters, as later ones look up maps filled by earlier ones.
TCatalog ReadCatalog(TIBDatabase* ADatabase, TIBTransaction* ATransaction) {
  TCatalog c;
  TIBSQL q(ADatabase, ATransaction);
  const QString typeCols = QString::fromLatin1(TypeColumns);
  // Collation numbers are unique only within a character set, hence the two conditions. Left joins
  // keep the fields that have no character set, such as numbers. The place left open takes the
  // collation number: the domain's own, or the column's if it overrides it.
  const QString csJoin = QStringLiteral(
      "left join RDB$CHARACTER_SETS CS on CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID\n"
      "left join RDB$COLLATIONS CO on CO.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID and CO.RDB$COLLATION_ID = %1\n");

  // Names starting with RDB$ are domains the engine makes itself for columns declared with a bare
  // type. They are left out here, and the column query spells out their types instead. The type
  // columns fill fields 1 to 9, so the default is field 10.
  Each(q,
       QStringLiteral("select trim(F.RDB$FIELD_NAME), %1, F.RDB$DEFAULT_SOURCE, F.RDB$VALIDATION_SOURCE, F.RDB$NULL_FLAG\n"
                      "from RDB$FIELDS F\n%2"
                      "where coalesce(F.RDB$SYSTEM_FLAG, 0) = 0 and F.RDB$FIELD_NAME not starting with 'RDB$'\n"
                      "order by F.RDB$FIELD_NAME")
           .arg(typeCols, csJoin.arg(QStringLiteral("F.RDB$COLLATION_ID"))),
       [&] {
         TCatDomain d;
         d.Name = q.Field(0).AsString();
         d.Type = TypeFrom(q, 1);
         d.Default = q.Field(10).AsString().trimmed();
         d.Check = q.Field(11).AsString().trimmed();
         d.NotNull = !q.Field(12).IsNull() && q.Field(12).AsInteger() == 1;
         c.Domains.push_back(d);
       });

  Each(q,
       QStringLiteral("select trim(R.RDB$RELATION_NAME), R.RDB$VIEW_SOURCE, iif(R.RDB$VIEW_BLR is null, 0, 1)\n"
                      "from RDB$RELATIONS R where coalesce(R.RDB$SYSTEM_FLAG, 0) = 0 order by R.RDB$RELATION_ID"),
       [&] {
         TCatTable t;
         t.Name = q.Field(0).AsString();
         t.ViewSource = q.Field(1).AsString().trimmed();
         t.View = q.Field(2).AsInteger() == 1;
         c.Tables.push_back(t);
       });
  // Holds pointers into c.Tables, so no table may be added to that vector from here on.
  std::map<QString, TCatTable*> byName;
  for (TCatTable& t : c.Tables) byName[t.Name] = &t;
  // The type columns fill fields 3 to 11, which puts the default at 12 and the column's own
  // collation number at 15.
  Each(q,
       QStringLiteral("select trim(RF.RDB$RELATION_NAME), trim(RF.RDB$FIELD_NAME), trim(RF.RDB$FIELD_SOURCE), %1,\n"
                      "  coalesce(RF.RDB$DEFAULT_SOURCE, ''), RF.RDB$NULL_FLAG, F.RDB$COMPUTED_SOURCE, RF.RDB$COLLATION_ID\n"
                      "from RDB$RELATION_FIELDS RF\n"
                      "join RDB$RELATIONS R on R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME\n"
                      "join RDB$FIELDS F on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE\n%2"
                      "where coalesce(R.RDB$SYSTEM_FLAG, 0) = 0\n"
                      "order by R.RDB$RELATION_ID, RF.RDB$FIELD_POSITION")
           .arg(typeCols, csJoin.arg(QStringLiteral("coalesce(RF.RDB$COLLATION_ID, F.RDB$COLLATION_ID)"))),
       [&] {
         auto it = byName.find(q.Field(0).AsString());
         // A lookup with find adds no entry; indexing with [] would insert a null pointer for an
         // unknown table, to be dereferenced below.
         if (it == byName.end()) return;
         TCatColumn col;
         col.Name = q.Field(1).AsString();
         const QString source = q.Field(2).AsString();
         // A column on a named domain shows the domain's name as its type; one on an engine-made
         // domain gets the full type text.
         const bool domain = !source.startsWith(QLatin1String("RDB$"));
         col.Type = domain ? source : TypeFrom(q, 3);
         // A collation number on the column itself overrides the domain's, and field 10 then holds
         // the name of that collation.
         if (domain && !q.Field(15).IsNull()) col.Type += QStringLiteral(" COLLATE ") + q.Field(10).AsString().trimmed();
         col.Default = q.Field(12).AsString().trimmed();
         // Only the column's own flag is read; a NOT NULL declared in its domain is kept with the
         // domain.
         col.NotNull = !q.Field(13).IsNull() && q.Field(13).AsInteger() == 1;
         const QString computed = q.Field(14).AsString().trimmed();
         if (!computed.isEmpty()) {
           col.Computed = QStringLiteral("computed by ") + computed;
           col.Type.clear();
         }
         // The columns of a view take these properties from its query and cannot declare them, so
         // they are cleared.
         if (it->second->View) col.Type.clear(), col.Default.clear(), col.NotNull = false;
         it->second->Cols.push_back(col);
       });

  // Index name to its columns in key order. Constraints, foreign keys and plain indexes all take
  // their columns from here, so it must be filled before them.
  std::map<QString, QStringList> segments;
  Each(q,
       QStringLiteral("select trim(RDB$INDEX_NAME), trim(RDB$FIELD_NAME) from RDB$INDEX_SEGMENTS "
                      "order by RDB$INDEX_NAME, RDB$FIELD_POSITION"),
       [&] { segments[q.Field(0).AsString()] << q.Field(1).AsString(); });
  std::map<QString, QString> constraintIndex;  // constraint → index
  std::map<QString, QString> constraintTable;
  // NOT NULL is also a constraint type in this table but is left out by the filter, since the
  // columns carry it as a flag.
  Each(q,
       QStringLiteral("select trim(RC.RDB$CONSTRAINT_NAME), trim(RC.RDB$RELATION_NAME), trim(RC.RDB$CONSTRAINT_TYPE),\n"
                      "  trim(RC.RDB$INDEX_NAME)\n"
                      "from RDB$RELATION_CONSTRAINTS RC\n"
                      "join RDB$RELATIONS R on R.RDB$RELATION_NAME = RC.RDB$RELATION_NAME\n"
                      "where coalesce(R.RDB$SYSTEM_FLAG, 0) = 0\n"
                      "  and RC.RDB$CONSTRAINT_TYPE in ('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY', 'CHECK')\n"
                      "order by R.RDB$RELATION_ID, RC.RDB$CONSTRAINT_NAME"),
       [&] {
         TCatConstraint k;
         k.Name = q.Field(0).AsString();
         k.Table = q.Field(1).AsString();
         k.Kind = q.Field(2).AsString();
         const QString index = q.Field(3).AsString();
         // A check has no index, and [] then gives an empty column list.
         k.Cols = segments[index];
         constraintIndex[k.Name] = index;
         constraintTable[k.Name] = k.Table;
         c.Constraints.push_back(k);
       });
  // Foreign key name to the name of the key it refers to, its update rule and its delete rule, in
  // that order.
  std::map<QString, std::array<QString, 3>> refs;
  Each(q,
       QStringLiteral("select trim(RDB$CONSTRAINT_NAME), trim(RDB$CONST_NAME_UQ), RDB$UPDATE_RULE, RDB$DELETE_RULE "
                      "from RDB$REF_CONSTRAINTS"),
       [&] { refs[q.Field(0).AsString()] = {q.Field(1).AsString(), q.Field(2).AsString(), q.Field(3).AsString()}; });
  std::map<QString, QString> checks;
  QStringList checkTriggers;
  Each(q,
       QStringLiteral("select trim(CC.RDB$CONSTRAINT_NAME), trim(CC.RDB$TRIGGER_NAME), T.RDB$TRIGGER_SOURCE, T.RDB$TRIGGER_TYPE\n"
                      "from RDB$CHECK_CONSTRAINTS CC\n"
                      "left join RDB$TRIGGERS T on T.RDB$TRIGGER_NAME = CC.RDB$TRIGGER_NAME"),
       [&] {
         checkTriggers << q.Field(1).AsString();
         // The engine carries out one check through two triggers, before insert and before update.
         // Taking only type 1, before insert, gives each check its text once.
         if (!q.Field(3).IsNull() && q.Field(3).AsInteger() == 1) checks[q.Field(0).AsString()] = q.Field(2).AsString().trimmed();
       });
  // Needs a second pass, because a foreign key may refer to a constraint that comes later in the
  // list.
  for (TCatConstraint& k : c.Constraints) {
    if (k.Kind == QLatin1String("FOREIGN KEY")) {
      const auto& r = refs[k.Name];
      // The referred key's name leads to its table, and through its index to its columns.
      k.RefTable = constraintTable[r[0]];
      k.RefCols = segments[constraintIndex[r[0]]];
      k.UpdateRule = RuleText(r[1]);
      k.DeleteRule = RuleText(r[2]);
    } else if (k.Kind == QLatin1String("CHECK")) {
      k.Check = checks[k.Name];
    }
  }

  Each(q,
       QStringLiteral("select trim(T.RDB$TRIGGER_NAME), trim(T.RDB$RELATION_NAME), T.RDB$TRIGGER_TYPE, "
                      "T.RDB$TRIGGER_SEQUENCE, T.RDB$TRIGGER_INACTIVE, T.RDB$TRIGGER_SOURCE\n"
                      "from RDB$TRIGGERS T where coalesce(T.RDB$SYSTEM_FLAG, 0) = 0\n"
                      "order by T.RDB$TRIGGER_NAME"),
       [&] {
         TCatTrigger t;
         t.Name = q.Field(0).AsString();
         // These triggers are already represented by their check constraint, and making that
         // constraint creates them again.
         if (checkTriggers.contains(t.Name)) return;
         t.Table = q.Field(1).AsString();
         // Read as 64 bits, because triggers on DDL statements keep a wide bit mask here.
         t.Type = q.Field(2).AsInt64();
         t.Sequence = q.Field(3).IsNull() ? 0 : q.Field(3).AsInteger();
         t.Inactive = !q.Field(4).IsNull() && q.Field(4).AsInteger() == 1;
         t.Source = q.Field(5).AsString().trimmed();
         c.Triggers.push_back(t);
       });

  // Indexes that serve a constraint are left out: adding the constraint makes them.
  Each(q,
       QStringLiteral("select trim(I.RDB$INDEX_NAME), trim(I.RDB$RELATION_NAME), I.RDB$UNIQUE_FLAG, I.RDB$INDEX_TYPE, "
                      "I.RDB$EXPRESSION_SOURCE\n"
                      "from RDB$INDICES I\n"
                      "join RDB$RELATIONS R on R.RDB$RELATION_NAME = I.RDB$RELATION_NAME\n"
                      "where coalesce(R.RDB$SYSTEM_FLAG, 0) = 0 and coalesce(I.RDB$SYSTEM_FLAG, 0) = 0\n"
                      "  and not exists (select * from RDB$RELATION_CONSTRAINTS RC where RC.RDB$INDEX_NAME = I.RDB$INDEX_NAME)\n"
                      "order by I.RDB$INDEX_NAME"),
       [&] {
         TCatIndex x;
         x.Name = q.Field(0).AsString();
         x.Table = q.Field(1).AsString();
         x.Unique = !q.Field(2).IsNull() && q.Field(2).AsInteger() == 1;
         x.Descending = !q.Field(3).IsNull() && q.Field(3).AsInteger() == 1;
         // Stays empty for an index on an expression.
         x.Cols = segments[x.Name];
         x.Expression = q.Field(4).AsString().trimmed();
         c.Indexes.push_back(x);
       });

  Each(q,
       QStringLiteral("select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                      "order by RDB$GENERATOR_ID"),
       [&] { c.Sequences << q.Field(0).AsString(); });
  Each(q,
       QStringLiteral("select trim(RDB$EXCEPTION_NAME), RDB$MESSAGE from RDB$EXCEPTIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0"),
       [&] { c.Exceptions[q.Field(0).AsString()] = q.Field(1).AsString(); });
  // The kind stands before the name, so a procedure and a function of the same name remain
  // distinct. Bodies are not read, so a change inside a routine does not show here.
  Each(q,
       QStringLiteral("select 'PROCEDURE ' || trim(RDB$PROCEDURE_NAME) from RDB$PROCEDURES where coalesce(RDB$SYSTEM_FLAG, 0) = 0\n"
                      "union all select 'FUNCTION ' || trim(RDB$FUNCTION_NAME) from RDB$FUNCTIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0\n"
                      "union all select 'PACKAGE ' || trim(RDB$PACKAGE_NAME) from RDB$PACKAGES where coalesce(RDB$SYSTEM_FLAG, 0) = 0"),
       [&] { c.Routines << q.Field(0).AsString(); });
  return c;
}

QString ExceptionStatement(const QString& AName, const QString& AMessage) {
  // Both values go in through one arg call, so a %1 inside the message stays as it is.
  return QStringLiteral("create exception %1 %2").arg(AName, Quoted(AMessage));
}
