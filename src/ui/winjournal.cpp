/*
 * Lists the changes of an object's records in a flat table, filtered by period, person and text,
 * and exports the same selection to a file. Reload and Export both read the filter widgets, let
 * JournalSQL build a statement with the conditions in use and pass the same values to BindJournal;
 * the flags and the bound values have to agree. Check boxes and the person list reload at once,
 * typing and date changes through a timer. Reload stops at MaxRows, while Export sets no limit.
 */
#include "winjournal.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include "guardslot.h"
#include "histddl.h"
#include "ibsql.h"
#include "tblexport.h"
#include "tdb.h"
#include "thistory.h"
#include "tobj.h"
#include "wintbl.h"
#include "wintblexport.h"
#include "wintoolbar.h"

namespace {

// The order is binding: caption i belongs to query field i, both in the cells Reload builds and in
// the columns Export declares. The query's field 8 has no caption; it only serves the formatting
// of the values.
const QStringList Captions{QStringLiteral("Когда"), QStringLiteral("Кто"),   QStringLiteral("Запись"),
                           QStringLiteral("Действие"), QStringLiteral("Поле"), QStringLiteral("Было"),
                           QStringLiteral("Стало"), QStringLiteral("Изменено системой")};

QStandardItem* Cell(const QString& AText) {
  auto* i = new QStandardItem(AText);
  i->setEditable(false);
  return i;
}

}  // namespace

TWinJournal::TWinJournal(TObj* AObj, QWidget* AParent) : QDialog(AParent), FObj(AObj) {
  setObjectName(QStringLiteral("TWinJournal"));
  setWindowTitle(QStringLiteral("Журнал изменений: %1").arg(AObj->Capt2()));
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  UseFrom = new QCheckBox(QStringLiteral("с"), this);
  // The dates are mere suggestions at first: both check boxes start unchecked, so the window opens
  // without a period.
  From = new QDateEdit(QDate::currentDate().addMonths(-1), this);
  UseTo = new QCheckBox(QStringLiteral("по"), this);
  To = new QDateEdit(QDate::currentDate(), this);
  for (QDateEdit* d : {From, To}) {
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  }
  Person = new QComboBox(this);
  Person->setObjectName(QStringLiteral("JournalPerson"));
  // The empty data means no person filter. As the first item added, this one is also current when
  // the window opens.
  Person->addItem(QStringLiteral("Все"), QString());
  auto q = DB->CreateIBSQLS();
  q->SetText(QStringLiteral("select USR_LOGIN, USR_NAME from USR order by USR_NAME"));
  q->ForEachRow([&] { Person->addItem(q->Field(1).AsString(), q->Field(0).AsString()); });
  Search = new QLineEdit(this);
  Search->setObjectName(QStringLiteral("JournalSearch"));
  Search->setPlaceholderText(QStringLiteral("Поиск (Ctrl+F)"));
  Search->setClearButtonEnabled(true);
  auto* exportBtn = new QPushButton(QStringLiteral("Экспорт…"), this);
  exportBtn->setObjectName(QStringLiteral("JournalExport"));
  exportBtn->setAutoDefault(false);
  bar->addWidget(new QLabel(QStringLiteral("Период:"), this));
  bar->addWidget(UseFrom);
  bar->addWidget(From);
  bar->addWidget(UseTo);
  bar->addWidget(To);
  bar->addWidget(new QLabel(QStringLiteral("Кто:"), this));
  bar->addWidget(Person);
  bar->addWidget(Search, 1);
  bar->addWidget(exportBtn);
  layout->addLayout(bar);
  View = new QTableView(this);
  View->setObjectName(QStringLiteral("JournalView"));
  Model = new QStandardItemModel(this);
  View->setModel(Model);
  View->setAlternatingRowColors(true);
  View->setSelectionBehavior(QAbstractItemView::SelectRows);
  View->verticalHeader()->setDefaultSectionSize(View->fontMetrics().height() + 6);
  View->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(View, 1);
  Count = new QLabel(this);
  layout->addWidget(Count);

  // The statement runs after a short pause in typing.
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setInterval(300);
  connect(timer, &QTimer::timeout, this, GuardSlot([this] { Reload(); }));
  // start() on a running timer begins the wait again: three letters typed 100 ms apart cause one
  // reload, 300 ms after the last.
  connect(Search, &QLineEdit::textChanged, timer, [timer] { timer->start(); });
  for (QCheckBox* c : {UseFrom, UseTo}) connect(c, &QCheckBox::toggled, this, GuardSlot([this] { Reload(); }));
  for (QDateEdit* d : {From, To}) connect(d, &QDateEdit::dateChanged, timer, [timer] { timer->start(); });
  // Connected only now, after the list was filled: adding the first item changes the current index
  // and would have run Reload before its widgets existed.
  connect(Person, &QComboBox::currentIndexChanged, this, GuardSlot([this] { Reload(); }));
  connect(exportBtn, &QPushButton::clicked, this, GuardSlot([this] { ExportClick(); }));
  auto* find = new QShortcut(QKeySequence::Find, this);
  // With the old text selected, the next key typed replaces it.
  connect(find, &QShortcut::activated, Search, [this] { Search->setFocus(); Search->selectAll(); });
  resize(1000, 560);
  // The first fill comes last, since Reload reads the filter widgets and writes to the model, the
  // view and the count label.
  Reload();
}

