/*
 * Runs one Paint callback against either a printer inside Qt's preview dialog or a PDF writer,
 * both set to the page of Layout. The preview's extra button leads through AskSavePdf to SavePdf,
 * so a job painted on the screen is painted again for the file. A false from Paint closes the
 * preview or abandons the file. The folder chosen last is shared by all jobs while the program
 * runs.
 */
#include "printpreview.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QToolBar>

#include "errors.h"
#include "format.h"

const QString TPrintJob::PdfFilter = QStringLiteral("Документ PDF (*.pdf)");
QPrintPreviewDialog* TPrintJob::OpenPreview = nullptr;

namespace {

// Empty until a file is first chosen; returned by reference so that AskSavePdf can assign to it.
QString& LastFolder() {
  static QString folder;
  return folder;
}

}  // namespace

QPageLayout TPrintJob::Layout() const {
  // QMarginsF takes left, top, right, bottom: upright A4 of 210 x 297 mm leaves 185 x 277 mm to
  // draw on.
  return QPageLayout(QPageSize(QPageSize::A4), Orientation, QMarginsF(15, 10, 10, 10), QPageLayout::Millimeter);
}

void TPrintJob::ExecPreview(QWidget* AParent) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(Layout());
  printer.setDocName(Title);
  QPrintPreviewDialog dlg(&printer, AParent);
  dlg.setWindowTitle(QStringLiteral("Предварительный просмотр — ") + Title);
  dlg.resize(1000, 760);
  // Qt asks for the pages again whenever it needs them, for one after a change of the page setup,
  // so Paint must bear repeated calls.
  QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [this, &dlg](QPrinter* APrinter) {
    Guard([&] {
      if (!Paint(*APrinter)) dlg.reject();
    });
  });
  // The bar is found by its type among the dialog's children; without one the preview still opens,
  // just with no PDF button.
  if (auto* bar = dlg.findChild<QToolBar*>()) {
    bar->addSeparator();
    QAction* pdf = bar->addAction(QStringLiteral("Сохранить в PDF"));
    pdf->setObjectName(QStringLiteral("SavePdf"));
    pdf->setToolTip(QStringLiteral("Сохранить в PDF"));
    QObject::connect(pdf, &QAction::triggered, &dlg, [this, &dlg] { Guard([&] { AskSavePdf(&dlg); }); });
  }
  OpenPreview = &dlg;
  dlg.exec();
  OpenPreview = nullptr;
}

bool TPrintJob::SavePdf(const QString& AFileName) {
  QSaveFile file(AFileName);
  if (!file.open(QIODevice::WriteOnly))
    RaiseErrFmt(QStringLiteral("Не удалось записать файл \"%s\": %s."),
                {QDir::toNativeSeparators(AFileName), file.errorString()});
  {
    // The inner block destroys the writer before commit() below, so nothing still writes to the
    // file when it takes its final name.
    QPdfWriter pdf(&file);
    pdf.setResolution(300);
    pdf.setTitle(Title);
    pdf.setCreator(QStringLiteral("Tervalon"));
    pdf.setPageLayout(Layout());
    if (!Paint(pdf)) {
      file.cancelWriting();
      return false;
    }
  }
  if (!file.commit())
    RaiseErrFmt(QStringLiteral("Не удалось записать файл \"%s\": %s."),
                {QDir::toNativeSeparators(AFileName), file.errorString()});
  return true;
}

void TPrintJob::AskSavePdf(QWidget* AParent) {
  QString folder = LastFolder();
  if (folder.isEmpty() || !QDir(folder).exists())
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  QString name = Title;
  // Characters that file systems refuse become underscores: "Акт 5/7" is offered as "Акт 5_7". A
  // title of blanks alone gets the general name below.
  name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
  if (name.trimmed().isEmpty()) name = QStringLiteral("Документ");
  QFileDialog dlg(AParent, QStringLiteral("Сохранить в PDF"), folder);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
  dlg.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
  dlg.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файла:"));
  dlg.setLabelText(QFileDialog::Accept, QStringLiteral("Сохранить"));
  dlg.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
  dlg.setNameFilters({PdfFilter});
  dlg.setDefaultSuffix(QStringLiteral("pdf"));
  dlg.selectFile(name + QStringLiteral(".pdf"));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  QString file = dlg.selectedFiles().constFirst();
  // Only a name with no suffix is completed: "report" becomes "report.pdf", while "report.v2"
  // stays.
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".pdf");
  // Remembered before the writing, so the folder is kept even when SavePdf raises.
  LastFolder() = QFileInfo(file).absolutePath();
  SavePdf(file);
}
