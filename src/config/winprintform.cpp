/*
 * Lets the configurator edit an object's print forms with a live preview. ExecCard finds the
 * object, runs the card modally and hands the stored id to CardChange. Inside the card the text
 * lives in the widgets until Post writes it to PRNFORM, and UpdatePreview reads the same widgets,
 * so the preview shows text not yet stored. FId decides between insert and update: it is 0 for a
 * new form and changes only after a commit.
 */
#include "winprintform.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include "errors.h"
#include "format.h"
#include "guardslot.h"
#include "ibsql.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tprintform.h"
#include "ttbl.h"
#include "winselfld.h"

namespace {

TObj* PrnFormObj() {
  TObj* o = DB->ObjList->GetObjByTable(QStringLiteral("PRNFORM"));
  if (!o) RaiseErr(QStringLiteral("В базе данных нет таблицы печатных форм: обновите базу данных."));
  return o;
}

// The latest records of the object, for the preview: key and value text.
void FillRecords(QComboBox* ABox, TObj* AObj) {
  // Without a key field the box stays empty, and the preview then says that there are no records.
  if (!AObj || !AObj->PKFld) return;
  auto q = DB->CreateIBSQLS();
  q->SetText(Format(QStringLiteral("select first 50 %s from %s order by 1 desc"), {AObj->PKFld->Field(), AObj->Table()}));
  // The ids are collected and the query closed before GetValueById is called for each one, so this
  // query is not left open during those calls.
  QList<int> ids;
  try {
    for (q->ExecQuery(); !q->Eof(); q->Next()) ids << q->Field(0).AsInteger();
    q->Close();
  } catch (...) {
    q->Close();
    throw;
  }
  for (int id : ids) {
    QString text;
    try {
      // A record whose text cannot be built, or is empty, is listed by its number, so one bad
      // record does not stop the card from opening.
      text = AObj->GetValueById(id);
    } catch (...) {
      text = QString::number(id);
    }
    ABox->addItem(text.isEmpty() ? QString::number(id) : text, id);
  }
}

}  // namespace

