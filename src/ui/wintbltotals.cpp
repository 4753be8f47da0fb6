#include "wintbltotals.h"

#include "statementwait.h"

#include <QLabel>
#include <QLocale>
#include <QTimer>

#include "errors.h"
#include "ibsql.h"
#include "tdb.h"
#include "tfld.h"
#include "tsql.h"
#include "wintbl.h"
#include "wintblmodel.h"

namespace {

int Decimals(TFldType AFldType) {
  switch (AFldType) {
    case ftNum182: return 2;
    case ftNum183: return 3;
    case ftNum184: return 4;
    default: return -1;
  }
}

}  // namespace

TWinTblTotals::TWinTblTotals(TWinTbl& AWinTbl, QWidget* AParent) : FWinTbl(AWinTbl), FTimer(new QTimer) {
  FLabel = new QLabel(AParent);
  FLabel->setObjectName(QStringLiteral("TWinTblTotals"));
  FLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FLabel->setContentsMargins(4, 2, 4, 2);
  FLabel->hide();
  FTimer->setSingleShot(true);
  FTimer->setInterval(0);
  QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] {
    // A failure shows in the line itself: the grid stays usable and no
    // dialog comes up after every refresh.
    try {
      Update();
    } catch (...) {
      if (FLabel) FLabel->setText(QStringLiteral("Итоги не подсчитаны: ") + ExceptionMessage(std::current_exception()));
    }
  });
}

TWinTblTotals::~TWinTblTotals() = default;

void TWinTblTotals::Schedule() {
  Columns.clear();
  for (int c = 0; c < int(FWinTbl.ColumnTags().size()); ++c)
    if (TFld* f = FWinTbl.ColumnFld(c); f && Decimals(f->FldType()) >= 0) Columns.push_back(c);
  if (FLabel) FLabel->setVisible(!Columns.empty());
  if (Columns.empty()) return;
  FTimer->start();
}

void TWinTblTotals::Cancel() { FTimer->stop(); }

void TWinTblTotals::Update() {
  FTimer->stop();
  if (Columns.empty() || !FWinTbl.SelectOpen()) return;
  if (TStatementWait::Running()) {
    // A sort or search runs on the connection: counted after it.
    FTimer->start();
    return;
  }
  std::vector<int> tags;
  for (int c : Columns) tags.push_back(FWinTbl.ColumnTags()[size_t(c)]);
  auto q = DB->CreateIBSQLS();
  q->SetText(FWinTbl.SelectSQL->GetSumSQL(tags));
  FWinTbl.SelectSQL->SetParams(*q);
  try {
    q->ExecQuery();
    Rows = q->Field(0).AsInt64();
    Sums.clear();
    for (size_t i = 0; i < Columns.size(); ++i) {
      const Variant& v = q->Field(int(i) + 1);
      Sums.push_back(v.IsNull() ? Currency{} : v.AsCurrency());
    }
    q->Close();
  } catch (...) {
    q->Close();
    throw;
  }
  QStringList parts{QStringLiteral("Итого — строк: %1").arg(QLocale().toString(Rows))};
  const QStringList& captions = FWinTbl.Model()->Captions;
  for (size_t i = 0; i < Columns.size(); ++i) {
    const int c = Columns[i];
    parts << captions.value(c) + QStringLiteral(": ") +
                 CurrToGroupedStr(Sums[i], Decimals(FWinTbl.ColumnFld(c)->FldType()));
  }
  if (FLabel) FLabel->setText(parts.join(QStringLiteral(";   ")));
}