// An invalid date stands for an open end; the callers test isValid() to leave the condition out of
// the statement.
QDate TWinJournal::FromDate() const { return UseFrom->isChecked() ? From->date() : QDate(); }
QDate TWinJournal::ToDate() const { return UseTo->isChecked() ? To->date() : QDate(); }

void TWinJournal::Reload() {
  Model->clear();
  Model->setHorizontalHeaderLabels(Captions);
  const QString person = Person->currentData().toString();
  // A search of blanks alone becomes empty here and so adds no condition.
  const QString search = Search->text().trimmed();
  auto q = DB->CreateIBSQLS();
  q->SetText(JournalSQL(FromDate().isValid(), ToDate().isValid(), !person.isEmpty(), !search.isEmpty()));
  BindJournal(*q, FObj->Table(), FObj->Id(), FromDate(), ToDate(), person, search);
  int rows = 0;
  bool more = false;
  try {
    for (q->ExecQuery(); !q->Eof(); q->Next()) {
      // Tested before a row is added, so the limit is reported only when a further row exists:
      // with MaxRows at 10000, exactly 10000 rows end at Eof and are counted normally, while 10001
      // set the flag.
      if (rows == MaxRows) {
        more = true;
        break;
      }
      // A partial change, with just the table and the field filled in, tells HistValueText whose
      // values it formats.
      THistChange c;
      c.Table = FObj->Table();
      c.Field = q->Field(8).AsString();
      // The time arrives as text; one that does not fit this pattern gives an invalid QDateTime
      // and an empty cell.
      const QDateTime t = QDateTime::fromString(q->Field(0).AsString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      QList<QStandardItem*> row{Cell(t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))),
                                Cell(q->Field(1).AsString()),
                                Cell(q->Field(2).AsString()),
                                Cell(q->Field(3).AsString()),
                                Cell(q->Field(4).AsString()),
                                Cell(HistValueText(c, q->Field(5))),
                                Cell(HistValueText(c, q->Field(6))),
                                Cell(q->Field(7).AsString())};
      Model->appendRow(row);
      ++rows;
    }
    q->Close();
  } catch (...) {
    // The query is closed on the failing path too, and the error goes on to the caller.
    q->Close();
    throw;
  }
  // The old and new values, columns 5 and 6, are left out because they may be long; the last
  // column stretches by itself.
  for (int c = 0; c < 5; ++c) View->resizeColumnToContents(c);
  Count->setText(more ? QStringLiteral("Показаны первые %1 изменений: уточните период, человека или поиск; экспорт "
                                       "выгрузит все.")
                            .arg(MaxRows)
                      : QStringLiteral("Изменений: %1").arg(rows));
}

