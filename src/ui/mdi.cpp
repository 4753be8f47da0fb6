#include "mdi.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "errors.h"
#include "tdb.h"
#include "tobj.h"
#include "windata.h"
#include "wintbl.h"
#include "wintblmodel.h"

TMDIList* MDIList = nullptr;

TMDI::TMDI(QMdiArea* AOwner) {
  FForm = new QMdiSubWindow;
  FForm->setAttribute(Qt::WA_DeleteOnClose);
  AOwner->addSubWindow(FForm);
  FDestroyed = QObject::connect(FForm, &QObject::destroyed, [this] {
    FForm = nullptr;
    if (OnFormDestroy) OnFormDestroy(this);
  });
}

TMDI::~TMDI() {
  QObject::disconnect(FDestroyed);
  delete FForm.data();
}

void TMDI::Show() {
  FForm->show();
  if (FForm->mdiArea()) FForm->mdiArea()->setActiveSubWindow(FForm);
  FForm->raise();
}

TMDITbl::TMDITbl(QMdiArea* AOwner, TObj* AObj) : TMDI(AOwner) {
  FForm->setWindowTitle(AObj->Capt2());
  auto* body = new QWidget;
  FForm->setWidget(body);
  FWinData = std::make_unique<TWinData>(FForm, body);
  FWinData->InitByUser(AObj, nullptr, DB->CurrentUserId, true);
  FWinData->Open();
  // The child was added before it had its contents: give it room for them.
  const QSize area = AOwner->viewport()->size();
  FForm->resize(FForm->sizeHint().expandedTo(QSize(area.width() * 3 / 4, area.height() * 3 / 4)));
  // The keys of the grid (Insert, F2, Delete, F5) work at once.
  FForm->setFocusProxy(FWinData->WinTbl->Grid());
}

TMDITbl::~TMDITbl() { FWinData.reset(); }

TMDIList::TMDIList(QMdiArea* AOwner) : Owner(AOwner) {}

TMDIList::~TMDIList() {
  // Each child closes its window; none of them reaches back into the list.
  std::vector<std::unique_ptr<TMDI>> items;
  items.swap(FItems);
  items.clear();
}

void TMDIList::Remove(TMDI* AMDI) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& p) { return p.get() == AMDI; });
  if (it == FItems.end()) return;
  std::unique_ptr<TMDI> gone = std::move(*it);
  FItems.erase(it);
}

TMDI* TMDIList::Show(TMDIType AMDIType, TObj* AObj) {
  for (const auto& m : FItems)
    if (m->MDIType == AMDIType && m->Obj == AObj) {
      m->Show();
      return m.get();
    }
  std::unique_ptr<TMDI> mdi;
  switch (AMDIType) {
    case mtNone: mdi = std::make_unique<TMDI>(Owner); break;
    case mtObj: mdi = std::make_unique<TMDITbl>(Owner, AObj); break;
    case mtConfig: RaiseErr(QStringLiteral("Конфигуратор ещё не готов."));
  }
  mdi->MDIType = AMDIType;
  mdi->Obj = AObj;
  mdi->OnFormDestroy = [this](TMDI* m) { Remove(m); };
  mdi->Show();
  FItems.push_back(std::move(mdi));
  return FItems.back().get();
}
