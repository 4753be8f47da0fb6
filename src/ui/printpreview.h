#pragma once

#include <QPageLayout>
#include <QString>
#include <functional>

class QPagedPaintDevice;
class QPrintPreviewDialog;
class QWidget;

// What is printed, on any paged device: Qt's print preview, a printer, or a
// PDF file. Paint draws every page on the device it is given and returns
// false when the user stopped it.
class TPrintJob {
 public:
  std::function<bool(QPagedPaintDevice& ADevice)> Paint;
  QPageLayout::Orientation Orientation = QPageLayout::Portrait;
  // The document's name: the preview's caption and the PDF's suggested name.
  QString Title;

  // Qt's print preview with "Печать…" and "Сохранить в PDF" on its bar.
  void ExecPreview(QWidget* AParent);
  // Writes a PDF under AFileName; false when Paint was stopped: nothing is
  // then left under the name, and a file that was there stays as it was.
  // Raises when the file cannot be written.
  bool SavePdf(const QString& AFileName);
  // Asks for a file name and writes the PDF.
  void AskSavePdf(QWidget* AParent);

  // The page all printing uses: A4, margins of 15 mm (10 mm at the top and
  // the bottom of a grid).
  QPageLayout Layout() const;

  static const QString PdfFilter;
  // Set by the preview while it is open (tests reach its bar through it).
  static QPrintPreviewDialog* OpenPreview;
};
