#include "tblexport.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "tdb.h"
#include "tgroupby.h"
#include "tsql.h"

namespace {

// Places after the decimal separator of a fixed-point type; -1 for others.
int Decimals(TFldType AFldType) {
  switch (AFldType) {
    case ftNum182: return 2;
    case ftNum183: return 3;
    case ftNum184: return 4;
    default: return -1;
  }
}

// A fixed-point value as an XLSX cell's number: the file keeps every number
// as a binary double, so the value is rounded to the places its column
// shows (AType) and becomes a double here and nowhere else.
double XlsxNumber(const Variant& AValue, TFldType AType) {
  const int places = Decimals(AType);
  return (places >= 0 ? RoundHalfAway(AValue, places) : AValue.AsCurrency()).ToDouble();
}

// "-1234,50": the value at ADecimals places (0..4), a decimal comma, no
// digit groups. With ADecimals -1 the places it has, trailing zeros dropped.
void AppendFixed(QByteArray& AOut, Currency AValue, int ADecimals) {
  const qint64 units = ADecimals >= 0 ? RoundHalfAway(Variant(AValue), ADecimals).Units : AValue.Units;
  const quint64 abs = units < 0 ? quint64(0) - quint64(units) : quint64(units);
  if (units < 0) AOut.append('-');
  AOut.append(QByteArray::number(abs / Currency::Scale));
  char frac[4];
  quint64 f = abs % Currency::Scale;
  for (int i = 3; i >= 0; --i, f /= 10) frac[i] = char('0' + f % 10);
  int places = ADecimals;
  if (places < 0)
    for (places = 4; places > 0 && frac[places - 1] == '0';) --places;
  if (places > 0) {
    AOut.append(',');
    AOut.append(frac, places);
  }
}

void AppendTwoDigits(QByteArray& AOut, int AValue) {
  AOut.append(char('0' + AValue / 10));
  AOut.append(char('0' + AValue % 10));
}

// A text that a spreadsheet would take for a formula (=, +, -, @ or a tab
// first) gets an apostrophe before it, which the spreadsheet shows as text.
bool LooksLikeFormula(const QString& AText) {
  if (AText.isEmpty()) return false;
  const QChar c = AText.front();
  return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@') ||
         c == QLatin1Char('\t');
}

void AppendCsvText(QByteArray& AOut, const QString& AText) {
  QByteArray utf8 = AText.toUtf8();
  if (LooksLikeFormula(AText)) utf8.prepend('\'');
  bool quote = false;
  for (char c : utf8)
    if (c == ';' || c == '"' || c == '\n' || c == '\r') {
      quote = true;
      break;
    }
  if (!quote) {
    AOut.append(utf8);
    return;
  }
  AOut.append('"');
  for (char c : utf8) {
    if (c == '"') AOut.append('"');
    AOut.append(c);
  }
  AOut.append('"');
}

void AppendCsvValue(QByteArray& AOut, const Variant& AValue, TFldType AFldType) {
  if (AValue.IsNull()) return;
  if (AFldType == ftBoolean) {
    if (AValue == Variant(1)) AOut.append("да");
    return;
  }
  if (const int decimals = Decimals(AFldType); decimals >= 0 && AValue.IsNumeric()) {
    AppendFixed(AOut, AValue.AsCurrency(), decimals);
    return;
  }
  switch (AValue.VType()) {
    case Variant::Type::Int: AOut.append(QByteArray::number(AValue.AsInt64())); return;
    case Variant::Type::Currency: AppendFixed(AOut, AValue.AsCurrency(), -1); return;
    case Variant::Type::Real: AOut.append(QByteArray::number(AValue.AsDouble(), 'g', 15).replace('.', ',')); return;
    case Variant::Type::Bool: if (AValue.AsBoolean()) AOut.append("да"); return;
    case Variant::Type::Date: {
      const QDate d = AValue.AsDate();
      AppendTwoDigits(AOut, d.day());
      AOut.append('.');
      AppendTwoDigits(AOut, d.month());
      AOut.append('.');
      AOut.append(QByteArray::number(d.year()).rightJustified(4, '0'));
      return;
    }
    default: AppendCsvText(AOut, AValue.AsString()); return;
  }
}

// Runs the statement of an export and reads it row by row.
class TExportCursor {
 public:
  TExportCursor(const QString& ASQL, const TSQL* AParams, const std::function<void(TIBSQL&)>& AExecute)
      : Q(DB->CreateIBSQLS()) {
    Q->SetText(ASQL);
    if (AParams) AParams->SetParams(*Q);
    if (AExecute)
      AExecute(*Q);
    else
      Q->ExecQuery();
  }
  // A sort left unread is freed where nobody waits for it.
  ~TExportCursor() { Q->ReleaseLater(); }
  TIBSQL& operator*() const { return *Q; }
  TIBSQL* operator->() const { return Q.get(); }

