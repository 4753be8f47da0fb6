#include "desksettings.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSettings>

namespace DeskSettings {

namespace {

QSettings Store() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tervalon"),
                   QStringLiteral("tervalon"));
}

}  // namespace

void RestoreMainWindow(QMainWindow* AForm) {
  const QByteArray stored = Store().value(QStringLiteral("MainWindow/Geometry")).toByteArray();
  if (!stored.isEmpty() && AForm->restoreGeometry(stored)) return;
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QSize size(area.width() * 9 / 10, area.height() * 9 / 10);
  AForm->resize(size);
  AForm->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void SaveMainWindow(const QMainWindow* AForm) {
  Store().setValue(QStringLiteral("MainWindow/Geometry"), AForm->saveGeometry());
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

}  // namespace DeskSettings
