/*
 * Checks what is answered before any window opens: first by calling the option check directly with
 * each row's arguments, then by running the built program in a child process whose environment
 * names no display. A last test shows a message box and looks for Qt's own button captions in
 * Russian. The first two tests get their rows from the matching _data slots, which Qt Test runs
 * before them, so the column names and types there must agree with the QFETCH lines.
 */
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "qttranslations.h"
#include "startoptions.h"

// What the program answers before its window opens, and Qt's own texts.
class TestStartup : public QObject {
  Q_OBJECT
 private slots:
  void options_data();
  void options();
  void programWithoutDisplay_data();
  void programWithoutDisplay();
  void qtTextsAreRussian();
};

void TestStartup::options_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<bool>("display");
  QTest::addColumn<bool>("start");
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("text");  // a part of what it prints
  QTest::newRow("nothing") << QStringList{} << true << true << 0 << "";
  // Qt's own options pass with one dash or two, and with the value as the next argument or after
  // "=".
  QTest::newRow("qt options") << QStringList{"-style", "Fusion", "--reverse", "-stylesheet=a.qss", "-geometry", "800x600"}
                              << true << true << 0 << "";
  QTest::newRow("version") << QStringList{"--version"} << false << false << 0 << "tervalon 0.";
  QTest::newRow("help") << QStringList{"-h"} << false << false << 0 << "Использование: tervalon";
  QTest::newRow("unknown") << QStringList{"--bogus"} << true << false << 2 << "неизвестный параметр \"--bogus\"";
  // A bad option is answered before the display is looked at: without a display this still gives
  // 2, while no arguments at all give 1.
  QTest::newRow("unknown without display") << QStringList{"--bogus"} << false << false << 2 << "\"--bogus\"";
  QTest::newRow("flag with a value") << QStringList{"-reverse=1"} << true << false << 2 << "\"-reverse=1\"";
  QTest::newRow("value missing") << QStringList{"-style"} << true << false << 2 << "не указано значение параметра \"-style\"";
  QTest::newRow("an argument") << QStringList{"base.fdb"} << true << false << 2 << "лишний аргумент \"base.fdb\"";
  QTest::newRow("no display") << QStringList{} << false << false << 1 << "нет графического дисплея";
  // A platform named on the command line makes up for the missing display.
  QTest::newRow("platform named") << QStringList{"-platform", "offscreen"} << false << true << 0 << "";
}

void TestStartup::options() {
  QFETCH(QStringList, args);
  QFETCH(bool, display);
  QFETCH(bool, start);
  QFETCH(int, code);
  QFETCH(QString, text);
  const TStartAnswer a = CheckStartOptions(args, display);
  QCOMPARE(a.Start, start);
  QCOMPARE(a.ExitCode, code);
  // An empty text is contained in any string, so those rows are decided by the other checks.
  QVERIFY2((a.Out + a.Err).contains(text), qPrintable(a.Out + a.Err));
  // One stream only: success leaves Err empty, a failure leaves Out empty.
  QVERIFY(code == 0 ? a.Err.isEmpty() : a.Out.isEmpty());
}

void TestStartup::programWithoutDisplay_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("text");
  QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "неизвестный параметр \"--bogus\"";
  QTest::newRow("no display") << QStringList{} << 1 << "нет графического дисплея";
  QTest::newRow("version") << QStringList{"--version"} << 0 << "tervalon ";
}

void TestStartup::programWithoutDisplay() {
  QFETCH(QStringList, args);
  QFETCH(int, code);
  QFETCH(QString, text);
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM goes too: a value set for the test run would be inherited and could let the
  // child start without a display.
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(v));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(TERVALON_PROGRAM), args);
  // Also false when the program could not be started at all.
  QVERIFY(p.waitForFinished(60000));
  QCOMPARE(p.exitStatus(), QProcess::NormalExit);  // never an abort
  QCOMPARE(p.exitCode(), code);
  const QString all = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
  QVERIFY2(all.contains(text), qPrintable(all));
}

void TestStartup::qtTextsAreRussian() {
  QVERIFY(InstallQtTranslations(qApp));
  QMessageBox box;
  box.setText(QStringLiteral("Не удалось открыть базу данных."));
  // The detailed text is what makes the box add its details button, looked for below.
  box.setDetailedText(QStringLiteral("Сообщение Firebird: …"));
  box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  box.show();
  QStringList texts;
  for (QAbstractButton* b : box.findChildren<QAbstractButton*>()) texts << b->text().remove(QLatin1Char('&'));
  QVERIFY2(texts.contains(QStringLiteral("Показать подробности...")), qPrintable(texts.join('|')));
  QVERIFY2(texts.contains(QStringLiteral("Отмена")), qPrintable(texts.join('|')));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