 private:
  std::unique_ptr<TIBSQL> Q;
};

// The group lines of a grouped export, read beside its rows: the statement
// of each level gives its groups in the order the rows come.
class TGroupWalk {
 public:
  struct TLine {
    int Level = 0;
    QString Text;
    std::vector<Currency> Sums;  // per summed column, over every currency
    std::vector<QStringList> CurrSums;  // per summed column, a text per currency
  };

  TGroupWalk(const TGroupBy& AGroupBy, const QStringList& ACaptions, const TSQL* AParams,
             const std::function<void(TIBSQL&)>& AExecute)
      : FGroupBy(AGroupBy), FCaptions(ACaptions) {
    for (int l = 0; l < int(AGroupBy.Levels().size()); ++l)
      FLevels.push_back(std::make_unique<TExportCursor>(AGroupBy.ExportLinesSQL(l), AParams, AExecute));
  }

  // The summed column (an index into the grouping's sums) a field of the
  // statement shows; -1 for none.
  int SumOf(int ATag) const {
    const auto& cols = FGroupBy.Sums().Columns;
    for (size_t k = 0; k < cols.size(); ++k)
      if (cols[k].SelFld == ATag) return int(k);
    return -1;
  }
  // A sum is written as a text where it is one per currency.
  bool AsText(const TLine& ALine, int ASum) const {
    const auto& c = FGroupBy.Sums().Columns[size_t(ASum)];
    return ALine.CurrSums[size_t(ASum)].size() > 1 || (c.Money && FGroupBy.Sums().ByCurrency());
  }
  int Decimals(int ASum) const { return FGroupBy.Sums().Columns[size_t(ASum)].Decimals; }

  // The lines of the groups the row ARow begins, the top level's first.
  std::vector<TLine> Before(TIBSQL& ARow) {
    const int n = int(FLevels.size());
    std::vector<Variant> keys;
    for (int i = 0; i < n; ++i) keys.push_back(ARow.Field(FGroupBy.ExportKeyField() + i));
    int from = 0;
    if (FHave)
      while (from < n && SameKey(FKeys[size_t(from)], keys[size_t(from)])) ++from;
    std::vector<TLine> lines;
    FKeys = keys;
    FHave = true;
    const auto& cols = FGroupBy.Sums().Columns;
    for (int l = from; l < n; ++l) {
      TIBSQL& q = **FLevels[size_t(l)];
      // Lines of groups whose rows did not come (changed meanwhile) are passed.
      while (!q.Eof() && !Match(q, keys, l)) q.Next();
      TLine line;
      line.Level = l;
      line.Sums.assign(cols.size(), Currency());
      line.CurrSums.assign(cols.size(), QStringList());
      qint64 count = 0;
      for (; !q.Eof() && Match(q, keys, l); q.Next()) {
        const Variant currKey = q.Field(l + 1);
        const QString currText = q.Field(l + 2).AsString();
        count += q.Field(l + 3).AsInt64();
        for (size_t k = 0; k < cols.size(); ++k) {
          const Currency s = q.Field(l + 4 + int(k)).AsCurrency();
          line.Sums[k].Units += s.Units;
          QString text = CurrToGroupedStr(s, cols[k].Decimals);
          if (!currKey.IsNull() && !currText.isEmpty()) text += QLatin1Char(' ') + currText;
          line.CurrSums[k] << text;
        }
      }
      line.Text = QStringLiteral("%1: %2 (%3)")
                      .arg(FCaptions.value(l), FGroupBy.KeyText(l, keys[size_t(l)]))
                      .arg(count);
      lines.push_back(std::move(line));
    }
    return lines;
  }

 private:
  const TGroupBy& FGroupBy;
  QStringList FCaptions;
  std::vector<std::unique_ptr<TExportCursor>> FLevels;
  std::vector<Variant> FKeys;
  bool FHave = false;

