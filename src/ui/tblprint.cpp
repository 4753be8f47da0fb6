/*
 * Lays a grid out on paper. Column widths become device pixels, the page count comes from
 * RowCount, and rows are then drawn straight from the open statement, held by a small cursor
 * class. The place on the page is kept in y and onPage; when a page is full, beginPage draws the
 * next heading, captions and footer and puts y back at the top. The page count has to be settled
 * before the first row is read, because the footer of page one already shows it. A false from
 * OnProgress or Execute ends the print with false.
 */
#include "tblprint.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <memory>

#include "errors.h"
#include "ibsql.h"
#include "tdb.h"
#include "tsql.h"
#include "variant.h"

namespace {

// Gives -1 for a type that is not a sum; RightAligned and GridCellText test for >= 0 to tell sums
// apart.
int Decimals(TFldType AFldType) {
  switch (AFldType) {
    case ftNum182: return 2;
    case ftNum183: return 3;
    case ftNum184: return 4;
    default: return -1;
  }
}

bool RightAligned(TFldType AFldType) { return AFldType == ftPK || AFldType == ftInt || Decimals(AFldType) >= 0; }

// Millimetres of the page left for columns (A4 less the margins).
constexpr double PortraitMm = 210 - 25;
constexpr double LandscapeMm = 297 - 25;
constexpr double MmPerPx = 25.4 / 96;

// The statement of a print, read row by row.
class TCursor {
 public:
  TCursor(const QString& ASQL, const TSQL* AParams) : Q(DB->CreateIBSQLS()) {
    Q->SetText(ASQL);
    if (AParams) AParams->SetParams(*Q);
  }
  // False when the statement was cancelled.
  bool Open(const std::function<bool(TIBSQL&)>& AExecute) {
    // AExecute takes the place of ExecQuery and has to bring the statement to its first row
    // itself, since Print tests Eof straight afterwards.
    if (AExecute) return AExecute(*Q);
    Q->ExecQuery();
    return true;
  }
  // The body runs before Q is destroyed, so ReleaseLater still has a live statement; this also
  // covers the early returns of Print.
  ~TCursor() { Q->ReleaseLater(); }
  TIBSQL* operator->() const { return Q.get(); }

 private:
  std::unique_ptr<TIBSQL> Q;
};

}  // namespace

QString GridCellText(const Variant& AValue, TFldType AFldType) {
  if (AValue.IsNull()) return {};
  // A false flag gives an empty cell, just as null does.
  if (AFldType == ftBoolean) return AValue == Variant(1) ? QStringLiteral("да") : QString();
  if (const int decimals = Decimals(AFldType); decimals >= 0) return CurrToGroupedStr(AValue.AsCurrency(), decimals);
  return AValue.AsString();
}

// 185 mm at 25.4 / 96 mm a pixel is 699.2, cut to 699: seven columns of the default 100 pixels
// turn the page to landscape, six do not.
int TTblPrint::PortraitWidthPx() { return int(PortraitMm / MmPerPx); }

