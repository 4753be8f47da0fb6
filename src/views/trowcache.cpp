/*
 * Keeps rows of Variants as packed bytes and gives them back by value. SetLayout places the column
 * slots, NewRow adds a row of nulls, and Put fills it through TryPut. When a column's kind cannot
 * hold a value, Put has Relayout rewrite the rows and tries again, so a row pointer taken before a
 * Put may be stale after it. Slots hold plain values or references into shared stores of texts and
 * whole Variants, so rows can be moved byte by byte. New rows stay staged until Publish counts
 * them.
 */
#include "trowcache.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "errors.h"

namespace {

template <class T>
T Load(const unsigned char* AP) {
  // Slots follow one another without padding, so a value may start at any address; copying its
  // bytes avoids a misaligned read. T must be trivially copyable.
  T v;
  std::memcpy(&v, AP, sizeof v);
  return v;
}

template <class T>
void Store(unsigned char* AP, T AValue) {
  std::memcpy(AP, &AValue, sizeof AValue);
}

// Rows a block holds: a power of two that keeps a block near 64 KB, below
// the size the allocator would map on its own.
int BlockShiftFor(size_t AWidth) {
  // At least 16 rows and at most 65536. For rows of 100 bytes the shift stops at 9: 512 rows take
  // 51200 bytes, while 1024 would take 102400.
  int shift = 4;
  while (shift < 16 && (size_t(1) << (shift + 1)) * std::max<size_t>(AWidth, 1) <= 65536) ++shift;
  return shift;
}

// Texts of a column are looked up among those kept while at least half of
// them repeat; after this many values it is decided.
constexpr uint32_t TextSample = 4096;

}  // namespace

Variant TRowCache::TRowRef::at(size_t AColumn) const {
  if (AColumn >= size())
    RaiseErrFmt(QStringLiteral("TRowCache: Столбец с номером %d не существует."), {int(AColumn)});
  return (*this)[AColumn];
}

TRowCache::TRowCache() = default;
TRowCache::~TRowCache() = default;
TRowCache::TRowCache(TRowCache&&) noexcept = default;
TRowCache& TRowCache::operator=(TRowCache&&) noexcept = default;

int TRowCache::SlotSize(TKind AKind) {
  switch (AKind) {
    case TKind::Unknown: return 0;
    case TKind::Bool: return 1;
    case TKind::Date:
    case TKind::Text:
    case TKind::Any: return 4;
    default: return 8;
  }
}

TRowCache::TKind TRowCache::KindOf(const Variant& AValue) {
  switch (AValue.VType()) {
    case Variant::Type::Null: return TKind::Unknown;
    case Variant::Type::Int: return TKind::Int;
    case Variant::Type::Real: return TKind::Real;
    case Variant::Type::Currency: return TKind::Currency;
    case Variant::Type::String: return TKind::Text;
    case Variant::Type::Bool: return TKind::Bool;
    case Variant::Type::Date: {
      // The slot keeps the Julian day in 32 bits, so a date beyond that range is kept as a whole
      // value instead of being cut.
      const qint64 jd = AValue.AsDate().toJulianDay();
      return jd >= std::numeric_limits<qint32>::min() && jd <= std::numeric_limits<qint32>::max() ? TKind::Date
                                                                                                  : TKind::Any;
    }
  }
  return TKind::Any;
}

// Counts shown rows only, so a staged row is refused until Publish.
void TRowCache::CheckRow(int ARow) const {
  if (ARow < 0 || ARow >= FCount)
    RaiseErrFmt(QStringLiteral("TRowCache: Строки с номером %d нет (строк %d)."), {ARow, FCount});
}

TRowCache::TRowRef TRowCache::at(size_t ARow) const {
  // An index too large for int becomes -1, which CheckRow refuses; a plain cast could turn
  // 4294967296 into row 0.
  CheckRow(ARow > size_t(std::numeric_limits<int>::max()) ? -1 : int(ARow));
  return TRowRef(this, int(ARow));
}

