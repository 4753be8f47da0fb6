#include "desksettings.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSettings>

#include <cmath>

namespace DeskSettings {

namespace {

QSettings Store() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tervalon"),
                   QStringLiteral("tervalon"));
}

}  // namespace

void RestoreMainWindow(QMainWindow* AForm) {
  QSettings s = Store();
  // The client area's own place: a window manager that adds its frame
  // around a restored frame place would move the window down by its title
  // bar at every start.
  const QRect place = s.value(QStringLiteral("MainWindow/Place")).toRect();
  const QByteArray stored = s.value(QStringLiteral("MainWindow/Geometry")).toByteArray();
  if (place.isValid()) {
    AForm->setGeometry(place);
    if (s.value(QStringLiteral("MainWindow/Maximized"), false).toBool())
      AForm->setWindowState(AForm->windowState() | Qt::WindowMaximized);
  } else if (stored.isEmpty() || !AForm->restoreGeometry(stored)) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize size(area.width() * 9 / 10, area.height() * 9 / 10);
    AForm->resize(size);
    AForm->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    return;
  }
  // Kept on a larger screen or beside one that is gone: brought inside.
  FitToScreen(AForm);
}

void SaveMainWindow(const QMainWindow* AForm) {
  QSettings s = Store();
  s.setValue(QStringLiteral("MainWindow/Place"), AForm->normalGeometry());
  s.setValue(QStringLiteral("MainWindow/Maximized"), AForm->isMaximized());
  s.remove(QStringLiteral("MainWindow/Geometry"));
}

bool RestoreChild(QMdiSubWindow* AForm, const QString& AKey) {
  QSettings s = Store();
  s.beginGroup(QStringLiteral("Windows/") + AKey);
  const QRect place = s.value(QStringLiteral("Place")).toRect();
  const bool maximized = s.value(QStringLiteral("Maximized"), false).toBool();
  s.endGroup();
  if (!place.isValid()) return false;
  AForm->setGeometry(place);
  FitChild(AForm);
  if (maximized) AForm->showMaximized();
  return true;
}

void SaveChild(const QMdiSubWindow* AForm, const QString& AKey) {
  QSettings s = Store();
  s.beginGroup(QStringLiteral("Windows/") + AKey);
  const bool maximized = AForm->isMaximized();
  // A maximised window keeps the place it had before, so that it comes back
  // there once restored.
  if (!maximized || !s.contains(QStringLiteral("Place"))) s.setValue(QStringLiteral("Place"), AForm->geometry());
  s.setValue(QStringLiteral("Maximized"), maximized);
  s.endGroup();
}

void FitChild(QMdiSubWindow* AForm) {
  if (!AForm->mdiArea() || AForm->isMaximized()) return;
  const QSize area = AForm->mdiArea()->viewport()->size();
  if (area.isEmpty()) return;
  QRect r = AForm->geometry();
  r.setSize(r.size().boundedTo(area).expandedTo(AForm->minimumSize()));
  if (r.right() >= area.width()) r.moveRight(area.width() - 1);
  if (r.bottom() >= area.height()) r.moveBottom(area.height() - 1);
  if (r.left() < 0) r.moveLeft(0);
  if (r.top() < 0) r.moveTop(0);
  AForm->setGeometry(r);
}

void TileChildren(QMdiArea* AArea) {
  QList<QMdiSubWindow*> children;
  for (QMdiSubWindow* w : AArea->subWindowList())
    if (w->isVisible() && !w->isMinimized()) children << w;
  const QSize area = AArea->viewport()->size();
  if (children.isEmpty() || area.isEmpty()) return;
  const int n = int(children.size());
  // No more columns than the widest least width allows.
  int least = 1;
  for (QMdiSubWindow* w : children) least = std::max(least, w->minimumSizeHint().expandedTo(w->minimumSize()).width());
  const int cols = std::clamp(std::min(int(std::ceil(std::sqrt(double(n)))), area.width() / least), 1, n);
  const int rows = (n + cols - 1) / cols;
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* w = children[i];
    if (w->isMaximized()) w->showNormal();
    const int row = i / cols;
    // The last row shares the whole width among the windows left.
    const int inRow = row == rows - 1 ? n - row * cols : cols;
    const int col = i - row * cols;
    const int x0 = area.width() * col / inRow, x1 = area.width() * (col + 1) / inRow;
    const int y0 = area.height() * row / rows, y1 = area.height() * (row + 1) / rows;
    w->setGeometry(QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)));
    // A window that cannot be that small keeps its least size, inside.
    FitChild(w);
  }
}

void FitToScreen(QWidget* AForm) {
  if (AForm->isMaximized() || AForm->isFullScreen()) return;
  const QRect frame = AForm->frameGeometry();
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = AForm->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The frame around the client area, as the window system draws it.
  const QSize margins = frame.size() - AForm->geometry().size();
  QRect r = AForm->geometry();
  r.setSize(r.size().boundedTo(area.size() - margins).expandedTo(AForm->minimumSize()));
  QRect f(r.topLeft() - (AForm->geometry().topLeft() - frame.topLeft()), r.size() + margins);
  if (f.right() > area.right()) f.moveRight(area.right());
  if (f.bottom() > area.bottom()) f.moveBottom(area.bottom());
  if (f.left() < area.left()) f.moveLeft(area.left());
  if (f.top() < area.top()) f.moveTop(area.top());
  // A window already inside is left where it is: moving a framed window to
  // its own frame's place shifts it by the border on some window managers
  // (a pixel at every start under openbox).
  if (r.size() != AForm->geometry().size()) AForm->resize(r.size());
  if (f.topLeft() != frame.topLeft()) AForm->move(f.topLeft());
}

}  // namespace DeskSettings