  static bool SameKey(const Variant& A, const Variant& B) {
    if (A.IsNull() || B.IsNull()) return A.IsNull() == B.IsNull();
    return A == B;
  }
  static bool Match(TIBSQL& AQuery, const std::vector<Variant>& AKeys, int ALevel) {
    for (int i = 0; i <= ALevel; ++i)
      if (!SameKey(AQuery.Field(i), AKeys[size_t(i)])) return false;
    return true;
  }
};

QString XlsxErrorText(lxw_error AError) {
  switch (AError) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return QStringLiteral("недостаточно памяти");
    case LXW_ERROR_CREATING_XLSX_FILE: return QStringLiteral("файл не создаётся (нет прав на запись в папку?)");
    case LXW_ERROR_CREATING_TMPFILE: return QStringLiteral("не создаётся временный файл");
    case LXW_ERROR_READING_TMPFILE: return QStringLiteral("не читается временный файл");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
      return QStringLiteral("не записывается архив книги (нет места на диске?)");
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
      return QStringLiteral("текст длиннее 32 767 знаков, которые вмещает ячейка");
    default: return QStringLiteral("ошибка библиотеки xlsxwriter %1").arg(int(AError));
  }
}

// Why a file operation failed, in words for the user, the system's own
// text after them.
QString FileErrorText(QFileDevice::FileError AError, const QString& ASystemText) {
  QString reason;
  switch (AError) {
    case QFileDevice::OpenError: reason = QStringLiteral("файл не открывается для записи"); break;
    case QFileDevice::WriteError: reason = QStringLiteral("ошибка записи (нет места на диске?)"); break;
    case QFileDevice::RenameError: reason = QStringLiteral("файл не занимает выбранное имя"); break;
    case QFileDevice::PermissionsError: reason = QStringLiteral("нет прав на запись"); break;
    default: reason = QStringLiteral("ошибка файла"); break;
  }
  return ASystemText.isEmpty() ? reason : reason + QStringLiteral(" (") + ASystemText + QStringLiteral(")");
}

[[noreturn]] void RaiseWriteErr(const QString& AFileName, const QString& AReason) {
  RaiseErrFmt(QStringLiteral("Не удалось записать файл \"%s\": %s."), {QDir::toNativeSeparators(AFileName), AReason});
}

// Frees a book that is not to be written. The library's free leaves the
// temporary file of each sheet open (the rows written so far, in constant
// memory mode): those are closed first.
struct TWorkbookFree {
  void operator()(lxw_workbook* AWorkbook) const {
    lxw_worksheet* sheet = nullptr;
    STAILQ_FOREACH(sheet, AWorkbook->worksheets, list_pointers) {
      if (sheet->optimize_tmpfile) fclose(sheet->optimize_tmpfile);
      sheet->optimize_tmpfile = nullptr;
    }
    lxw_workbook_free(AWorkbook);
  }
};

}  // namespace

TExportFormat ExportFormatOfFile(const QString& AFileName) {
  return AFileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? TExportFormat::Csv : TExportFormat::Xlsx;
}

qint64 TTblExport::Write(const QString& AFileName, TExportFormat AFormat) {
  return AFormat == TExportFormat::Csv ? WriteCsv(AFileName) : WriteXlsx(AFileName);
}