Variant TRowCache::Value(int ARow, int AColumn) const {
  // A column out of range reads as null, but the row is not checked here: it must be one already
  // written.
  if (AColumn < 0 || AColumn >= Columns()) return Variant();
  return Get(RowPtr(ARow), AColumn);
}

TRow TRowCache::Row(int ARow) const {
  TRow r(FCols.size());
  const unsigned char* p = RowPtr(ARow);
  for (int c = 0; c < Columns(); ++c) r[size_t(c)] = Get(p, c);
  return r;
}

Variant TRowCache::Get(const unsigned char* ARow, int AColumn) const {
  // The null bit is asked first, because the slot of a null may still hold the bytes of an earlier
  // value.
  if (IsNull(ARow, AColumn)) return Variant();
  const TCol& col = FCols[size_t(AColumn)];
  const unsigned char* p = ARow + col.Offset;
  switch (col.Kind) {
    case TKind::Unknown: return Variant();
    case TKind::Int: return Variant(Load<qint64>(p));
    case TKind::Real: return Variant(Load<double>(p));
    case TKind::Currency: return Variant(Currency::FromUnits(Load<qint64>(p)));
    case TKind::Date: return Variant(QDate::fromJulianDay(Load<qint32>(p)));
    case TKind::Bool: return Variant(*p != 0);
    case TKind::Text: return Variant(GetText(Load<uint32_t>(p)));
    case TKind::Any: return FAny[Load<uint32_t>(p)];
  }
  return Variant();
}

// Answers false, with the row unchanged, if the column's kind cannot hold the value, so Put may
// rebuild the layout and call again. Column 10 has its null flag in byte 1 under mask 4, as 10 >>
// 3 is 1 and 10 & 7 is 2.
bool TRowCache::TryPut(unsigned char* ARow, int AColumn, const Variant& AValue) {
  TCol& col = FCols[size_t(AColumn)];
  unsigned char* p = ARow + col.Offset;
  unsigned char& nullByte = ARow[AColumn >> 3];
  const unsigned char bit = static_cast<unsigned char>(1u << (AColumn & 7));
  if (AValue.IsNull()) {
    nullByte |= bit;
    return true;
  }
  switch (col.Kind) {
    case TKind::Unknown: return false;
    case TKind::Int:
      if (AValue.VType() != Variant::Type::Int) return false;
      Store<qint64>(p, AValue.AsInt64());
      break;
    case TKind::Real:
      if (AValue.VType() != Variant::Type::Real) return false;
      Store<double>(p, AValue.AsDouble());
      break;
    case TKind::Currency:
      if (AValue.VType() != Variant::Type::Currency) return false;
      Store<qint64>(p, AValue.AsCurrency().Units);
      break;
    case TKind::Date:
      if (KindOf(AValue) != TKind::Date) return false;
      Store<qint32>(p, qint32(AValue.AsDate().toJulianDay()));
      break;
    case TKind::Bool:
      if (AValue.VType() != Variant::Type::Bool) return false;
      *p = AValue.AsBoolean() ? 1 : 0;
      break;
    case TKind::Text:
      if (AValue.VType() != Variant::Type::String) return false;
      Store<uint32_t>(p, PutText(col, AValue.AsString()));
      break;
    case TKind::Any:
      // The position is taken before push_back, so it is the one the value is about to get.
      // Overwriting adds another value and leaves the old one in FAny.
      Store<uint32_t>(p, uint32_t(FAny.size()));
      FAny.push_back(AValue);
      break;
  }
  nullByte &= static_cast<unsigned char>(~bit);
  return true;
}

void TRowCache::Put(int ARow, int AColumn, const Variant& AValue) {
  if (TryPut(RowPtr(ARow), AColumn, AValue)) return;
  // The first value of a column, or one of another type than before.
  const TKind kind = FCols[size_t(AColumn)].Kind == TKind::Unknown ? KindOf(AValue) : TKind::Any;
  // An integer column given a text becomes Any, which accepts every value, so a column is rebuilt
  // at most twice. The blocks are new afterwards, hence the second RowPtr below.
  Relayout(AColumn, kind);
  if (!TryPut(RowPtr(ARow), AColumn, AValue))
    RaiseErr(QStringLiteral("TRowCache: Значение не помещено в строку кэша."));
}

