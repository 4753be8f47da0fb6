/*
 * Fills a print template for one record and hands the HTML to a TPrintJob, which shows or saves
 * it. Each preview or PDF fills the template anew, so it carries the record as it is at that
 * moment. The menu half looks up the forms when the menu opens, but the record only when a form is
 * chosen.
 */
#include "printformprint.h"

#include <QMenu>
#include <QPagedPaintDevice>
#include <QTextDocument>

#include "errors.h"
#include "guardslot.h"
#include "printpreview.h"
#include "tobj.h"

TPrintFormPrint::TPrintFormPrint(TObj* AObj, const TPrintFormRec& AForm, int ARecId)
    : FObj(AObj), FForm(AForm), FRecId(ARecId) {}

TPrintFormPrint::~TPrintFormPrint() = default;

// Unknown is replaced on each call; when the filling raises, it keeps what the call before left
// there.
QString TPrintFormPrint::Html() {
  TPrintForm form(FObj, FForm.Templ);
  QString html = form.Html(FRecId);
  Unknown = form.Unknown;
  return html;
}

TPrintJob TPrintFormPrint::MakeJob() {
  const QString html = Html();
  TPrintJob job;
  job.Title = FForm.Capt;
  // The HTML is captured by value and this is not, so the job may outlive the form it came from.
  // Each call lays out a fresh document, which lets the preview paint repeatedly.
  job.Paint = [html](QPagedPaintDevice& ADevice) {
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    doc.setHtml(html);
    doc.print(&ADevice);
    return true;
  };
  return job;
}

void TPrintFormPrint::ExecPreview(QWidget* AParent) { MakeJob().ExecPreview(AParent); }

bool TPrintFormPrint::SavePdf(const QString& AFileName) { return MakeJob().SavePdf(AFileName); }

bool HasPrintForms(const TObj* AObj) { return AObj && !PrintFormsOf(AObj->Id()).empty(); }

void FillPrintFormMenu(QMenu* AMenu, QWidget* AParent, std::function<TObj*()> AObj, std::function<Variant()> ARecId) {
  QObject::connect(AMenu, &QMenu::aboutToShow, AMenu, [=] {
    AMenu->clear();
    Guard([&] {
      TObj* obj = AObj();
      if (!obj) return;
      for (const TPrintFormRec& f : PrintFormsOf(obj->Id())) {
        QAction* a = AMenu->addAction(f.Capt);
        QObject::connect(a, &QAction::triggered, AMenu, GuardSlot([=] {
                           const Variant id = ARecId();
                           // Asked at the click: the current row may have changed since the menu
                           // was filled.
                           if (id.IsNull())
                             RaiseErr(QStringLiteral("Нет записи для печати: выберите строку или сохраните карточку."),
                                      AParent);
                           TPrintFormPrint(obj, f, id.AsInteger()).ExecPreview(AParent);
                         }));
      }
      if (AMenu->isEmpty()) AMenu->addAction(QStringLiteral("Печатных форм нет"))->setEnabled(false);
    });
  });
}
