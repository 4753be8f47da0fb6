/*
 * Turns an HTML template with brace placeholders into a finished document for one record. The
 * constructor cuts the template into tokens once. Each fill then clears the caches, loads the main
 * record and walks the tokens, calling itself for the rows of a detail block. Placeholder names
 * are resolved through the object model's captions and columns, and values come from whole rows
 * read by key or by parent. These rows stay in two caches until the next fill, so repeated
 * placeholders and totals share them. Names that resolve to nothing are marked in the output and
 * collected for the caller.
 */
#include "tprintform.h"

#include <QLocale>

#include "amountwords.h"
#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "sqlident.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"

const QString TPrintForm::UnknownStyle = QStringLiteral("color:#c00000");

namespace {

const QString DatePlaceholder = QStringLiteral("Дата печати");
const QString RowNoPlaceholder = QStringLiteral("№");
const QString WordsPrefix = QStringLiteral("прописью ");
const QChar SumSign(0x03A3);  // Σ
const QChar PathSep('>');

// The sign of the result doubles as the test for a money type: ftNum183 gives 3 digits, while
// ftInt and the other types give -1, so callers that accept whole numbers must name ftInt
// themselves.
int Decimals(TFldType AFldType) {
  switch (AFldType) {
    case ftNum182: return 2;
    case ftNum183: return 3;
    case ftNum184: return 4;
    default: return -1;
  }
}

bool SameName(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// The detail link of AObj named ANane: a link to AObj from another object's
// stored key, named by the child object's plural caption or the link's own.
TObjLink* DetailLink(const TObj* AObj, const QString& AName) {
  for (TObjLink* l : AObj->ChildList) {
    TFld* f = l->ChildFld();
    // Rows are later selected by this column, so a link whose field is virtual or has no owning
    // object cannot serve as a detail.
    if (!f || f->Virt() || !f->Obj()) continue;
    // The first match in ChildList wins. The link's own caption is compared only when it is
    // filled, so an empty name, as in {#}, does not match a link through a missing caption.
    if (SameName(f->Obj()->Capt2(), AName) || (!l->Capt().isEmpty() && SameName(l->Capt(), AName))) return l;
  }
  return nullptr;
}

// A reference book named by its caption (plural or singular).
TObj* BookByCaption(const QString& AName) {
  if (!DB || !DB->ObjList) return nullptr;
  for (TObj* o : *DB->ObjList)
    if (SameName(o->Capt2(), AName) || SameName(o->Capt(), AName)) return o;
  return nullptr;
}

}  // namespace

// A piece of the template. For placeholders the text keeps its leading sign (#, / or Σ), which
// Render uses to choose the branch.
struct TPrintForm::TToken {
  bool Placeholder = false;
  QString Text;  // the literal text, or what stands between the braces
};

// A row held in memory, shared by the caches and the contexts that use it. Lookup in Values is by
// exact column name, and a name that is not there reads as a null value.
struct TPrintForm::TRecord {
  TObj* Obj = nullptr;
  int Id = 0;
  QHash<QString, Variant> Values;  // by column name
};

// What placeholders are read against. Rec must not be null: Html raises before rendering without a
// record, and detail rows are created filled. RowNo stays 0 outside a block.
struct TPrintForm::TContext {
  std::shared_ptr<TRecord> Rec;
  int RowNo = 0;  // in a detail block: the row's number from 1
};

TFld* PrintFormFld(const TObj* AObj, const QString& AName) {
  if (!AObj) return nullptr;
  const QString name = AName.trimmed();
  // Two full passes, so a caption on a later field beats a column name on an earlier one. Virtual
  // fields are returned too; callers that need a stored value must check Virt.
  for (TFld* f : AObj->FldList)
    if (SameName(f->Capt(), name)) return f;
  for (TFld* f : AObj->FldList)
    if (SameName(f->Field(), name)) return f;
  return nullptr;
}

std::vector<TPrintFormRec> PrintFormsOf(int AObjId) {
  std::vector<TPrintFormRec> forms;
  // The loaded object list is asked first, so no statement is sent to a database that has no such
  // table.
  if (!DB || !DB->ObjList || !DB->ObjList->GetObjByTable(QStringLiteral("PRNFORM"))) return forms;
  auto q = DB->CreateIBSQLS();
  q->Add(QStringLiteral("select PRNFORM_ID, PRNFORM_CAPT, PRNFORM_TEMPL from PRNFORM"));
  q->Add(QStringLiteral("where OBJ_ID = :OBJ_ID"));
  q->Add(QStringLiteral("order by PRNFORM_ORDER, PRNFORM_ID"));
  q->ParamByName(QStringLiteral("OBJ_ID")) = AObjId;
  try {
    for (q->ExecQuery(); !q->Eof(); q->Next())
      forms.push_back({q->Field(0).AsInteger(), q->Field(1).AsString(), q->Field(2).AsString()});
    q->Close();
  } catch (...) {
    q->Close();
    throw;
  }
  return forms;
}

TPrintForm::TPrintForm(TObj* AObj, const QString& ATempl) : FObj(AObj), FTempl(ATempl) { Tokenize(); }

// Defined here because TToken is only declared in the header, and destroying the vector of tokens
// needs the complete type.
TPrintForm::~TPrintForm() = default;

void TPrintForm::Tokenize() {
  FTokens.clear();
  const QString& t = FTempl;
  const qsizetype n = t.size();
  QString text;
  qsizetype i = 0;
  // Literal text gathers in one buffer and becomes a token just before a placeholder or at the
  // end; empty pieces make no token.
  auto flush = [&] {
    if (!text.isEmpty()) FTokens.push_back({false, text});
    text.clear();
  };
  while (i < n) {
    const QChar c = t[i];
    if (c == QLatin1Char('<') && i + 6 <= n && t.mid(i, 6).compare(QLatin1String("<style"), Qt::CaseInsensitive) == 0) {
      // A style sheet's braces are its own.
      qsizetype end = t.indexOf(QLatin1String("</style"), i, Qt::CaseInsensitive);
      // Without a closing tag the rest of the template is taken as style text. Otherwise the copy
      // stops before the closing tag, whose "<" is added below and whose remainder passes through
      // as ordinary text.
      end = end < 0 ? n : end;
      text += t.mid(i, end - i);
      i = end;
      if (i < n) {
        text += c;
        ++i;
      }
      continue;
    }
    if (c == QLatin1Char('{') && i + 1 < n && !t[i + 1].isSpace() && t[i + 1] != QLatin1Char('{') &&
        t[i + 1] != QLatin1Char('}')) {
      // The name must close on the same line, before another opening brace and within 512
      // characters. If it does not, this brace becomes plain text and scanning resumes at the next
      // character: "{a {b}" gives the text "{a " and the placeholder "b".
      qsizetype j = i + 1;
      while (j < n && t[j] != QLatin1Char('}') && t[j] != QLatin1Char('{') && t[j] != QLatin1Char('\n') &&
             j - i <= 512)
        ++j;
      if (j < n && t[j] == QLatin1Char('}')) {
        flush();
        FTokens.push_back({true, t.mid(i + 1, j - i - 1).trimmed()});
        i = j + 1;
        continue;
      }
    }
    text += c;
    ++i;
  }
  flush();
}

QString TPrintForm::Html(int ARecId) {
  Unknown.clear();
  // Cached rows belong to one fill. Dropping them here lets the next call see changed data, while
  // the tokens are kept because the template is fixed.
  FRecords.clear();
  FDetails.clear();
  if (FTempl.trimmed().isEmpty()) RaiseErr(QStringLiteral("Шаблон печатной формы пуст: печатать нечего."));
  if (!FObj) RaiseErr(QStringLiteral("Печатная форма не привязана к объекту."));
  TContext ctx;
  ctx.Rec = Record(FObj, ARecId);
  // Record gives null both when no row has this key and when the object has no key field.
  if (!ctx.Rec)
    RaiseErrFmt(QStringLiteral("Запись %d объекта \"%s\" не найдена: возможно, её удалил другой пользователь."),
                {ARecId, FObj->Capt()});
  QString out;
  out.reserve(FTempl.size() + FTempl.size() / 2);
  Render(0, FTokens.size(), ctx, out);
  return out;
}

// Finds the matching close by counting nested blocks of the same name. In {#A}{#A}{/A}{/A} the
// inner opening raises depth to 1, the first close lowers it to 0 and the second is returned. ATo
// keeps the search inside the enclosing block.
size_t TPrintForm::BlockEnd(size_t AOpen, size_t ATo) const {
  const QString name = FTokens[AOpen].Text.mid(1).trimmed();
  int depth = 0;
  for (size_t i = AOpen + 1; i < ATo; ++i) {
    const TToken& t = FTokens[i];
    if (!t.Placeholder) continue;
    if (t.Text.startsWith(QLatin1Char('#')) && SameName(t.Text.mid(1).trimmed(), name)) ++depth;
    if (t.Text.startsWith(QLatin1Char('/')) && SameName(t.Text.mid(1).trimmed(), name)) {
      if (depth == 0) return i;
      --depth;
    }
  }
  return AOpen;
}

void TPrintForm::Render(size_t AFrom, size_t ATo, const TContext& ACtx, QString& AOut) {
  for (size_t i = AFrom; i < ATo; ++i) {
    const TToken& t = FTokens[i];
    if (!t.Placeholder) {
      AOut += t.Text;
      continue;
    }
    if (t.Text.startsWith(QLatin1Char('#'))) {
      const size_t end = BlockEnd(i, ATo);
      TObjLink* link = DetailLink(ACtx.Rec->Obj, t.Text.mid(1).trimmed());
      if (end == i || !link) {
        // A block not closed or of no known detail: its marks shown, its
        // inside filled from the record itself.
        AppendUnknown(t.Text, AOut);
        continue;
      }
      TContext row;
      // The rows hang from the current context's record, so a block inside a block reads details
      // of the detail. Placeholders inside see just the row, with no fallback to the outer record,
      // and a detail without rows prints nothing.
      const auto rows = DetailRows(link->ChildFld()->Obj(), link->ChildFld(), ACtx.Rec->Id);
      for (size_t r = 0; r < rows.size(); ++r) {
        row.Rec = rows[r];
        row.RowNo = int(r) + 1;
        Render(i + 1, end, row, AOut);
      }
      // Resume at the closing token, which the loop's increment then skips.
      i = end;
      continue;
    }
    if (t.Text == DatePlaceholder) {
      AOut += PrintDate.toString(QStringLiteral("dd.MM.yyyy"));
      continue;
    }
    // Outside a block RowNo is 0, and the sign falls through to be looked up as an ordinary field
    // name.
    if (t.Text == RowNoPlaceholder && ACtx.RowNo > 0) {
      AOut += QString::number(ACtx.RowNo);
      continue;
    }
    Variant v;
    TFld* fld = nullptr;
    if (t.Text.startsWith(WordsPrefix)) {
      const QString inner = t.Text.mid(WordsPrefix.size()).trimmed();
      const bool ok = inner.startsWith(SumSign) ? DetailSum(inner, ACtx, v, fld) : Value(inner, ACtx, v, fld);
      // Only money and whole-number fields can be spelled out. A field of another type counts as
      // unknown, while a null value of a suitable field prints nothing.
      if (!ok || (fld && Decimals(fld->FldType()) < 0 && fld->FldType() != ftInt)) {
        AppendUnknown(t.Text, AOut);
        continue;
      }
      if (!v.IsNull()) AOut += AmountInWords(v.AsCurrency()).toHtmlEscaped();
      continue;
    }
    const bool ok = t.Text.startsWith(SumSign) ? DetailSum(t.Text, ACtx, v, fld) : Value(t.Text, ACtx, v, fld);
    if (!ok) {
      AppendUnknown(t.Text, AOut);
      continue;
    }
    AOut += Text(v, fld).toHtmlEscaped();
  }
}

void TPrintForm::AppendUnknown(const QString& AText, QString& AOut) {
  const QString shown = QLatin1Char('{') + AText + QLatin1Char('}');
  // The list keeps the raw text and the output gets it escaped. Repeats are not merged: an unknown
  // name in a block of three rows is listed three times.
  Unknown << shown;
  AOut += QStringLiteral("<span style=\"%1\">").arg(UnknownStyle) + shown.toHtmlEscaped() + QStringLiteral("</span>");
}

// Walks the path one step at a time, moving obj and rec together. False means that the path itself
// is wrong; a missing record on a correct path returns true with a null value.
bool TPrintForm::Value(const QString& AText, const TContext& ACtx, Variant& AValue, TFld*& AFld) {
  const QStringList steps = AText.split(PathSep);
  std::shared_ptr<TRecord> rec = ACtx.Rec;
  TObj* obj = rec->Obj;
  qsizetype from = 0;
  // The record's own field takes precedence over a book with the same caption. A single step is
  // not tried as a book, since it would leave no field to read.
  if (steps.size() > 1 && !PrintFormFld(obj, steps[0])) {
    // A reference book by its caption: its first record.
    obj = BookByCaption(steps[0].trimmed());
    if (!obj) return false;
    rec = FirstRecord(obj);
    from = 1;
  }
  AValue = Variant();
  for (qsizetype s = from; s < steps.size(); ++s) {
    TFld* f = PrintFormFld(obj, steps[s]);
    if (!f || f->Virt()) return false;
    if (s + 1 == steps.size()) {
      AFld = f;
      if (rec) AValue = rec->Values.value(f->Field());
      return true;
    }
    if (f->FldType() != ftFK || !f->FKObj()) return false;
    const Variant id = rec ? rec->Values.value(f->Field()) : Variant();
    obj = f->FKObj();
    // After an empty link or a missing row the walk goes on with obj alone, so the remaining names
    // are still checked and a misspelt one is reported even when there is no data.
    rec = id.IsNull() ? nullptr : Record(obj, id.AsInteger());
  }
  return false;
}

bool TPrintForm::DetailSum(const QString& AText, const TContext& ACtx, Variant& AValue, TFld*& AFld) {
  const QString body = AText.mid(1).trimmed();
  // The detail's name may hold dots of its own: every split is tried.
  for (qsizetype dot = body.lastIndexOf(QLatin1Char('.')); dot > 0; dot = body.lastIndexOf(QLatin1Char('.'), dot - 1)) {
    TObjLink* link = DetailLink(ACtx.Rec->Obj, body.left(dot).trimmed());
    if (!link) continue;
    TObj* child = link->ChildFld()->Obj();
    TFld* f = PrintFormFld(child, body.mid(dot + 1));
    if (!f || f->Virt() || (Decimals(f->FldType()) < 0 && f->FldType() != ftInt)) return false;
    Currency sum;
    for (const auto& r : DetailRows(child, link->ChildFld(), ACtx.Rec->Id)) {
      const Variant v = r->Values.value(f->Field());
      if (v.IsNull()) continue;
      // Adding the integer units keeps the total exact, and an overflow raises an error instead of
      // wrapping to a wrong sum.
      if (__builtin_add_overflow(sum.Units, v.AsCurrency().Units, &sum.Units))
        RaiseErrFmt(QStringLiteral("Итог \"%s\" не умещается в денежный тип."), {AText});
    }
    // Whole numbers were summed as scaled currency units, so they are divided back to print
    // without decimals. The overflow limit therefore applies to the scaled sum.
    AValue = f->FldType() == ftInt ? Variant(sum.Units / Currency::Scale) : Variant(sum);
    AFld = f;
    return true;
  }
  return false;
}

QString TPrintForm::Text(const Variant& AValue, TFld* AFld) {
  if (AValue.IsNull()) return {};
  const TFldType type = AFld ? AFld->FldType() : ftNone;
  if (const int d = Decimals(type); d >= 0) return CurrToGroupedStr(AValue.AsCurrency(), d);
  switch (type) {
    case ftBoolean: return AValue == Variant(1) ? QStringLiteral("да") : QStringLiteral("нет");
    case ftDate: return AValue.AsDate().toString(QStringLiteral("dd.MM.yyyy"));
    // A link shows the referenced record's template text, queried on each call outside the caches
    // here. GetValueById raises when that object's value template is unusable, which stops the
    // whole fill.
    case ftFK: return AFld->FKObj() ? AFld->FKObj()->GetValueById(AValue.AsInteger()) : AValue.AsString();
    default: return AValue.AsString();
  }
}

namespace {

// Table and column names cannot be bound as parameters, so they are checked before entering the
// text. The caller must have made sure PKFld is set and must check other names used in AWhere.
QString RecordSelect(const TObj* AObj, const QString& AWhere) {
  CheckSqlIdentifier(AObj->Table(), QStringLiteral("TPrintForm"));
  CheckSqlIdentifier(AObj->PKFld->Field(), QStringLiteral("TPrintForm"));
  return Format(QStringLiteral("select * from %s"), {AObj->Table()}) + QLatin1Char('\n') + AWhere;
}

}  // namespace

std::shared_ptr<TPrintForm::TRecord> TPrintForm::Record(TObj* AObj, int AId) {
  // The object's id is part of the key because different tables can hold equal record keys: record
  // 17 of object 5 is "5/17".
  const QString key = QString::number(AObj->Id()) + QLatin1Char('/') + QString::number(AId);
  if (auto it = FRecords.constFind(key); it != FRecords.constEnd()) return it.value();
  if (!AObj->PKFld) return nullptr;
  auto q = DB->CreateIBSQLS();
  q->SetText(RecordSelect(AObj, Format(QStringLiteral("where %s = :ID"), {AObj->PKFld->Field()})));
  q->ParamByName(QStringLiteral("ID")) = AId;
  std::shared_ptr<TRecord> rec;
  try {
    q->ExecQuery();
    if (!q->Eof()) {
      rec = std::make_shared<TRecord>();
      rec->Obj = AObj;
      rec->Id = AId;
      for (int c = 0; c < q->FieldCount(); ++c) rec->Values.insert(q->FieldName(c), q->Field(c));
    }
    q->Close();
  } catch (...) {
    q->Close();
    throw;
  }
  // A null result is stored as well, so a missing record is queried once per fill.
  FRecords.insert(key, rec);
  return rec;
}

// The first record is the one with the lowest key. Only the key is selected here; the row then
// comes through Record and its cache, although the key lookup itself repeats on each call.
std::shared_ptr<TPrintForm::TRecord> TPrintForm::FirstRecord(TObj* AObj) {
  if (!AObj->PKFld) return nullptr;
  CheckSqlIdentifier(AObj->Table(), QStringLiteral("TPrintForm"));
  CheckSqlIdentifier(AObj->PKFld->Field(), QStringLiteral("TPrintForm"));
  auto q = DB->CreateIBSQLS();
  q->SetText(Format(QStringLiteral("select first 1 %s from %s order by 1"), {AObj->PKFld->Field(), AObj->Table()}));
  int id = 0;
  try {
    q->ExecQuery();
    const bool found = !q->Eof();
    if (found) id = q->Field(0).AsInteger();
    q->Close();
    if (!found) return nullptr;
  } catch (...) {
    q->Close();
    throw;
  }
  return Record(AObj, id);
}

std::vector<std::shared_ptr<TPrintForm::TRecord>> TPrintForm::DetailRows(TObj* AChild, TFld* AFKFld, int AParentId) {
  // The child table is part of the key because link columns in different tables may share a name.
  // Parent 17 through column X of table T gives "X@T/17".
  const QString key = AFKFld->Field() + QLatin1Char('@') + AChild->Table() + QLatin1Char('/') + QString::number(AParentId);
  if (auto it = FDetails.constFind(key); it != FDetails.constEnd()) return it.value();
  std::vector<std::shared_ptr<TRecord>> rows;
  if (!AChild->PKFld) return rows;
  CheckSqlIdentifier(AFKFld->Field(), QStringLiteral("TPrintForm"));
  auto q = DB->CreateIBSQLS();
  q->SetText(RecordSelect(AChild, Format(QStringLiteral("where %s = :ID order by %s"),
                                         {AFKFld->Field(), AChild->PKFld->Field()})));
  q->ParamByName(QStringLiteral("ID")) = AParentId;
  try {
    for (q->ExecQuery(); !q->Eof(); q->Next()) {
      auto rec = std::make_shared<TRecord>();
      rec->Obj = AChild;
      for (int c = 0; c < q->FieldCount(); ++c) rec->Values.insert(q->FieldName(c), q->Field(c));
      rec->Id = rec->Values.value(AChild->PKFld->Field()).AsInteger();
      // Rows also enter the record cache, so a link leading to one of them needs no query. This
      // must come before the move below, which empties rec.
      FRecords.insert(QString::number(AChild->Id()) + QLatin1Char('/') + QString::number(rec->Id), rec);
      rows.push_back(std::move(rec));
    }
    q->Close();
  } catch (...) {
    q->Close();
    throw;
  }
  // An empty list is cached too, so a block and totals over the same detail run one statement per
  // parent.
  FDetails.insert(key, rows);
  return rows;
}