// Answers a reference whose top bit tells where the text lies: if clear, the rest is a position in
// FTexts; if set, bits 16 to 30 are the chunk and the low 16 bits the offset. Offset 10 in the
// second chunk gives 0x8001000A.
uint32_t TRowCache::PutText(TCol& ACol, const QString& AText) {
  const qsizetype n = AText.size();
  if (!ACol.Packed && n <= LongestPacked) {
    ++ACol.Seen;
    // The index serves the text columns together, so a text first met in another column counts as
    // a repeat here.
    auto found = FTextIndex.constFind(AText);
    if (found != FTextIndex.constEnd()) return found.value();
    ++ACol.Fresh;
    const auto i = uint32_t(FTexts.size());
    if (i < PackedBit) {
      FTexts.push_back(AText);
      FTextIndex.insert(AText, i);
      // Tested when a new text comes: with 4096 seen, 1024 new ones keep the lookup going and 1025
      // end it, as 4100 exceeds 4096.
      if (ACol.Seen >= TextSample && ACol.Fresh * 4 > ACol.Seen) ACol.Packed = true;
      return i;
    }
  }
  if (n <= LongestPacked && FChunks.size() < (size_t(1) << (31 - ChunkShift))) {
    // Latin-1 texts take a byte a character, the others two.
    const char16_t* units = reinterpret_cast<const char16_t*>(AText.utf16());
    bool latin1 = true;
    for (qsizetype i = 0; i < n && latin1; ++i) latin1 = units[i] < 0x100;
    const uint32_t bytes = 2 + uint32_t(n) * (latin1 ? 1 : 2);
    // A text never spans two chunks. The longest takes 2 + 2048 bytes, so it fits a new chunk, and
    // the rest of the old one stays unused.
    if (FChunks.empty() || FChunkUsed + bytes > ChunkBytes) {
      FChunks.push_back(std::make_unique_for_overwrite<unsigned char[]>(ChunkBytes));
      FChunkUsed = 0;
    }
    unsigned char* at = FChunks.back().get() + FChunkUsed;
    // A length of at most 1024 leaves the top bit free for the width mark.
    Store<uint16_t>(at, uint16_t(n | (latin1 ? 0 : WideBit)));
    if (latin1) {
      for (qsizetype i = 0; i < n; ++i) at[2 + i] = static_cast<unsigned char>(units[i]);
    } else {
      std::memcpy(at + 2, units, size_t(n) * sizeof(char16_t));
    }
    const uint32_t ref = PackedBit | (uint32_t(FChunks.size() - 1) << ChunkShift) | FChunkUsed;
    FChunkUsed += bytes;
    return ref;
  }
  // A higher position would run into the bit that marks packed texts.
  if (FTexts.size() >= PackedBit) RaiseErr(QStringLiteral("TRowCache: Слишком много текстов в кэше строк."));
  FTexts.push_back(AText);
  return uint32_t(FTexts.size() - 1);
}

QString TRowCache::GetText(uint32_t ARef) const {
  if (!(ARef & PackedBit)) return FTexts[ARef];
  const uint32_t pos = ARef & ~PackedBit;
  const unsigned char* at = FChunks[pos >> ChunkShift].get() + (pos & (ChunkBytes - 1));
  const auto head = Load<uint16_t>(at);
  const qsizetype n = head & ~WideBit;
  if (!(head & WideBit)) return QString::fromLatin1(reinterpret_cast<const char*>(at + 2), n);
  QString s(n, Qt::Uninitialized);
  std::memcpy(s.data(), at + 2, size_t(n) * sizeof(char16_t));
  return s;
}

