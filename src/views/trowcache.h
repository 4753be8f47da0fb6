#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "variant.h"

// One row as values: one value per column, element 0 the record's key.
using TRow = std::vector<Variant>;

// The rows a table window has fetched, kept compactly by column type: each
// row is one run of bytes in a block of rows, null flags as bits first, then
// a slot per column of the column's own width (an integer, a real and a sum
// 8 bytes, a date 4, a Boolean 1). A text is a 4-byte reference: texts that
// repeat (a product's name on each of its lines) are kept once, the others
// packed one after another in large chunks (a byte a character where
// Latin-1 does). A column learns its type from
// its first value that is not null; a later value of another type turns it
// into a column of references to values kept whole, so that every value is
// given back exactly as it was put in.
//
// Rows are appended in two steps: staged rows are written but not yet
// counted, so that a view may hear of them before they show (Publish).
// Replaced or removed rows leave their texts behind until Clear.
class TRowCache {
 public:
  // A row read in place: a value by column, or the whole row as values.
  class TRowRef {
   public:
    TRowRef(const TRowCache* ACache, int ARow) : FCache(ACache), FRow(ARow) {}
    Variant operator[](size_t AColumn) const { return FCache->Value(FRow, int(AColumn)); }
    Variant at(size_t AColumn) const;
    size_t size() const { return size_t(FCache->Columns()); }
    operator TRow() const { return FCache->Row(FRow); }  // NOLINT: reads as a row of values

   private:
    const TRowCache* FCache;
    int FRow;
  };

  class TIterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TRow;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TRowRef;
    TIterator(const TRowCache* ACache, int ARow) : FCache(ACache), FRow(ARow) {}
    TRowRef operator*() const { return TRowRef(FCache, FRow); }
    TIterator& operator++() {
      ++FRow;
      return *this;
    }
    TIterator operator++(int) {
      TIterator old = *this;
      ++FRow;
      return old;
    }
    bool operator==(const TIterator& AOther) const { return FRow == AOther.FRow; }

   private:
    const TRowCache* FCache;
    int FRow;
  };

  TRowCache();
  ~TRowCache();
  TRowCache(TRowCache&&) noexcept;
  TRowCache& operator=(TRowCache&&) noexcept;
  TRowCache(const TRowCache&) = delete;
  TRowCache& operator=(const TRowCache&) = delete;

  // Rows shown and their values.
  size_t size() const { return size_t(FCount); }
  bool empty() const { return FCount == 0; }
  int Count() const { return FCount; }
  int Columns() const { return int(FCols.size()); }
  Variant Value(int ARow, int AColumn) const;
  TRow Row(int ARow) const;
  TRowRef operator[](size_t ARow) const { return TRowRef(this, int(ARow)); }
  // As operator[], but a row out of range raises.
  TRowRef at(size_t ARow) const;
  TIterator begin() const { return TIterator(this, 0); }
  TIterator end() const { return TIterator(this, FCount); }

  // Changes of shown rows. A row given with fewer values than the cache
  // has columns leaves the rest null; a cache without rows takes its number
  // of columns from the first row put in.
  void SetValue(int ARow, int AColumn, const Variant& AValue);
  void Replace(int ARow, const TRow& AValues);
  void Insert(int ARow, const TRow& AValues);
  void Remove(int ARow);
  void Append(const TRow& AValues) {
    Stage(int(AValues.size()), [&](int AColumn) -> const Variant& { return AValues[size_t(AColumn)]; });
    Publish();
  }

  // A row of AColumns values, AValueAt(column) giving each, written after
  // the shown rows and the rows staged before it.
  template <class F>
  void Stage(int AColumns, F&& AValueAt) {
    const int r = NewRow(AColumns);
    for (int c = 0; c < AColumns; ++c) Put(r, c, AValueAt(c));
  }
  int Staged() const { return FStaged; }
  // The staged rows become shown rows (after the views heard of them).
  void Publish() {
    FCount += FStaged;
    FStaged = 0;
  }
  // Every row goes, with the texts and the columns' types.
  void Clear();

  // The bytes the cache holds on the heap (blocks, texts, indexes), for the
  // benchmarks.
  size_t HeapBytes() const;

 private:
  enum class TKind : uint8_t { Unknown, Int, Real, Currency, Date, Bool, Text, Any };
  struct TCol {
    TKind Kind = TKind::Unknown;
    uint32_t Offset = 0;
    // Texts: values seen, new texts among them, and whether the repeats are
    // no longer looked for (most texts of the column were new).
    uint32_t Seen = 0;
    uint32_t Fresh = 0;
    bool Packed = false;
  };

  static int SlotSize(TKind AKind);
  static TKind KindOf(const Variant& AValue);
  static constexpr int ChunkShift = 16;  // packed texts: 64 KB a chunk
  static constexpr uint32_t ChunkBytes = 1u << ChunkShift;
  static constexpr uint32_t PackedBit = 0x80000000u;
  static constexpr uint16_t WideBit = 0x8000;
  static constexpr int LongestPacked = 1024;

  unsigned char* RowPtr(int ARow) const {
    return FBlocks[size_t(ARow) >> FBlockShift].get() + (size_t(ARow) & FBlockMask) * FWidth;
  }
  bool IsNull(const unsigned char* ARow, int AColumn) const { return (ARow[AColumn >> 3] >> (AColumn & 7)) & 1; }
  // A new row of nulls after the shown and staged ones; answers its index.
  int NewRow(int AColumns);
  void Put(int ARow, int AColumn, const Variant& AValue);
  bool TryPut(unsigned char* ARow, int AColumn, const Variant& AValue);
  Variant Get(const unsigned char* ARow, int AColumn) const;
  // Every row rewritten with the column AColumn of the kind AKind.
  void Relayout(int AColumn, TKind AKind);
  void SetLayout(std::vector<TKind> AKinds);
  void Grow(int ARows);
  void CheckRow(int ARow) const;
  uint32_t PutText(TCol& ACol, const QString& AText);
  QString GetText(uint32_t ARef) const;

  std::vector<TCol> FCols;
  uint32_t FNullBytes = 0;
  size_t FWidth = 0;
  int FBlockShift = 8;
  size_t FBlockMask = 255;
  std::vector<std::unique_ptr<unsigned char[]>> FBlocks;
  int FCount = 0;
  int FStaged = 0;

  // Texts kept once, found by their value; long texts and those of columns
  // that stopped looking for repeats are here too, without the index.
  std::vector<QString> FTexts;
  QHash<QString, uint32_t> FTextIndex;
  // Packed texts one after another: a length (its top bit set for UTF-16),
  // then the text in Latin-1 or UTF-16.
  std::vector<std::unique_ptr<unsigned char[]>> FChunks;
  uint32_t FChunkUsed = 0;
  // Values of columns whose values differ in type.
  std::vector<Variant> FAny;
};