TWinPrintFormCard::TWinPrintFormCard(QWidget* AParent, TObj* AObj, int AId) : FObj(AObj), FId(AId) {
  FForm = new QDialog(AParent);
  // The dialog must outlive its closing: the destructor deletes it.
  FForm->setAttribute(Qt::WA_DeleteOnClose, false);
  FForm->setWindowTitle(QStringLiteral("Печатная форма"));
  FForm->resize(1100, 700);
  auto* layout = new QVBoxLayout(FForm);
  auto* fields = new QFormLayout;
  Capt = new QLineEdit(FForm);
  Capt->setMaxLength(100);
  Order = new QSpinBox(FForm);
  Order->setRange(0, 9999);
  fields->addRow(QStringLiteral("Название:"), Capt);
  fields->addRow(QStringLiteral("Порядок:"), Order);
  layout->addLayout(fields);

  auto* split = new QSplitter(Qt::Horizontal, FForm);
  auto* left = new QWidget(split);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  auto* insert = new QPushButton(QStringLiteral("Вставить поле…"), left);
  insert->setObjectName(QStringLiteral("InsertField"));
  // Not auto-default, so Enter in the name field does not press it.
  insert->setAutoDefault(false);
  bar->addWidget(new QLabel(QStringLiteral("Шаблон (HTML):"), left));
  bar->addStretch(1);
  bar->addWidget(insert);
  leftLayout->addLayout(bar);
  Templ = new QPlainTextEdit(left);
  Templ->setLineWrapMode(QPlainTextEdit::NoWrap);
  Templ->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
  leftLayout->addWidget(Templ, 1);
  auto* right = new QWidget(split);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  auto* recBar = new QHBoxLayout;
  recBar->addWidget(new QLabel(QStringLiteral("Просмотр для записи:"), right));
  Record = new QComboBox(right);
  Record->setMinimumWidth(220);
  recBar->addWidget(Record, 1);
  rightLayout->addLayout(recBar);
  Preview = new QTextBrowser(right);
  // A click on a link in the template must not replace the preview with another page.
  Preview->setOpenLinks(false);
  rightLayout->addWidget(Preview, 1);
  split->setSizes({550, 550});
  layout->addWidget(split, 1);
  auto* buttons = new QDialogButtonBox(FForm);
  QPushButton* ok = buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  ok->setAutoDefault(false);
  layout->addWidget(buttons);

  FTimer = new QTimer(FForm);
  FTimer->setSingleShot(true);
  FTimer->setInterval(400);
  QObject::connect(FTimer, &QTimer::timeout, FForm, [this] { UpdatePreview(); });
  // Each change restarts the 400 ms wait: edits at 0, 200 and 300 ms give a single preview at
  // about 700 ms.
  QObject::connect(Templ, &QPlainTextEdit::textChanged, FTimer, [this] { FTimer->start(); });
  QObject::connect(Record, &QComboBox::currentIndexChanged, FForm, [this] { UpdatePreview(); });
  QObject::connect(insert, &QPushButton::clicked, FForm, GuardSlot([this] { InsertFieldClick(); }));
  // Post raises when it cannot store, so accept is skipped and the card stays open with the text
  // as typed.
  QObject::connect(ok, &QPushButton::clicked, FForm, GuardSlot([this] {
                     Post();
                     FForm->accept();
                   }));
  QObject::connect(buttons, &QDialogButtonBox::rejected, FForm, &QDialog::reject);

  if (FId > 0) {
    auto q = DB->CreateIBSQLS();
    q->Add(QStringLiteral("select PRNFORM_CAPT, PRNFORM_TEMPL, PRNFORM_ORDER from PRNFORM"));
    q->Add(QStringLiteral("where PRNFORM_ID = :ID"));
    q->ParamByName(QStringLiteral("ID")) = FId;
    try {
      q->ExecQuery();
      if (q->Eof()) RaiseErr(QStringLiteral("Печатная форма не найдена: возможно, её удалил другой пользователь."));
      Capt->setText(q->Field(0).AsString());
      Templ->setPlainText(q->Field(1).AsString());
      // A null order is shown as 0, and the next store writes that 0.
      Order->setValue(q->Field(2).IsNull() ? 0 : q->Field(2).AsInteger());
      q->Close();
    } catch (...) {
      q->Close();
      throw;
    }
  }
  // The first item added to an empty combo box becomes current and would fire the preview; it is
  // drawn once below instead.
  Record->blockSignals(true);
  FillRecords(Record, FObj);
  Record->blockSignals(false);
  // Also stops the timer that loading the template has started.
  UpdatePreview();
}

// The parent may have deleted the dialog already; the QPointer is then null and the delete does
// nothing.
TWinPrintFormCard::~TWinPrintFormCard() { delete FForm.data(); }

bool TWinPrintFormCard::Exec() { return FForm->exec() == QDialog::Accepted; }

void TWinPrintFormCard::UpdatePreview() {
  // A direct call makes a waiting timed update needless.
  FTimer->stop();
  if (Record->currentIndex() < 0) {
    Preview->setHtml(QStringLiteral("<p><i>У объекта нет записей для просмотра.</i></p>"));
    return;
  }
  // A half-typed template may raise here, and the timer's slot has no GuardSlot around it, so
  // errors become the preview's text. Escaping shows any markup in the message literally.
  try {
    TPrintForm form(FObj, Templ->toPlainText());
    Preview->setHtml(form.Html(Record->currentData().toInt()));
  } catch (...) {
    Preview->setHtml(QStringLiteral("<p style=\"%1\">%2</p>")
                         .arg(TPrintForm::UnknownStyle, ExceptionMessage(std::current_exception()).toHtmlEscaped()));
  }
}

void TWinPrintFormCard::InsertPlaceholder(const QString& APath) {
  Templ->insertPlainText(QLatin1Char('{') + APath + QLatin1Char('}'));
  Templ->setFocus();
}

void TWinPrintFormCard::InsertFieldClick() {
  TWinSelFld chooser(FForm, FForm);
  chooser.Init(FObj);
  if (!chooser.Execute() || !chooser.Fld) return;
  QStringList steps;
  // The path holds the fields leading to the chosen one: a step Customer and the field City give
  // {Customer>City}.
  if (chooser.Path)
    for (TFld* f : *chooser.Path) steps << f->Capt();
  steps << chooser.Fld->Capt();
  InsertPlaceholder(steps.join(QLatin1Char('>')));
}