// Leaves the blocks alone, so it is called on a cache that has none. Integer, text and Boolean
// columns give one null byte, offsets 1, 9 and 13, and a width of 14.
void TRowCache::SetLayout(std::vector<TKind> AKinds) {
  FCols.resize(AKinds.size());
  FNullBytes = uint32_t((AKinds.size() + 7) / 8);
  uint32_t offset = FNullBytes;
  for (size_t c = 0; c < AKinds.size(); ++c) {
    FCols[c].Kind = AKinds[c];
    FCols[c].Offset = offset;
    offset += uint32_t(SlotSize(AKinds[c]));
  }
  FWidth = std::max<size_t>(offset, 1);
  FBlockShift = BlockShiftFor(FWidth);
  FBlockMask = (size_t(1) << FBlockShift) - 1;
}

// Blocks already there do not move, so pointers into them stay good. New ones are not initialized;
// NewRow and Relayout fill a row before it is read.
void TRowCache::Grow(int ARows) {
  const size_t blockRows = size_t(1) << FBlockShift;
  while (FBlocks.size() * blockRows < size_t(ARows))
    FBlocks.push_back(std::make_unique_for_overwrite<unsigned char[]>(blockRows * FWidth));
}

int TRowCache::NewRow(int AColumns) {
  if (FCount + FStaged > 0 && AColumns > Columns())
    RaiseErrFmt(QStringLiteral("TRowCache: В строке %d значений, а столбцов %d."), {AColumns, Columns()});
  // The same number of columns as before keeps the kinds learned from rows since removed.
  if (FCount + FStaged == 0 && AColumns != Columns()) {
    // The first row sets the columns.
    *this = TRowCache();
    SetLayout(std::vector<TKind>(size_t(AColumns), TKind::Unknown));
  }
  if (FCount + FStaged == std::numeric_limits<int>::max())
    RaiseErr(QStringLiteral("TRowCache: Слишком много строк в кэше."));
  const int r = FCount + FStaged;
  Grow(r + 1);
  unsigned char* p = RowPtr(r);
  std::memset(p, 0, FWidth);
  // Must follow the zeroing, which covers the null bytes too.
  std::memset(p, 0xFF, FNullBytes);
  // Counted before any Put, because Relayout carries over FCount + FStaged rows and would
  // otherwise lose this one.
  ++FStaged;
  return r;
}

// Builds new blocks beside the old and swaps them in at the end; until then Get reads by the old
// offsets. With kinds Int, Unknown and Bool, making the second Text moves the Boolean slot from 9
// to 13 and widens the row from 10 to 14.
void TRowCache::Relayout(int AColumn, TKind AKind) {
  std::vector<TKind> kinds;
  for (const TCol& c : FCols) kinds.push_back(c.Kind);
  kinds[size_t(AColumn)] = AKind;
  TRowCache fresh;
  fresh.SetLayout(kinds);
  for (size_t c = 0; c < FCols.size(); ++c) {
    fresh.FCols[c].Seen = FCols[c].Seen;
    fresh.FCols[c].Fresh = FCols[c].Fresh;
    fresh.FCols[c].Packed = FCols[c].Packed;
  }
  const int rows = FCount + FStaged;
  fresh.Grow(rows);
  const TCol& old = FCols[size_t(AColumn)];
  const TCol& now = fresh.FCols[size_t(AColumn)];
  for (int r = 0; r < rows; ++r) {
    const unsigned char* from = RowPtr(r);
    unsigned char* to = fresh.RowPtr(r);
    std::memset(to, 0, fresh.FWidth);
    std::memcpy(to, from, FNullBytes);
    // The slots before and after the column keep their bytes.
    std::memcpy(to + FNullBytes, from + FNullBytes, old.Offset - FNullBytes);
    std::memcpy(to + now.Offset + SlotSize(AKind), from + old.Offset + SlotSize(old.Kind),
                FWidth - old.Offset - size_t(SlotSize(old.Kind)));
    if (IsNull(from, AColumn)) continue;
    // A typed kind is reached only from Unknown, whose rows are all null, so a value found here
    // has to be on its way to Any.
    if (AKind != TKind::Any) RaiseErr(QStringLiteral("TRowCache: Столбец с данными нельзя перестроить так."));
    Store<uint32_t>(to + now.Offset, uint32_t(FAny.size()));
    FAny.push_back(Get(from, AColumn));
  }
  // Texts, chunks and FAny stay in this cache, so the references in the copied slots still hold.
  // FNullBytes does not change, as the number of columns is the same.
  FBlocks = std::move(fresh.FBlocks);
  FCols = std::move(fresh.FCols);
  FWidth = fresh.FWidth;
  FBlockShift = fresh.FBlockShift;
  FBlockMask = fresh.FBlockMask;
}

