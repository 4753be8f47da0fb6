#include "mdi.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "winjournal.h"
#include "desksettings.h"
#include "errors.h"
#include "tdb.h"
#include "tobj.h"
#include "windata.h"
#include "wintbl.h"
#include "wintblmodel.h"

TMDIList* MDIList = nullptr;
TMDIMaker MakeMDIConfig;

namespace {

// Tells the child's owner that the person closes it, while it still has
// its place on the screen.
class TCloseWatch : public QObject {
 public:
  TCloseWatch(QObject* AParent, TMDI* AMDI) : QObject(AParent), FMDI(AMDI) {}

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Close && FMDI->OnFormClose) FMDI->OnFormClose();
    return QObject::eventFilter(AWatched, AEvent);
  }

 private:
  TMDI* FMDI;
};

}  // namespace

TMDI::TMDI(QMdiArea* AOwner) {
  FForm = new QMdiSubWindow;
  FForm->setAttribute(Qt::WA_DeleteOnClose);
  FForm->installEventFilter(new TCloseWatch(FForm, this));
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
  Obj = AObj;
  FForm->setWindowTitle(AObj->Capt2());
  auto* body = new QWidget;
  FForm->setWidget(body);
  FWinData = std::make_unique<TWinData>(FForm, body);
  FWinData->InitByUser(AObj, nullptr, DB->CurrentUserId, true);
  FWinData->Open();
  AddJournalBtn(*FWinData->WinTbl, AObj);
  // The window comes back where the person left it on this desk; the first
  // time it takes most of the work area, wholly inside it.
  if (!DeskSettings::RestoreChild(FForm, PlaceKey())) {
    const QSize area = AOwner->viewport()->size();
    // Wide enough for every column where the work area allows.
    const int width = std::max(area.width() * 3 / 4, FWinData->ColumnsWidth() + 24);
    FForm->resize(FForm->sizeHint().expandedTo(QSize(std::min(width, area.width()), area.height() * 3 / 4)));
    DeskSettings::FitChild(FForm);
  }
  OnFormClose = [this] { DeskSettings::SaveChild(FForm, PlaceKey()); };
  // The keys of the grid (Insert, F2, Delete, F5) work at once.
  FForm->setFocusProxy(FWinData->WinTbl->Grid());
}

TMDITbl::~TMDITbl() {
  // Closed with the log-in or the program: the place is kept as well.
  if (FForm) DeskSettings::SaveChild(FForm, PlaceKey());
  FWinData.reset();
}

QString TMDITbl::PlaceKey() const { return QStringLiteral("Data_") + Obj->Table(); }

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

void TMDIList::CloseKind(TMDIType AMDIType) {
  std::vector<std::unique_ptr<TMDI>> gone;
  for (auto it = FItems.begin(); it != FItems.end();) {
    if ((*it)->MDIType == AMDIType) {
      gone.push_back(std::move(*it));
      it = FItems.erase(it);
    } else {
      ++it;
    }
  }
  gone.clear();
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
    case mtConfig:
      if (!MakeMDIConfig) RaiseErr(QStringLiteral("Конфигуратор в эту сборку программы не входит."));
      mdi = MakeMDIConfig(Owner);
      break;
  }
  mdi->MDIType = AMDIType;
  mdi->Obj = AObj;
  mdi->OnFormDestroy = [this](TMDI* m) { Remove(m); };
  mdi->Show();
  FItems.push_back(std::move(mdi));
  return FItems.back().get();
}
