/*
 * Checks message boxes as a user would meet them: real modal dialogs are opened, answered from
 * inside their own event loop, and their result, texts and position compared afterwards. A call
 * that shows a dialog blocks until it is closed, so each test queues its answer through OnModal
 * before making that call. The hooks and the exception handler are installed once, ahead of the
 * tests.
 */
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "dialogs.h"
#include "errors.h"

// Message dialogs, their placement and the application-wide error dialog on
// real widgets.
class TestDialogs : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void confirmationCaptions();
  void escapeIsNotYes();
  void placedInsideWorkArea_data();
  void placedInsideWorkArea();
  void guardShowsErrorOverControl();

 private:
  // Runs AInspect on the next modal dialog once it is shown.
  void OnModal(std::function<void(QMessageBox*)> AInspect);
};

void TestDialogs::initTestCase() {
  InstallUiHooks();
  InstallExceptionHandler();
}

void TestDialogs::OnModal(std::function<void(QMessageBox*)> AInspect) {
  // The zero timer fires in the event loop that the dialog runs, which is why this must be queued
  // before the blocking call. It re-arms itself until a message box is the active modal widget.
  QTimer::singleShot(0, this, [this, AInspect] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      OnModal(AInspect);  // not shown yet
      return;
    }
    AInspect(box);
  });
}

void TestDialogs::confirmationCaptions() {
  QStringList captions;
  QString title;
  OnModal([&](QMessageBox* box) {
    title = box->windowTitle();
    for (QAbstractButton* b : box->buttons()) captions << b->text();
    for (QAbstractButton* b : box->buttons())
      if (b->text() == QStringLiteral("&Да")) b->click();
  });
  QCOMPARE(MsgDlg(QStringLiteral("Удалить запись?"), mtConfirmation, {mbYes, mbNo}), mrYes);
  QCOMPARE(title, QStringLiteral("Подтверждение"));
  // Sorted so that the order of the buttons in the box does not matter: Д comes before Н.
  captions.sort();
  QCOMPARE(captions, (QStringList{QStringLiteral("&Да"), QStringLiteral("&Нет")}));
}

void TestDialogs::escapeIsNotYes() {
  OnModal([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
  QCOMPARE(MsgDlg(QStringLiteral("Отменить изменения?"), mtConfirmation, {mbYes, mbNo}), mrNo);
  // Closing the window is held to less than Escape: the answer may be anything but mrYes.
  OnModal([](QMessageBox* box) { box->close(); });
  QVERIFY(MsgDlg(QStringLiteral("Удалить группу?"), mtConfirmation, {mbYes, mbNo}) != mrYes);
}

void TestDialogs::placedInsideWorkArea_data() {
  QTest::addColumn<QPoint>("controlPos");
  // Positions far outside a usual screen, so a form simply centred over the control would not be
  // visible.
  QTest::newRow("right edge") << QPoint(10000, 100);
  QTest::newRow("left top corner") << QPoint(-50, -50);
  QTest::newRow("bottom edge") << QPoint(100, 10000);
}

void TestDialogs::placedInsideWorkArea() {
  QFETCH(QPoint, controlPos);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget control;
  control.setGeometry(QRect(controlPos, QSize(40, 20)));
  QWidget form;
  form.resize(300, 200);
  PlaceFormOver(&control, &form);
  QVERIFY2(area.contains(QRect(form.pos(), form.size())),
           qPrintable(QStringLiteral("%1,%2 in %3x%4").arg(form.x()).arg(form.y()).arg(area.width()).arg(area.height())));

  // In the middle, the form is centred over the control.
  control.setGeometry(area.center().x() - 20, area.center().y() - 10, 40, 20);
  PlaceFormOver(&control, &form);
  // Half of the control's 40x20 leads to its centre, half of the form's 300x200 back to the form's
  // corner.
  QCOMPARE(form.pos(), QPoint(control.x() + 20 - 150, control.y() + 10 - 100));
}

void TestDialogs::guardShowsErrorOverControl() {
  QWidget window;
  window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(0, 0, -10, -10));
  auto* edit = new QLabel(QStringLiteral("поле"), &window);
  // The label's centre lies 35 pixels from the window's right edge, so a message centred over it
  // would stick out of the work area unless it is moved back.
  edit->setGeometry(window.width() - 60, 10, 50, 20);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  QString title, text;
  QRect geometry;
  OnModal([&](QMessageBox* box) {
    title = box->windowTitle();
    text = box->text();
    geometry = box->frameGeometry();
    box->accept();
  });
  QVERIFY(!Guard([&] {
    try {
      RaiseErr(QStringLiteral("Объект не найден."));
    } catch (...) {
      // Raised while the first error is still being handled: the message is expected to put the
      // new text first and the handled one on the line below.
      RaiseErr(QStringLiteral("Не удалось открыть окно."), edit);
    }
  }));
  QCOMPARE(title, QStringLiteral("Ошибка"));
  QCOMPARE(text, QStringLiteral("Не удалось открыть окно.\nОбъект не найден."));
  QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(geometry));

  // The silent abort shows nothing: no dialog would be answered here.
  QVERIFY(!Guard([] { Abort(); }));
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