qint64 TTblExport::WriteCsv(const QString& AFileName) {
  // QSaveFile writes beside the name and puts the file in place on commit;
  // dropped unfinished, it leaves nothing.
  QSaveFile file(AFileName);
  if (!file.open(QIODevice::WriteOnly)) RaiseWriteErr(AFileName, FileErrorText(file.error(), file.errorString()));
  QByteArray buf;
  buf.reserve(1 << 20);
  auto flush = [&] {
    if (file.write(buf) != buf.size()) RaiseWriteErr(AFileName, FileErrorText(file.error(), file.errorString()));
    buf.clear();
  };
  buf.append("\xEF\xBB\xBF");
  for (size_t c = 0; c < Columns.size(); ++c) {
    if (c > 0) buf.append(';');
    AppendCsvText(buf, Columns[c].Capt);
  }
  buf.append("\r\n");

  const bool grouped = GroupBy && GroupBy->Active();
  TExportCursor q(grouped ? GroupBy->ExportRowsSQL() : SQL, Params, Execute);
  std::unique_ptr<TGroupWalk> walk;
  if (grouped) walk = std::make_unique<TGroupWalk>(*GroupBy, GroupCaptions, Params, Execute);
  std::vector<int> sums;
  for (const TExportColumn& c : Columns) sums.push_back(walk ? walk->SumOf(c.Tag) : -1);
  qint64 rows = 0;
  for (; !q->Eof(); q->Next()) {
    if (walk)
      for (const TGroupWalk::TLine& line : walk->Before(*q)) {
        for (size_t c = 0; c < Columns.size(); ++c) {
          if (c > 0) buf.append(';');
          const int k = sums[c];
          if (c == 0)
            AppendCsvText(buf, line.Text);
          else if (k >= 0 && walk->AsText(line, k))
            AppendCsvText(buf, line.CurrSums[size_t(k)].join(QStringLiteral("; ")));
          else if (k >= 0)
            AppendFixed(buf, line.Sums[size_t(k)], walk->Decimals(k));
        }
        buf.append("\r\n");
      }
    for (size_t c = 0; c < Columns.size(); ++c) {
      if (c > 0) buf.append(';');
      AppendCsvValue(buf, q->Field(Columns[c].Tag), Columns[c].FldType);
    }
    buf.append("\r\n");
    if (buf.size() >= (1 << 20)) flush();
    if (++rows % ProgressStep == 0 && OnProgress && !OnProgress(rows)) {
      file.cancelWriting();
      return -1;
    }
  }
  if (OnProgress && !OnProgress(rows)) {
    file.cancelWriting();
    return -1;
  }
  flush();
  if (!file.commit()) RaiseWriteErr(AFileName, FileErrorText(file.error(), file.errorString()));
  return rows;
}

