/*
 * Runs one SQL statement through the Firebird client: named parameters become positional markers,
 * values are packed into an input message, and fetched messages are unpacked into Variants. The
 * text is parsed lazily, by a parameter lookup or by Prepare, and the result is kept until the
 * text changes. ExecQuery closes the previous cursor, prepares if needed, binds and executes; a
 * SELECT then holds a cursor that Next advances, while other statements with output columns give
 * one row without a cursor. The database must outlive the statement, which stays in its list until
 * destroyed.
 */
#include "ibsql.h"

#include <cstring>
#include <limits>

#include "fbapi.h"

using namespace Firebird;

namespace {

// ASCII only, so any other letter ends a parameter name. A digit may come first, which makes ":0"
// a name.
bool IsNameChar(QChar c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

constexpr unsigned Utf8CharSet = 4;
constexpr unsigned MaxVarchar = 32765;

// Zero or a negative exponent gives 1. 10^18 is the largest power a qint64 holds, so callers keep
// the exponent within that.
qint64 Pow10(int AExp) {
  qint64 r = 1;
  while (AExp-- > 0) r *= 10;
  return r;
}

[[noreturn]] void NumberTooBig(const Variant& AValue) {
  RaiseErrFmt(QStringLiteral("TIBSQL: Число \"%s\" слишком велико для параметра."), {AValue.AsString()});
}

// The value as an integer count of units of 10^AScale (AScale <= 0), a half
// going away from zero.
qint64 ScaledValue(const Variant& AValue, int AScale) {
  const int digits = -AScale;
  if (AValue.VType() == Variant::Type::Int) {
    qint64 r;
    // The digit test comes first, so Pow10 is not reached with an exponent it can't hold. 12 at
    // scale -2 gives 1200.
    if (digits > 18 || __builtin_mul_overflow(AValue.AsInt64(), Pow10(digits), &r)) NumberTooBig(AValue);
    return r;
  }
  const qint64 units = AValue.AsCurrency().Units;
  if (digits <= 4) {
    // Currency counts ten-thousandths: 1.25 is 12500 units, and at scale -1 div is 1000, so (12500
    // + 500) / 1000 = 13, or 1.3. A negative value is negated before the division and gives -13,
    // since integer division cuts toward zero.
    const qint64 div = Pow10(4 - digits);
    const qint64 half = div / 2;
    return units >= 0 ? (units + (div > 1 ? half : 0)) / div : -((-units + (div > 1 ? half : 0)) / div);
  }
  // More than four decimals only appends zeros: 12500 units at scale -6 become 1250000.
  qint64 r;
  if (digits > 18 || __builtin_mul_overflow(units, Pow10(digits - 4), &r)) NumberTooBig(AValue);
  return r;
}

// Copying the bytes avoids reading through a cast pointer, which is undefined when the address is
// misaligned for T.
template <class T>
T Load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void Store(unsigned char* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Up to four decimals stay exact as Currency: raw 1234 at scale -2 is multiplied by 100 into
// 123400 units, or 12.34. Finer scales become a double.
Variant ScaledToVariant(qint64 ARaw, int AScale) {
  if (AScale == 0) return Variant(ARaw);
  if (AScale >= -4) {
    qint64 units;
    // Too large for Currency: a double loses low digits but keeps the magnitude.
    if (__builtin_mul_overflow(ARaw, Pow10(4 + AScale), &units)) return Variant(double(ARaw) / double(Pow10(-AScale)));
    return Variant(Currency::FromUnits(units));
  }
  return Variant(double(ARaw) / double(Pow10(-AScale)));
}

}  // namespace

// "a = :X or b = :x or c = :Y" gives "a = ? or b = ? or c = ?", Names X and Y, Places 0, 0, 1. A
// "?" already in the text is copied as it is; Prepare detects it by the count of markers.
TParsedSQL ParseSQLParams(const QString& ASQL) {
  TParsedSQL r;
  r.Text.reserve(ASQL.size());
  const qsizetype n = ASQL.size();
  qsizetype i = 0;
  // Also moves i, which is how the branches that call it get past their span.
  auto copyUntil = [&](qsizetype end) {
    r.Text += QStringView(ASQL).mid(i, end - i);
    i = end;
  };
  while (i < n) {
    const QChar c = ASQL.at(i);
    if (c == '\'' || c == '"') {
      // A literal or quoted name; a doubled quote stays inside.
      qsizetype j = i + 1;
      while (j < n) {
        if (ASQL.at(j) == c) {
          if (j + 1 < n && ASQL.at(j + 1) == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // In an unclosed literal j has reached n, and the limit keeps the span inside the text.
      copyUntil(std::min(j + 1, n));
    } else if (c == '-' && i + 1 < n && ASQL.at(i + 1) == '-') {
      qsizetype j = ASQL.indexOf('\n', i);
      // The line break is left for the next pass, which copies it as an ordinary character.
      copyUntil(j < 0 ? n : j);
    } else if (c == '/' && i + 1 < n && ASQL.at(i + 1) == '*') {
      qsizetype j = ASQL.indexOf(QLatin1String("*/"), i + 2);
      copyUntil(j < 0 ? n : j + 2);
    } else if (c == ':' && i + 1 < n && IsNameChar(ASQL.at(i + 1))) {
      qsizetype j = i + 1;
      while (j < n && IsNameChar(ASQL.at(j))) ++j;
      const QString name = ASQL.mid(i + 1, j - i - 1);
      // The exact spelling is tried first, then any case. A name is added only when both fail, so
      // no two entries differ by case alone and the loop can match at most one.
      qsizetype k = r.Names.indexOf(name, 0);
      if (k < 0) {
        for (qsizetype m = 0; m < r.Names.size(); ++m)
          if (r.Names.at(m).compare(name, Qt::CaseInsensitive) == 0) k = m;
      }
      if (k < 0) {
        k = r.Names.size();
        r.Names << name;
      }
      r.Places.push_back(int(k));
      r.Text += '?';
      i = j;
    } else {
      r.Text += c;
      ++i;
    }
  }
  return r;
}

// Neither pointer is owned, and the connection may still be closed here: Prepare is what checks
// it.
TIBSQL::TIBSQL(TIBDatabase* ADatabase, TIBTransaction* ATransaction)
    : FDatabase(ADatabase), FTransaction(ATransaction) {
  FDatabase->FStatements.push_back(this);
}

TIBSQL::~TIBSQL() {
  FreeHandle();
  std::erase(FDatabase->FStatements, this);
}

// Runs before a text change and on destruction, so an error from closing is dropped and Unprepare
// still gets its turn.
void TIBSQL::FreeHandle() {
  try {
    Close();
  } catch (...) {
  }
  Unprepare();
}

// Keeps the parsed text and the parameter values, so the statement can be prepared again and run
// with them. Handles already null are skipped, which ReleaseLater relies on.
void TIBSQL::Unprepare() {
  if (FCursor) {
    FCursor->release();
    FCursor = nullptr;
  }
  if (FOutMeta) {
    FOutMeta->release();
    FOutMeta = nullptr;
  }
  if (FStatement) {
    // Freeing a statement of a lost connection may fail: nothing to keep.
    try {
      // A successful free also gives up the interface; release is needed only when it throws.
      FStatement->free(&fbapi::Status());
    } catch (...) {
      FStatement->release();
    }
    FStatement = nullptr;
  }
  FColumns.clear();
  FRow.clear();
  FEof = true;
}

void TIBSQL::Clear() { SetText(QString()); }

// Parameter values set so far are lost, so the text has to be complete before they are assigned.
void TIBSQL::Add(const QString& ALine) {
  FreeHandle();
  FLines << ALine;
  FParsedValid = false;
  FParams.clear();
}

void TIBSQL::SetText(const QString& AText) {
  FreeHandle();
  // Splitting an empty string would give one empty line, and a later Add would then start on the
  // second.
  FLines = AText.isEmpty() ? QStringList() : AText.split('\n');
  FParsedValid = false;
  FParams.clear();
}

// Parses on first use, even from const callers. FParams is resized together with the names, so one
// index serves both; a parameter nobody sets stays null and is bound as NULL.
int TIBSQL::ParamIndex(const QString& AName) const {
  if (!FParsedValid) {
    auto* self = const_cast<TIBSQL*>(this);
    self->FParsed = ParseSQLParams(Text());
    self->FParsedValid = true;
    self->FParams.assign(FParsed.Names.size(), Variant());
  }
  for (qsizetype i = 0; i < FParsed.Names.size(); ++i)
    if (FParsed.Names.at(i).compare(AName, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

// The reference is good until the text changes, which empties FParams.
Variant& TIBSQL::ParamByName(const QString& AName) {
  int i = ParamIndex(AName);
  if (i < 0) RaiseErrFmt(QStringLiteral("TIBSQL: Параметр \"%s\" в запросе не найден."), {AName});
  return FParams[i];
}

void TIBSQL::Prepare() {
  // A prepared statement skips the checks below; ExecQuery therefore checks the transaction
  // itself.
  if (FStatement) return;
  FDatabase->CheckConnected();
  FTransaction->CheckInTransaction();
  ParamIndex(QString());  // parses the text
  const QByteArray text = FParsed.Text.toUtf8();
  fbapi::Call([&] {
    auto& st = fbapi::Status();
    // Length 0 tells the engine to read up to the terminating zero. Prefetching brings the
    // metadata along with the prepare, saving later trips to the server.
    FStatement = FDatabase->Handle()->prepare(&st, FTransaction->Handle(), 0, text.constData(), 3,
                                              IStatement::PREPARE_PREFETCH_METADATA);
    FStatementType = FStatement->getType(&st);
    FOutMeta = FStatement->getOutputMetadata(&st);
    const unsigned count = FOutMeta->getCount(&st);
    FColumns.resize(count);
    for (unsigned i = 0; i < count; ++i) {
      TColumn& c = FColumns[i];
      const char* alias = FOutMeta->getAlias(&st, i);
      // Columns are known by their alias, and by the field name only when the alias is empty.
      c.Name = QString::fromUtf8(alias && *alias ? alias : FOutMeta->getField(&st, i));
      c.Type = FOutMeta->getType(&st, i);
      c.Scale = FOutMeta->getScale(&st, i);
      c.SubType = unsigned(FOutMeta->getSubType(&st, i));
      c.Offset = FOutMeta->getOffset(&st, i);
      c.NullOffset = FOutMeta->getNullOffset(&st, i);
      c.Length = FOutMeta->getLength(&st, i);
    }
    FOutBuffer.assign(FOutMeta->getMessageLength(&st), 0);
  });
  // BindParams indexes Places by the engine's parameter number, so the counts must agree. "a = ?
  // and b = :X" has one place but two inputs and is refused.
  if (int(FParsed.Places.size()) != int(fbapi::Call([&] {
        IMessageMetadata* in = FStatement->getInputMetadata(&fbapi::Status());
        unsigned n = in->getCount(&fbapi::Status());
        in->release();
        return n;
      }))) {
    Unprepare();
    RaiseErr(QStringLiteral("TIBSQL: Параметры запроса следует задавать только по имени (\":ИМЯ\")."));
  }
}

// Works in two passes, because offsets are known only once the metadata is built: the first picks
// a wire type for each value, the second writes the values. On success the caller owns AMeta and
// must release it; without parameters it is null and the buffer empty.
std::vector<unsigned char> TIBSQL::BindParams(IMessageMetadata*& AMeta) {
  AMeta = nullptr;
  std::vector<unsigned char> buf;
  if (FParsed.Places.empty()) return buf;
  return fbapi::Call([&] {
    auto& st = fbapi::Status();
    IMessageMetadata* described = FStatement->getInputMetadata(&st);
    IMetadataBuilder* b = nullptr;
    try {
      b = described->getBuilder(&st);
      const unsigned n = described->getCount(&st);
      for (unsigned i = 0; i < n; ++i) {
        const Variant& v = FParams[FParsed.Places[i]];
        // A null keeps the described type, and the second pass writes just its null flag.
        if (v.IsNull()) continue;
        const unsigned dtype = described->getType(&st, i);
        const int dscale = described->getScale(&st, i);
        // Nothing changes on the way: the engine would round a fraction
        // into an integer column and refuses a date beyond its range in
        // its own words.
        if ((dtype == SQL_SHORT || dtype == SQL_LONG || dtype == SQL_INT64) && dscale == 0 && v.HasFraction())
          RaiseErrFmt(QStringLiteral("Дробное число \"%s\" нельзя записать в целочисленный параметр \"%s\"."),
                      {v.AsString(), FParsed.Names.at(FParsed.Places[i])});
        if (v.VType() == Variant::Type::Date && !IsDbDate(v.AsDate()))
          RaiseErrFmt(QStringLiteral("Дата \"%s\" вне допустимого диапазона: от 01.01.0001 до 31.12.9999."),
                      {v.AsDate().toString(QStringLiteral("dd.MM.yyyy"))});
        unsigned type = 0, len = 0;
        int scale = 0;
        // The value is brought to the column's own scale here, so ScaledValue does the rounding:
        // 1.255 for scale -2 is sent as 126.
        const bool scaledInt = (dtype == SQL_SHORT || dtype == SQL_LONG || dtype == SQL_INT64) && dscale < 0;
        if (scaledInt) {
          type = SQL_INT64, len = 8, scale = dscale;
        } else if (dtype == SQL_BLOB) {
          type = SQL_BLOB, len = sizeof(ISC_QUAD);
        } else {
          // Elsewhere the value's own type is sent and the engine converts it to the column's.
          switch (v.VType()) {
            case Variant::Type::Int: type = SQL_INT64, len = 8; break;
            case Variant::Type::Real: type = SQL_DOUBLE, len = 8; break;
            case Variant::Type::Currency: type = SQL_INT64, len = 8, scale = -4; break;
            case Variant::Type::String: {
              // The limit is in bytes, not characters: a Cyrillic letter takes two in UTF-8.
              const qsizetype bytes = v.AsString().toUtf8().size();
              if (bytes > qsizetype(MaxVarchar))
                RaiseErr(QStringLiteral("TIBSQL: Строка параметра слишком длинная."));
              type = SQL_VARYING, len = unsigned(bytes);
              break;
            }
            case Variant::Type::Bool:
              if (dtype == SQL_BOOLEAN)
                type = SQL_BOOLEAN, len = 1;
              else
                type = SQL_SHORT, len = 2;
              break;
            case Variant::Type::Date: type = SQL_TYPE_DATE, len = 4; break;
            case Variant::Type::Null: break;
          }
        }
        b->setType(&st, i, type);
        b->setSubType(&st, i, type == SQL_BLOB ? described->getSubType(&st, i) : 0);
        b->setLength(&st, i, len);
        b->setScale(&st, i, scale);
        b->setCharSet(&st, i, type == SQL_VARYING ? Utf8CharSet : (type == SQL_BLOB ? described->getCharSet(&st, i) : 0));
      }
      AMeta = b->getMetadata(&st);
      // Both pointers are nulled after release because the handler below releases whatever is
      // still set.
      b->release();
      b = nullptr;
      described->release();
      described = nullptr;

      buf.assign(AMeta->getMessageLength(&st), 0);
      for (unsigned i = 0; i < n; ++i) {
        const Variant& v = FParams[FParsed.Places[i]];
        unsigned char* data = buf.data() + AMeta->getOffset(&st, i);
        // -1 marks a NULL, 0 a value.
        Store<short>(buf.data() + AMeta->getNullOffset(&st, i), v.IsNull() ? -1 : 0);
        if (v.IsNull()) continue;
        const unsigned type = AMeta->getType(&st, i);
        switch (type) {
          // A Currency sent at scale -4 passes through with its units unchanged.
          case SQL_INT64: Store<qint64>(data, ScaledValue(v, AMeta->getScale(&st, i))); break;
          case SQL_DOUBLE: Store<double>(data, v.AsDouble()); break;
          // Only a Bool reaches this case: other values for a SMALLINT column were given another
          // type above.
          case SQL_SHORT: Store<short>(data, v.AsBoolean() ? 1 : 0); break;
          case SQL_BOOLEAN: Store<unsigned char>(data, v.AsBoolean() ? 1 : 0); break;
          case SQL_TYPE_DATE: {
            const QDate d = v.AsDate();
            Store<ISC_DATE>(data, fbapi::Util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day())));
            break;
          }
          // A varying value is a two-byte length followed by the bytes; the size check in the
          // first pass keeps the length within range.
          case SQL_VARYING: {
            const QByteArray s = v.AsString().toUtf8();
            Store<unsigned short>(data, static_cast<unsigned short>(s.size()));
            std::memcpy(data + 2, s.constData(), size_t(s.size()));
            break;
          }
          case SQL_BLOB: {
            const QByteArray s = v.AsString().toUtf8();
            // The blob is written in full before the statement runs, and the message carries only
            // its id.
            ISC_QUAD id{};
            IBlob* blob = FDatabase->Handle()->createBlob(&st, FTransaction->Handle(), &id, 0, nullptr);
            try {
              // A segment's length is limited to 16 bits, hence the pieces: 70000 bytes go as
              // 32768, 32768 and 4464. An empty string writes none and gives an empty blob, not
              // NULL.
              for (qsizetype p = 0; p < s.size(); p += 32768) {
                const qsizetype part = std::min<qsizetype>(32768, s.size() - p);
                blob->putSegment(&st, unsigned(part), s.constData() + p);
              }
              // A successful close gives up the interface, so only the failure path releases it.
              blob->close(&st);
            } catch (...) {
              blob->release();
              throw;
            }
            Store<ISC_QUAD>(data, id);
            break;
          }
          default: break;
        }
      }
      return buf;
    } catch (...) {
      if (b) b->release();
      if (described) described->release();
      if (AMeta) {
        AMeta->release();
        AMeta = nullptr;
      }
      throw;
    }
  });
}

TSQLTally& SQLTally() {
  static TSQLTally tally;
  return tally;
}

void TIBSQL::ExecQuery() {
  // The previous cursor has to go first, as a statement can have only one open.
  Close();
  Prepare();
  // Counted before execution, so a statement that fails counts too. Texts receives the form with
  // "?" markers.
  ++SQLTally().Statements;
  if (SQLTally().Texts) SQLTally().Texts->append(FParsed.Text);
  FTransaction->CheckInTransaction();
  IMessageMetadata* inMeta = nullptr;
  std::vector<unsigned char> inBuf = BindParams(inMeta);
  FRowsAffected = 0;
  try {
    fbapi::Call([&] {
      auto& st = fbapi::Status();
      ITransaction* tra = FTransaction->Handle();
      if (FStatementType == isc_info_sql_stmt_select || FStatementType == isc_info_sql_stmt_select_for_upd) {
        FCursor = FStatement->openCursor(&st, tra, inMeta, inBuf.empty() ? nullptr : inBuf.data(), FOutMeta, 0);
        FEof = false;
      } else {
        // Statements such as INSERT ... RETURNING deliver their single row straight into the
        // output buffer, with no cursor.
        const bool hasOut = !FColumns.empty();
        FStatement->execute(&st, tra, inMeta, inBuf.empty() ? nullptr : inBuf.data(), hasOut ? FOutMeta : nullptr,
                            hasOut ? FOutBuffer.data() : nullptr);
        const quint64 n = FStatement->getAffectedRecords(&st);
        FRowsAffected = n > quint64(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(n);
        if (hasOut) {
          ReadRow();
          // Lets a loop on Eof see this row once; the following Next finds no cursor and ends it.
          FEof = false;
        }
      }
    });
  } catch (...) {
    if (inMeta) inMeta->release();
    throw;
  }
  if (inMeta) inMeta->release();
  // Loads the first row, so Eof is already true here for an empty result.
  if (FCursor) Next();
}

// Past the last row the cursor stays open until Close.
void TIBSQL::Next() {
  if (!FCursor) {
    FEof = true;
    FRow.clear();
    return;
  }
  fbapi::Call([&] {
    if (FCursor->fetchNext(&fbapi::Status(), FOutBuffer.data()) == IStatus::RESULT_OK) {
      ++SQLTally().Rows;
      ReadRow();
      FEof = false;
    } else {
      FRow.clear();
      FEof = true;
    }
  });
}

// The statement stays prepared. FCursor is cleared before the call, so a failing close leaves no
// stale pointer behind.
void TIBSQL::Close() {
  FEof = true;
  FRow.clear();
  if (!FCursor) return;
  IResultSet* rs = FCursor;
  FCursor = nullptr;
  try {
    rs->close(&fbapi::Status());
  } catch (const FbException&) {
    // A cursor of a transaction already ended is gone on the server.
    rs->release();
  }
}

// The handles are taken out before Unprepare, which then drops only the metadata and columns and
// makes no call to the server.
void TIBSQL::ReleaseLater() {
  FEof = true;
  FRow.clear();
  IResultSet* cursor = FCursor;
  IStatement* statement = FStatement;
  FCursor = nullptr;
  FStatement = nullptr;
  Unprepare();
  FDatabase->ReleaseLater(cursor, statement);
}

// Metadata and columns stay, so the next ExecQuery needs no new prepare.
void TIBSQL::CloseLater() {
  FEof = true;
  FRow.clear();
  IResultSet* cursor = FCursor;
  FCursor = nullptr;
  FDatabase->ReleaseLater(cursor, nullptr);
}

void TIBSQL::ReadRow() {
  auto& st = fbapi::Status();
  // Starts with nulls, so a NULL column is simply skipped below.
  FRow.assign(FColumns.size(), Variant());
  const unsigned char* buf = FOutBuffer.data();
  for (size_t i = 0; i < FColumns.size(); ++i) {
    const TColumn& c = FColumns[i];
    if (Load<short>(buf + c.NullOffset) != 0) continue;
    const unsigned char* p = buf + c.Offset;
    Variant v;
    switch (c.Type) {
      case SQL_TEXT: {
        QString s = QString::fromUtf8(reinterpret_cast<const char*>(p), c.Length);
        // CHAR is padded with blanks up to its length in bytes.
        qsizetype end = s.size();
        while (end > 0 && s.at(end - 1) == ' ') --end;
        // Blanks stored at the end on purpose are lost too, and a value of blanks alone becomes an
        // empty string.
        s.truncate(end);
        v = s;
        break;
      }
      case SQL_VARYING:
        v = QString::fromUtf8(reinterpret_cast<const char*>(p + 2), Load<unsigned short>(p));
        break;
      case SQL_SHORT: v = ScaledToVariant(Load<short>(p), c.Scale); break;
      case SQL_LONG: v = ScaledToVariant(Load<int>(p), c.Scale); break;
      case SQL_INT64: v = ScaledToVariant(Load<qint64>(p), c.Scale); break;
      case SQL_FLOAT: v = double(Load<float>(p)); break;
      case SQL_DOUBLE:
      case SQL_D_FLOAT: v = Load<double>(p); break;
      case SQL_BOOLEAN: v = Load<unsigned char>(p) != 0; break;
      case SQL_TYPE_DATE:
      case SQL_TIMESTAMP: {
        // A timestamp keeps its date: the system's values are dates.
        unsigned y = 0, m = 0, d = 0;
        // A timestamp begins with its date, so one load serves both types.
        fbapi::Util()->decodeDate(Load<ISC_DATE>(p), &y, &m, &d);
        v = QDate(int(y), int(m), int(d));
        break;
      }
      case SQL_TYPE_TIME: {
        unsigned h = 0, mi = 0, s = 0, f = 0;
        fbapi::Util()->decodeTime(Load<ISC_TIME>(p), &h, &mi, &s, &f);
        // Fractions of a second are dropped: five past nine and 7 seconds reads "09:05:07".
        v = QStringLiteral("%1:%2:%3").arg(h, 2, 10, QChar('0')).arg(mi, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
        break;
      }
      case SQL_BLOB: {
        ISC_QUAD id = Load<ISC_QUAD>(p);
        // The message holds only the blob's id; its content is read here, in the same transaction,
        // at the cost of further calls.
        IBlob* blob = FDatabase->Handle()->openBlob(&st, FTransaction->Handle(), &id, 0, nullptr);
        QByteArray data;
        try {
          char seg[32768];
          for (;;) {
            unsigned got = 0;
            int r = blob->getSegment(&st, sizeof seg, seg, &got);
            // RESULT_SEGMENT means the segment was larger than the buffer and its rest comes with
            // the next call.
            if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) break;
            data.append(seg, got);
          }
          blob->close(&st);
        } catch (...) {
          blob->release();
          throw;
        }
        // Decoded only when complete, since a character of several bytes may be split between two
        // pieces.
        v = QString::fromUtf8(data);
        break;
      }
      default:
        // Reached only by a value that isn't NULL, as NULLs were skipped before the type was
        // looked at.
        RaiseErrFmt(QStringLiteral("TIBSQL: Тип столбца \"%s\" (%d) не поддерживается."), {c.Name, int(c.Type)});
    }
    FRow[i] = v;
  }
}

void TIBSQL::CheckOpen() const {
  if (FRow.empty() && !FColumns.empty())
    RaiseErr(QStringLiteral("TIBSQL: Нет текущей строки результата."));
}

const QString& TIBSQL::FieldName(int AIndex) const {
  if (AIndex < 0 || AIndex >= FieldCount())
    RaiseErrFmt(QStringLiteral("TIBSQL: Столбец с номером %d не существует."), {AIndex});
  return FColumns[size_t(AIndex)].Name;
}

// When names repeat, the first column wins; the others can be read by index only.
int TIBSQL::FieldIndex(const QString& AName) const {
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (FColumns[i].Name.compare(AName, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

const Variant& TIBSQL::Field(int AIndex) const {
  // Called for its range check, so a bad index is reported before a missing row.
  FieldName(AIndex);
  CheckOpen();
  return FRow[size_t(AIndex)];
}

const Variant& TIBSQL::FieldByName(const QString& AName) const {
  int i = FieldIndex(AName);
  if (i < 0) RaiseErrFmt(QStringLiteral("TIBSQL: Столбец \"%s\" в результате запроса не найден."), {AName});
  return Field(i);
}