// The checks come before the transaction, so a refused name or template touches nothing in the
// database.
int TWinPrintFormCard::Post() {
  const QString capt = Capt->text().trimmed();
  const QString templ = Templ->toPlainText();
  if (capt.isEmpty()) {
    Capt->setFocus();
    RaiseErr(QStringLiteral("Укажите название печатной формы."), Capt);
  }
  // Counted in QString's UTF-16 units: 8000 pass, 8001 are refused, and a character outside the
  // basic plane counts as two.
  if (templ.size() > MaxTemplChars) {
    Templ->setFocus();
    RaiseErrFmt(QStringLiteral("Шаблон длиннее %d знаков (в нём %d): сократите его."), {MaxTemplChars, int(templ.size())},
                Templ);
  }
  TObj* prn = PrnFormObj();
  DB->StartTransaction();
  try {
    const bool isNew = FId <= 0;
    const int id = isNew ? prn->GetNewId() : FId;
    auto q = DB->CreateIBSQLC();
    if (isNew) {
      q->Add(QStringLiteral("insert into PRNFORM (PRNFORM_ID, OBJ_ID, PRNFORM_CAPT, PRNFORM_TEMPL, PRNFORM_ORDER)"));
      q->Add(QStringLiteral("values (:ID, :OBJ_ID, :CAPT, :TEMPL, :ORD)"));
      q->ParamByName(QStringLiteral("OBJ_ID")) = FObj->Id();
    } else {
      q->Add(QStringLiteral("update PRNFORM set PRNFORM_CAPT = :CAPT, PRNFORM_TEMPL = :TEMPL, PRNFORM_ORDER = :ORD"));
      q->Add(QStringLiteral("where PRNFORM_ID = :ID"));
    }
    q->ParamByName(QStringLiteral("ID")) = id;
    q->ParamByName(QStringLiteral("CAPT")) = capt;
    q->ParamByName(QStringLiteral("TEMPL")) = templ;
    q->ParamByName(QStringLiteral("ORD")) = Order->value();
    q->ExecQuery();
    // An update that matches no row raises no error by itself; without this check a form deleted
    // meanwhile would seem stored. The raise lands in the catch below and rolls back.
    if (!isNew && q->RowsAffected() == 0)
      RaiseErr(QStringLiteral("Печатная форма не найдена: возможно, её удалил другой пользователь."));
    DB->CommitTransaction();
    // Set only after the commit: a failed insert leaves the form new, while another Post after
    // success updates the same row.
    FId = id;
    return id;
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }
}

bool TWinTblPrnForm::ExecCard(bool ANew, TObjLink* ADefLink, const Variant& AParentId, int AId) {
  (void)ADefLink;
  // The forms of the object the tab shows: a new one belongs to it.
  const Variant objId = ANew ? AParentId : Variant();
  TObj* obj = nullptr;
  // A new form takes its object from the parent id, which must not be null; a stored one is looked
  // up by its own row, and a vanished row leaves obj null for the check below.
  if (ANew) {
    if (objId.IsNull()) RaiseErr(QStringLiteral("Выберите объект, для которого добавляется печатная форма."));
    obj = DB->ObjList->GetObjById(objId.AsInteger());
  } else {
    auto q = DB->CreateIBSQLS();
    q->SetText(QStringLiteral("select OBJ_ID from PRNFORM where PRNFORM_ID = :ID"));
    q->ParamByName(QStringLiteral("ID")) = AId;
    try {
      q->ExecQuery();
      if (!q->Eof()) obj = DB->ObjList->GetObjById(q->Field(0).AsInteger());
      q->Close();
    } catch (...) {
      q->Close();
      throw;
    }
  }
  if (!obj) RaiseErr(QStringLiteral("Объект печатной формы не найден."));
  TWinPrintFormCard card(Grid(), obj, ANew ? 0 : AId);
  if (!card.Exec()) return false;
  // Id is read after Exec, since a new form gets its id only in Post.
  CardChange(card.Id(), ANew);
  return true;
}