qint64 TTblExport::WriteXlsx(const QString& AFileName) {
  const QFileInfo info(AFileName);
  // The book is built under a hidden name beside the chosen one.
  QTemporaryFile tmp(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
  if (!tmp.open()) RaiseWriteErr(AFileName, FileErrorText(QFileDevice::OpenError, tmp.errorString()));
  const QString tmpName = tmp.fileName();
  tmp.close();

  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  const QByteArray tmpPath = QFile::encodeName(tmpName);
  std::unique_ptr<lxw_workbook, TWorkbookFree> book(workbook_new_opt(tmpPath.constData(), &options));
  if (!book) RaiseWriteErr(AFileName, XlsxErrorText(LXW_ERROR_MEMORY_MALLOC_FAILED));

  lxw_format* bold = workbook_add_format(book.get());
  format_set_bold(bold);
  std::vector<lxw_format*> formats(Columns.size(), nullptr);
  // The sums of a group line: bold, as the column's numbers.
  std::vector<lxw_format*> boldFormats(Columns.size(), bold);
  std::vector<double> widths(Columns.size(), 10);
  for (size_t c = 0; c < Columns.size(); ++c) {
    const TFldType type = Columns[c].FldType;
    const int decimals = Decimals(type);
    if (decimals >= 0) {
      formats[c] = workbook_add_format(book.get());
      const std::string numFormat = decimals > 0 ? "#,##0." + std::string(size_t(decimals), '0') : "#,##0";
      format_set_num_format(formats[c], numFormat.c_str());
      boldFormats[c] = workbook_add_format(book.get());
      format_set_num_format(boldFormats[c], numFormat.c_str());
      format_set_bold(boldFormats[c]);
      widths[c] = 14;
    } else if (type == ftDate) {
      formats[c] = workbook_add_format(book.get());
      format_set_num_format(formats[c], "dd.mm.yyyy");
      widths[c] = 11;
    } else if (type == ftString) {
      widths[c] = 30;
    }
    widths[c] = std::max(widths[c], std::min(40.0, Columns[c].Capt.size() * 1.1 + 2));
  }

  lxw_worksheet* sheet = nullptr;
  lxw_row_t row = 0;
  int sheets = 0;
  auto check = [&](lxw_error AError, size_t AColumn) {
    if (AError == LXW_NO_ERROR) return;
    RaiseErrFmt(QStringLiteral("Не удалось записать файл \"%s\": строка %d, столбец \"%s\": %s."),
                {QDir::toNativeSeparators(AFileName), int(row), Columns[AColumn].Capt, XlsxErrorText(AError)});
  };
  auto newSheet = [&] {
    const QByteArray name = QStringLiteral("Лист%1").arg(++sheets).toUtf8();
    sheet = workbook_add_worksheet(book.get(), name.constData());
    if (!sheet) RaiseWriteErr(AFileName, XlsxErrorText(LXW_ERROR_MEMORY_MALLOC_FAILED));
    for (size_t c = 0; c < Columns.size(); ++c) worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    // A group's fold button on its own line, above its rows.
    if (GroupBy && GroupBy->Active()) worksheet_outline_settings(sheet, LXW_TRUE, LXW_FALSE, LXW_TRUE, LXW_FALSE);
    for (size_t c = 0; c < Columns.size(); ++c)
      check(worksheet_write_string(sheet, 0, lxw_col_t(c), Columns[c].Capt.toUtf8().constData(), bold), c);
    row = 0;
  };
  newSheet();

  const bool grouped = GroupBy && GroupBy->Active();
  TExportCursor q(grouped ? GroupBy->ExportRowsSQL() : SQL, Params, Execute);
  std::unique_ptr<TGroupWalk> walk;
  if (grouped) walk = std::make_unique<TGroupWalk>(*GroupBy, GroupCaptions, Params, Execute);
  std::vector<int> sums;
  for (const TExportColumn& c : Columns) sums.push_back(walk ? walk->SumOf(c.Tag) : -1);
  // The outline level of a line: a group's its level, a row one below the last.
  auto setLevel = [&](int ALevel) {
    if (ALevel <= 0) return;
    lxw_row_col_options o{};
    o.level = uint8_t(ALevel);
    check(worksheet_set_row_opt(sheet, row, LXW_DEF_ROW_HEIGHT, nullptr, &o), 0);
  };
  qint64 rows = 0;
  for (; !q->Eof(); q->Next()) {
    if (walk)
      for (const TGroupWalk::TLine& line : walk->Before(*q)) {
        if (qint64(row) >= SheetRows) newSheet();
        ++row;
        setLevel(line.Level);
        for (size_t c = 0; c < Columns.size(); ++c) {
          const int k = sums[c];
          const lxw_col_t col = lxw_col_t(c);
          if (c == 0)
            check(worksheet_write_string(sheet, row, col, line.Text.toUtf8().constData(), bold), c);
          else if (k >= 0 && walk->AsText(line, k))
            check(worksheet_write_string(sheet, row, col,
                                         line.CurrSums[size_t(k)].join(QStringLiteral("; ")).toUtf8().constData(), bold),
                  c);
          else if (k >= 0)
            check(worksheet_write_number(sheet, row, col, XlsxNumber(Variant(line.Sums[size_t(k)]), Columns[c].FldType),
                                         boldFormats[c]),
                  c);
        }
      }
    if (qint64(row) >= SheetRows) newSheet();
    ++row;
    if (walk) setLevel(int(GroupBy->Levels().size()));
    for (size_t c = 0; c < Columns.size(); ++c) {
      const Variant& v = q->Field(Columns[c].Tag);
      if (v.IsNull()) continue;
      const lxw_col_t col = lxw_col_t(c);
      const TFldType type = Columns[c].FldType;
      lxw_error e = LXW_NO_ERROR;
      if (type == ftBoolean) {
        if (v == Variant(1)) e = worksheet_write_string(sheet, row, col, "да", nullptr);
      } else if (v.VType() == Variant::Type::Date) {
        const QDate d = v.AsDate();
        lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
        e = worksheet_write_datetime(sheet, row, col, &dt, formats[c]);
      } else if (v.VType() == Variant::Type::Currency && Decimals(type) >= 0) {
        // The cell keeps the value at the places the column shows.
        e = worksheet_write_number(sheet, row, col, XlsxNumber(v, type), formats[c]);
      } else if (v.IsNumeric()) {
        e = worksheet_write_number(sheet, row, col, v.AsDouble(), formats[c]);
      } else {
        e = worksheet_write_string(sheet, row, col, v.AsString().toUtf8().constData(), nullptr);
      }
      check(e, c);
    }
    if (++rows % ProgressStep == 0 && OnProgress && !OnProgress(rows)) return -1;
  }
  if (OnProgress && !OnProgress(rows)) return -1;
  // Closing writes the book and frees it, whatever the outcome.
  const lxw_error closed = workbook_close(book.release());
  if (closed != LXW_NO_ERROR) RaiseWriteErr(AFileName, XlsxErrorText(closed));
  QFile::setPermissions(tmpName, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                     QFileDevice::ReadOther);
  // rename() puts the book in place of a file of that name in one step.
  if (std::rename(tmpPath.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
    RaiseWriteErr(AFileName, FileErrorText(QFileDevice::RenameError, QString::fromLocal8Bit(std::strerror(errno))));
  tmp.setAutoRemove(false);
  return rows;
}
