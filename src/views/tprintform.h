#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "variant.h"

class TObj;
class TFld;

// One row of "Печатные формы": a form of an object's records.
struct TPrintFormRec {
  int Id = 0;
  QString Capt;
  QString Templ;
};

// The forms of the object AObjId in their order; none when the database
// keeps no forms.
std::vector<TPrintFormRec> PrintFormsOf(int AObjId);

// A print form's template filled for one record: HTML, ready for a text
// document. The template is HTML with placeholders in braces:
//  {Номер}                      a field of the record, by its caption;
//  {Контрагент>Название}        a path through links (an empty link gives
//                               an empty text);
//  {Наша организация>Название}  a reference book named by its caption: its
//                               first record;
//  {#Продукты сделки} … {/Продукты сделки}
//                               the text between repeated for every row of
//                               that detail, its placeholders read from the
//                               row ({№}: the row's number);
//  {Σ Продукты сделки.Сумма}    a detail's total, summed exactly;
//  {прописью Сумма}             a money value in Russian words;
//  {Дата печати}                the date of printing.
// Values are escaped for HTML. A placeholder naming nothing known stays in
// the text, red, and is listed in Unknown. Braces of a <style> block and a
// brace followed by a space are plain text.
class TPrintForm {
 public:
  TPrintForm(TObj* AObj, const QString& ATempl);
  ~TPrintForm();

  // Raises a clear message for an empty template or a record that is gone.
  QString Html(int ARecId);

  QDate PrintDate = QDate::currentDate();
  // The placeholders not understood by the last Html, as written.
  QStringList Unknown;

  static const QString UnknownStyle;

 private:
  struct TToken;
  struct TRecord;
  struct TContext;
  void Tokenize();
  void Render(size_t AFrom, size_t ATo, const TContext& ACtx, QString& AOut);
  // The end token of the block opened at AOpen; AOpen when none.
  size_t BlockEnd(size_t AOpen, size_t ATo) const;
  bool Value(const QString& AText, const TContext& ACtx, Variant& AValue, TFld*& AFld);
  bool DetailSum(const QString& AText, const TContext& ACtx, Variant& AValue, TFld*& AFld);
  std::shared_ptr<TRecord> Record(TObj* AObj, int AId);
  std::vector<std::shared_ptr<TRecord>> DetailRows(TObj* AChild, TFld* AFKFld, int AParentId);
  std::shared_ptr<TRecord> FirstRecord(TObj* AObj);
  void AppendUnknown(const QString& AText, QString& AOut);
  QString Text(const Variant& AValue, TFld* AFld);

  TObj* FObj;
  QString FTempl;
  std::vector<TToken> FTokens;
  // What this fill read: records by object and key, detail rows by link
  // and parent.
  QHash<QString, std::shared_ptr<TRecord>> FRecords;
  QHash<QString, std::vector<std::shared_ptr<TRecord>>> FDetails;
};

// A field of AObj by its caption (any case) or its column name; none when
// nothing matches.
TFld* PrintFormFld(const TObj* AObj, const QString& AName);