void TRowCache::SetValue(int ARow, int AColumn, const Variant& AValue) {
  CheckRow(ARow);
  if (AColumn < 0 || AColumn >= Columns())
    RaiseErrFmt(QStringLiteral("TRowCache: Столбец с номером %d не существует."), {AColumn});
  Put(ARow, AColumn, AValue);
}

void TRowCache::Replace(int ARow, const TRow& AValues) {
  CheckRow(ARow);
  if (int(AValues.size()) > Columns())
    RaiseErrFmt(QStringLiteral("TRowCache: В строке %d значений, а столбцов %d."), {int(AValues.size()), Columns()});
  // Nulled first, so a Relayout caused by one of the Puts does not copy this row's outgoing values
  // into FAny.
  std::memset(RowPtr(ARow), 0xFF, FNullBytes);
  for (int c = 0; c < Columns(); ++c) Put(ARow, c, c < int(AValues.size()) ? AValues[size_t(c)] : Variant());
}

void TRowCache::Insert(int ARow, const TRow& AValues) {
  if (ARow < 0 || ARow > FCount)
    RaiseErrFmt(QStringLiteral("TRowCache: Строку нельзя вставить на место %d (строк %d)."), {ARow, FCount});
  // The new row would land after the staged ones, and the Publish below would show them too early.
  if (FStaged) RaiseErr(QStringLiteral("TRowCache: Вставка при непоказанных строках."));
  const int columns = FCount == 0 ? int(AValues.size()) : Columns();
  if (int(AValues.size()) > columns)
    RaiseErrFmt(QStringLiteral("TRowCache: В строке %d значений, а столбцов %d."), {int(AValues.size()), columns});
  const int last = NewRow(columns);
  Publish();
  // Relayouts while the values go in move every row alike: the rows after
  // the place move first, then the new row is written there.
  for (int r = last; r > ARow; --r) std::memcpy(RowPtr(r), RowPtr(r - 1), FWidth);
  std::memset(RowPtr(ARow), 0xFF, FNullBytes);
  for (int c = 0; c < columns; ++c) Put(ARow, c, c < int(AValues.size()) ? AValues[size_t(c)] : Variant());
}

void TRowCache::Remove(int ARow) {
  CheckRow(ARow);
  // Staged rows lie right after the shown ones, and the loop below stops at FCount, so they would
  // not move along.
  if (FStaged) RaiseErr(QStringLiteral("TRowCache: Удаление при непоказанных строках."));
  for (int r = ARow; r + 1 < FCount; ++r) std::memcpy(RowPtr(r), RowPtr(r + 1), FWidth);
  // The last row's bytes stay in its block until NewRow wipes them for reuse.
  --FCount;
}

void TRowCache::Clear() { *this = TRowCache(); }

size_t TRowCache::HeapBytes() const {
  size_t bytes = FBlocks.size() * ((size_t(1) << FBlockShift) * FWidth) + FChunks.size() * ChunkBytes;
  for (const QString& s : FTexts) bytes += sizeof(QString) + size_t(s.capacity()) * sizeof(char16_t);
  // An estimate: the keys share their characters with FTexts through QString's implicit sharing,
  // so those are not counted twice.
  bytes += size_t(FTextIndex.size()) * (sizeof(QString) + sizeof(uint32_t) + 8);
  bytes += FAny.capacity() * sizeof(Variant);
  return bytes;
}