QPageLayout::Orientation TTblPrint::Orientation() const {
  int width = 0;
  for (const TPrintColumn& c : Columns) width += c.Width;
  return width > PortraitWidthPx() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// An early return needs no clean-up: the painter ends in its destructor. FPages counts the pages
// begun, so a stop asked for before page 3 leaves it at 2.
bool TTblPrint::Print(QPagedPaintDevice& ADevice) {
  FPages = 0;
  QPainter p;
  if (!p.begin(&ADevice)) RaiseErr(QStringLiteral("Не удалось начать печать: устройство печати недоступно."));
  const QRect page(0, 0, ADevice.width(), ADevice.height());
  const double dotsPerMm = ADevice.logicalDpiX() / 25.4;

  QFont font(QStringLiteral("DejaVu Sans"), 8);
  QFont bold = font;
  bold.setBold(true);
  QFont title = font;
  title.setPointSize(12);
  title.setBold(true);
  const QFontMetrics fm(font, &ADevice);
  const QFontMetrics fmTitle(title, &ADevice);
  const int rowH = fm.height() * 3 / 2;
  const int pad = std::max(1, fm.averageCharWidth() / 2);

  // Column edges in device pixels: the screen widths, shrunk to the page;
  // a date keeps room for all of it, the other columns share the rest.
  const int dateW = fm.horizontalAdvance(QStringLiteral("00.00.0000")) + 2 * pad;
  std::vector<double> w;
  double fixed = 0, free = 0;
  for (const TPrintColumn& c : Columns) {
    // From screen pixels to millimetres to device dots: 100 pixels at 300 dpi give 312.5. The
    // fraction is kept until the edges are set.
    w.push_back(c.Width * MmPerPx * dotsPerMm);
    if (c.FldType == ftDate) {
      w.back() = std::max(w.back(), double(dateW));
      fixed += w.back();
    } else {
      free += w.back();
    }
  }
  // On a page 2000 dots wide, with 300 for dates and 3400 for the rest, the rest shrinks by 1700 /
  // 3400 = 0.5. With nothing but dates the test on free avoids a division by zero.
  const double scale = free > 0 && fixed + free > page.width() ? std::max(0.0, page.width() - fixed) / free : 1.0;
  // Holds one edge more than there are columns: column c spans x[c] to x[c + 1]. The minimum of
  // two pads keeps the text width inside a cell from going negative.
  std::vector<int> x{0};
  for (size_t c = 0; c < Columns.size(); ++c)
    x.push_back(x.back() + std::max(2 * pad, int(Columns[c].FldType == ftDate ? w[c] : w[c] * scale)));

  const int headH = fmTitle.height() + rowH / 2;  // title and date
  const int footH = rowH * 2;                     // page number
  const int bodyTop = headH + rowH;               // below the captions
  // At least one row a page, as the page count divides by it.
  const int perPage = std::max(1, (page.height() - bodyTop - footH) / rowH);
  // The totals line may take up to three lines (a sum per currency).
  const int totalsRows = Totals.isEmpty() ? 0 : std::min(3, perPage);
  qint64 pages = std::max<qint64>(1, (RowCount + perPage - 1) / perPage);
  // With 40 rows a page, 79 rows and three totals lines, the second page holds 39 rows; 39 + 3 >
  // 40 makes it three pages. The test before the totals are drawn does the same sum, so the two
  // must change together.
  if (RowCount - (pages - 1) * perPage + totalsRows > perPage) ++pages;  // the totals on a page of their own
  const int pagesInt = int(std::min<qint64>(pages, INT_MAX));

  const QString date = Date.toString(QStringLiteral("dd.MM.yyyy"));
  int y = bodyTop;
  auto beginPage = [&](int APage) {
    // The painter's begin has already opened the first page; newPage here would put a blank sheet
    // in front.
    if (APage > 1) ADevice.newPage();
    FPages = APage;
    p.setFont(title);
    p.drawText(QRect(0, 0, page.width() - fm.horizontalAdvance(date) - 4 * pad, fmTitle.height()),
               Qt::AlignLeft | Qt::AlignVCenter, fmTitle.elidedText(Title, Qt::ElideRight, page.width() * 3 / 4));
    p.setFont(font);
    p.drawText(QRect(0, 0, page.width(), fmTitle.height()), Qt::AlignRight | Qt::AlignVCenter, date);
    // The column captions.
    p.setFont(bold);
    const QRect caps(0, headH, x.back(), rowH);
    p.fillRect(caps, QColor(232, 232, 232));
    for (size_t c = 0; c < Columns.size(); ++c) {
      const QRect cell(x[c], headH, x[c + 1] - x[c], rowH);
      p.drawRect(cell);
      p.drawText(cell.adjusted(pad, 0, -pad, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetrics(bold, &ADevice).elidedText(Columns[c].Capt, Qt::ElideRight, cell.width() - 2 * pad));
    }
    p.setFont(font);
    // If more rows come than RowCount said, the total follows the page number: "6 из 6", not "6 из
    // 5".
    p.drawText(QRect(0, page.height() - footH + rowH / 2, page.width(), rowH), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("Страница %1 из %2").arg(APage).arg(std::max(APage, pagesInt)));
    y = bodyTop;
  };

  int pageNo = 1;
  if (OnProgress && !OnProgress(pageNo, pagesInt)) return false;
  // Drawn before the statement runs, so a grid without rows still prints its title and captions.
  beginPage(pageNo);
  int onPage = 0;
  TCursor q(SQL, Params);
  if (!q.Open(Execute)) return false;
  for (; !q->Eof(); q->Next()) {
    // Tested before a row rather than after it, so an exactly full last page is not followed by an
    // empty one.
    if (onPage == perPage) {
      ++pageNo;
      if (OnProgress && !OnProgress(pageNo, pagesInt)) return false;
      beginPage(pageNo);
      onPage = 0;
    }
    for (size_t c = 0; c < Columns.size(); ++c) {
      const QRect cell(x[c], y, x[c + 1] - x[c], rowH);
      p.drawRect(cell);
      // Line breaks become spaces, as a cell has a single line. The frame is already drawn, so an
      // empty cell keeps it.
      const QString text = GridCellText(q->Field(Columns[c].Tag), Columns[c].FldType).simplified();
      if (text.isEmpty()) continue;
      const QRect inner = cell.adjusted(pad, 0, -pad, 0);
      const bool right = RightAligned(Columns[c].FldType);
      const int need = fm.horizontalAdvance(text);
      if (right && need > inner.width()) {
        // A number is never cut: it is narrowed to its cell.
        p.save();
        p.translate(inner.left(), inner.top());
        // Only the width is scaled: a number needing 120 dots in a 90-dot cell is drawn at 0.75 in
        // a 120-dot rectangle, which comes out 90 wide.
        p.scale(double(inner.width()) / need, 1.0);
        p.drawText(QRect(0, 0, need, inner.height()), Qt::AlignRight | Qt::AlignVCenter, text);
        p.restore();
        continue;
      }
      p.drawText(inner, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                 fm.elidedText(text, Qt::ElideRight, inner.width()));
    }
    y += rowH;
    ++onPage;
  }
  if (!Totals.isEmpty()) {
    // totalsRows is at most perPage, so a fresh page has room for the totals.
    if (onPage + totalsRows > perPage) {
      ++pageNo;
      if (OnProgress && !OnProgress(pageNo, pagesInt)) return false;
      beginPage(pageNo);
    }
    p.setFont(bold);
    p.drawText(QRect(0, y + pad, page.width(), rowH * totalsRows), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               Totals);
  }
  p.end();
  return true;
}
