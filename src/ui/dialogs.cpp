/*
 * Shows the program's message boxes and places forms on the screen. MsgDlg builds a box from the
 * requested type and buttons, shows it, has PlaceFormOver move it over the control, and only then
 * waits for the answer. Each button carries its own result code as a property, so the answer is
 * read back from the button that was clicked. InstallUiHooks fills the hook functions kept by
 * UiHooks(), and its error hook goes through MsgDlg; until it has run, those two hooks are not the
 * ones set here.
 */
#include "dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "errors.h"

QString AppTitle() { return QStringLiteral("Платформа Tervalon"); }

TModalResult MsgDlg(const QString& Msg, TMsgDlgType AType, std::initializer_list<TMsgDlgBtn> AButtons,
                    QWidget* AControl, const QString& ADetails) {
  // With no control the active window owns the box; that may be null, which leaves the box without
  // a parent.
  QWidget* owner = AControl ? AControl->window() : QApplication::activeWindow();
  QMessageBox box(owner);
  box.setText(Msg);
  if (!ADetails.isEmpty()) box.setDetailedText(ADetails);
  switch (AType) {
    case mtWarning: box.setIcon(QMessageBox::Warning); box.setWindowTitle(QStringLiteral("Предупреждение")); break;
    case mtError: box.setIcon(QMessageBox::Critical); box.setWindowTitle(QStringLiteral("Ошибка")); break;
    case mtInformation: box.setIcon(QMessageBox::Information); box.setWindowTitle(QStringLiteral("Информация")); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); box.setWindowTitle(QStringLiteral("Подтверждение")); break;
    case mtCustom: box.setWindowTitle(AppTitle()); break;
  }
  // The button that stands for closing the box without a choice. No and Cancel claim it whatever
  // came before, so for Yes, No, Cancel it ends as Cancel; OK takes it only while it is free, and
  // Yes does not take it.
  QAbstractButton* escape = nullptr;
  for (TMsgDlgBtn b : AButtons) {
    switch (b) {
      case mbYes: box.addButton(QStringLiteral("&Да"), QMessageBox::YesRole)->setProperty("tvResult", mrYes); break;
      case mbNo:
        escape = box.addButton(QStringLiteral("&Нет"), QMessageBox::NoRole);
        escape->setProperty("tvResult", mrNo);
        break;
      case mbOK: {
        QPushButton* ok = box.addButton(QMessageBox::Ok);
        ok->setProperty("tvResult", mrOk);
        if (!escape) escape = ok;
        break;
      }
      case mbCancel:
        escape = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
        escape->setProperty("tvResult", mrCancel);
        break;
    }
  }
  if (escape) box.setEscapeButton(escape);
  // The box takes its final size when shown: place it after that.
  box.setWindowModality(Qt::ApplicationModal);
  // The modality has to be set before this call, as Qt does not apply a change of it to a window
  // already visible.
  box.show();
  PlaceFormOver(AControl, &box);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // With neither a click nor an escape button, as in a box with Yes alone, the answer is mrCancel.
  if (!clicked) clicked = escape;
  return clicked ? TModalResult(clicked->property("tvResult").toInt()) : mrCancel;
}

void PlaceFormOver(QWidget* AControl, QWidget* AForm) {
  QSize size = AForm->frameGeometry().size();
  // A form not shown yet has no final size, so the larger of its current size and its size hint is
  // used.
  if (!AForm->isVisible()) size = AForm->size().expandedTo(AForm->sizeHint());
  QWidget* anchor = AControl;
  if (!anchor) {
    anchor = AForm->parentWidget() ? AForm->parentWidget()->window() : QApplication::activeWindow();
    // The active window can be the form itself; it is then centred on the screen's work area
    // instead of over itself.
    if (anchor == AForm) anchor = nullptr;
  }
  QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  QPoint corner;
  QSize controlSize;
  if (anchor) {
    // A window is measured with its frame, a control inside one by its own rectangle in global
    // coordinates.
    corner = anchor->isWindow() ? anchor->frameGeometry().topLeft() : anchor->mapToGlobal(QPoint(0, 0));
    controlSize = anchor->isWindow() ? anchor->frameGeometry().size() : anchor->size();
  } else {
    corner = area.topLeft();
    controlSize = area.size();
  }
  int left = corner.x() + controlSize.width() / 2 - size.width() / 2;
  int top = corner.y() + controlSize.height() / 2 - size.height() / 2;
  if (left < area.left()) left = area.left();
  // QRect::right() is the last pixel inside, hence the + 1. In an area of x 0 to 1919 a form 400
  // wide at 1700 would end at 2100, so it moves to 1920 - 400 = 1520.
  if (left + size.width() > area.right() + 1) left = area.right() + 1 - size.width();
  if (top < area.top()) top = area.top();
  if (top + size.height() > area.bottom() + 1) top = area.bottom() + 1 - size.height();
  AForm->move(left, top);
}

void InstallUiHooks() {
  UiHooks().ShowError = [](const QString& AText, QObject* AParent) {
    // The engine's own words are for whoever looks into the fault: below
    // the Russian message, behind the details button.
    const qsizetype at = AText.indexOf(QStringLiteral("\nСообщение Firebird:"));
    if (at < 0) {
      // A parent that is no widget casts to null, and MsgDlg then falls back to the active window.
      MsgDlg(AText, mtError, {mbOK}, qobject_cast<QWidget*>(AParent));
    } else {
      // The + 1 drops the line break, so the details begin with the marker's own words.
      MsgDlg(AText.left(at), mtError, {mbOK}, qobject_cast<QWidget*>(AParent), AText.mid(at + 1));
    }
  };
  UiHooks().ShowDebug = [](const QString& AText) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(AppTitle());
    box.setText(AText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
  };
}
