#pragma once

#include <functional>
#include <memory>

#include "errors.h"
#include "ownlist.h"
#include "variant.h"

class TFld;
class TFilter;
class TFormula;
class TFormulaTree;
class TSQL;
class TAtrItem;

// Where a change of an item comes from. Scoped: its member names are those
// of the control types too.
enum class TChangeType { ctNone, ctInit, ctWinCtrlTree };

using TAtrItemNotify = std::function<void(TAtrItem* AAtrItem)>;

// One value of a record that a link field refers to and formulas read.
class TFldValue {
 public:
  TFld* Fld = nullptr;
  Variant Value;
  Variant JoinIndex;
  TOwnList<TFormulaTree> FormulaTreeList{false};
};

// An error about the value of one field; the card shows it over the
// field's control.
class ECheckFldException : public ExceptionPos {
 public:
  ECheckFldException(const QString& Msg, TAtrItem* AAtrItem) : ExceptionPos(Msg), AtrItem(AAtrItem) {}
  static ECheckFldException CreateAtrItem(const QString& Msg, TAtrItem* AAtrItem) {
    return ECheckFldException(Msg, AAtrItem);
  }
  static ECheckFldException CreateFmtAtrItem(const QString& Msg, TAtrItem* AAtrItem, const TArgs& Args) {
    return ECheckFldException(Format(Msg, Args), AAtrItem);
  }
  TAtrItem* AtrItem;
};

// The value of one field of the record being edited, with its state and
// the referenced values that formulas read through it.
class TAtrItem {
 public:
  TAtrItem();
  virtual ~TAtrItem();
  TAtrItem(const TAtrItem&) = delete;
  TAtrItem& operator=(const TAtrItem&) = delete;

  const Variant& Value() const { return FValue; }
  // Converts and stores the value, fetches the referenced values anew and
  // tells the record and the showing control.
  virtual void SetValue(const Variant& AValue);
  const Variant& OldValue() const { return FOldValue; }
  // Sets the value as an initialisation: not a change of the user.
  void InitValue(const Variant& AValue, bool AForInsert);

  QString AsString() const { return FValue.AsString(); }
  int AsInteger() const;
  bool AsBoolean() const;

  bool ForSelect() const;
  bool ForUpdate() const;

  // Registers a formula operand whose path starts with this item's field.
  void AddFormulaTree(TFormulaTree* AFormulaTree);
  Variant GetFldValue(const TFormulaTree* AFormulaTree) const;

  TOwnList<TFldValue> FldValueList{true};
  std::unique_ptr<TSQL> SQL;
  std::unique_ptr<TFilter> PKFilter;
  TFld* Fld = nullptr;
  TAtrItemNotify OnChange;
  TAtrItemNotify OnChangeForWinCtrlTree;
  TOwnList<TAtrItem> FormulaAtrItemList{false};
  bool Modified = false;
  TChangeType ChangeType = TChangeType::ctNone;
  bool ForInsert = false;
  bool NeedCalc = false;
  std::unique_ptr<TFormula> Formula;
  bool ForCard = false;
  bool ForFormula = false;
  // A link shown by the referenced record's display text: the record's
  // load reads that text with it (ReadText), not one statement a link.
  bool ForText = false;
  // The text read with the record for the value AValue, handed out once:
  // a later value, or the same one set again, is looked up afresh.
  bool TakeReadText(const Variant& AValue, QString& AText);
  void SetReadText(const Variant& AValue, const QString& AText);
  void ForgetReadText() { FReadTextKnown = false; }
  // What the stored record holds in this field as far as the record set
  // knows: read by its load or written by a store that was committed. An
  // update finds the record only while the field still holds it.
  Variant StoredValue;
  bool StoredKnown = false;

 private:
  Variant Converted(const Variant& AValue) const;
  void FetchFldValues();
  Variant FValue;
  Variant FOldValue;
  Variant FReadTextValue;
  QString FReadText;
  bool FReadTextKnown = false;
};