// The filters are read from the widgets at the call, so text typed a moment ago counts even if the
// timer has not yet refreshed the table.
void TWinJournal::Export(const QString& AFileName) {
  const QString person = Person->currentData().toString();
  const QString search = Search->text().trimmed();
  TTblExport e;
  e.SQL = JournalSQL(FromDate().isValid(), ToDate().isValid(), !person.isEmpty(), !search.isEmpty());
  // Column 2 is declared as an integer, the others as strings.
  for (int i = 0; i < Captions.size(); ++i)
    e.Columns.push_back({Captions[i], i, i == 2 ? ftInt : ftString});
  const QDate from = FromDate(), to = ToDate();
  const QString table = FObj->Table();
  const int objId = FObj->Id();
  // The lambda copies the filter values and touches no widget, so the binding still fits the SQL
  // built above while events are processed during the export.
  e.Execute = [=](TIBSQL& AQuery) {
    BindJournal(AQuery, table, objId, from, to, person, search);
    AQuery.ExecQuery();
  };
  // The range 0 to 0 gives a busy bar, as the number of rows is not known beforehand.
  QProgressDialog dlg(QStringLiteral("Выгрузка изменений в файл \"%1\"…").arg(QFileInfo(AFileName).fileName()),
                      QStringLiteral("Отмена"), 0, 0, this);
  dlg.setWindowTitle(QStringLiteral("Экспорт"));
  dlg.setWindowModality(Qt::WindowModal);
  dlg.setMinimumDuration(150);
  e.OnProgress = [&dlg](qint64 ARows) {
    dlg.setLabelText(QStringLiteral("Выгружено изменений: %1").arg(ARows));
    // The export runs in this thread, so without handling events here a click on "Отмена" would
    // never be noticed.
    QCoreApplication::processEvents();
    return !dlg.wasCanceled();
  };
  // The format follows the name finally chosen, not the filter picked in the dialog.
  const TExportFormat format = ExportFormatOfFile(AFileName);
  if (e.Write(AFileName, format) < 0) return;
}

void TWinJournal::ExportClick() {
  QFileDialog dlg(this, QStringLiteral("Экспорт журнала изменений"));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
  dlg.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файла:"));
  dlg.setLabelText(QFileDialog::Accept, QStringLiteral("Сохранить"));
  dlg.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
  dlg.setNameFilters({TWinTblExport::XlsxFilter, TWinTblExport::CsvFilter});
  dlg.setDefaultSuffix(QStringLiteral("xlsx"));
  // Keeps the suffix in step with the filter: "a" typed without one becomes "a.csv" under the CSV
  // filter and "a.xlsx" otherwise.
  QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString& AFilter) {
    dlg.setDefaultSuffix(AFilter == TWinTblExport::CsvFilter ? QStringLiteral("csv") : QStringLiteral("xlsx"));
  });
  dlg.selectFile(QStringLiteral("Журнал изменений - %1.xlsx").arg(FObj->Capt2()));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  const QString file = dlg.selectedFiles().constFirst();
  Export(file);
}

void AddJournalBtn(TWinTbl& AWinTbl, TObj* AObj) {
  if (!AObj || !AWinTbl.WinToolBar) return;
  bool kept = HistOn(*AObj);
  // With history off now, a single row in HIST_READ for the object's table is enough to offer the
  // button.
  if (!kept) {
    auto q = DB->CreateIBSQLS();
    q->SetText(QStringLiteral("select first 1 1 from HIST_READ where HIST_TABLE = :T"));
    q->ParamByName(QStringLiteral("T")) = AObj->Table();
    q->ExecQuery();
    kept = !q->Eof();
    q->Close();
  }
  if (!kept) return;
  QWidget* parent = AWinTbl.Panel();
  // The panel's window is looked up at the click, not now. The journal is shown modeless and
  // deletes itself on closing, so several may be open; AObj must outlive the button.
  AWinTbl.WinToolBar->AddBtn(btOther, QStringLiteral("Журнал изменений"), [AObj, parent] {
    auto* w = new TWinJournal(AObj, parent ? parent->window() : nullptr);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
  });
}
