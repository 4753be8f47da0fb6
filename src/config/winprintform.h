#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include "variant.h"
#include "wintbl.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTextBrowser;
class QTimer;
class TObj;

// The card of a print form in the configurator: its name, order and
// template, "Вставить поле…" with the field chooser (paths through links
// too), and beside the text a live preview of the form filled for a chosen
// record of the object.
class TWinPrintFormCard {
 public:
  // A new form of AObj (AId 0) or the stored form AId.
  TWinPrintFormCard(QWidget* AParent, TObj* AObj, int AId);
  ~TWinPrintFormCard();
  TWinPrintFormCard(const TWinPrintFormCard&) = delete;
  TWinPrintFormCard& operator=(const TWinPrintFormCard&) = delete;

  // Shows the card modally; true when the form was stored.
  bool Exec();
  // Checks and stores the form in one transaction (raises a clear message
  // and changes nothing when it cannot); the form's id afterwards.
  int Post();
  // Fills the preview from the template as it stands now.
  void UpdatePreview();
  // Puts "{path}" of a field where the cursor of the template stands.
  void InsertPlaceholder(const QString& APath);
  void InsertFieldClick();

  QDialog* Form() const { return FForm; }
  // The form's id: 0 until a new one is stored.
  int Id() const { return FId; }
  QLineEdit* Capt = nullptr;
  QSpinBox* Order = nullptr;
  QPlainTextEdit* Templ = nullptr;
  QComboBox* Record = nullptr;
  QTextBrowser* Preview = nullptr;

  // The longest template the column keeps.
  static constexpr int MaxTemplChars = 8000;

 private:
  QPointer<QDialog> FForm;
  TObj* FObj;
  int FId;
  QTimer* FTimer = nullptr;
};

// The "Печатные формы" tab of the configurator: the forms of the focused
// object, added and changed in their own card.
class TWinTblPrnForm : public TWinTbl {
 public:
  using TWinTbl::TWinTbl;

 protected:
  bool ExecCard(bool ANew, TObjLink* ADefLink, const Variant& AParentId, int AId) override;
};
