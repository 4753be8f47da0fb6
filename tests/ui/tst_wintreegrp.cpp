#include <QAbstractItemModelTester>
#include <QTest>

#include "../edit/editfixture.h"
#include "wintreegrp.h"

namespace {

// A group tree whose caption prompt is played by the test.
class TTestTreeGrp : public TWinTreeGrp {
 public:
  using TWinTreeGrp::TWinTreeGrp;
  QString Answer;

 protected:
  bool InputCapt(const QString&, QString& AValue) override {
    AValue = Answer;
    return true;
  }
};

}  // namespace

// The group tree window when the stored groups change under it.
class TestWinTreeGrp : public QObject {
  Q_OBJECT
 private slots:
  void failedReloadLeavesNoNodes();
  void emptyCaptionRefused_data();
  void emptyCaptionRefused();
};

void TestWinTreeGrp::failedReloadLeavesNoNodes() {
  TEditFixture fix;
  QStringList errors;
  UiHooks().ShowError = [&](const QString& AText, QObject*) { errors << AText; };
  QWidget form;
  form.resize(400, 300);
  TTestTreeGrp t(&form, &form);
  QAbstractItemModelTester tester(t.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  t.Init(fix.Obj(QStringLiteral("PRODGRP")));
  const int services = fix.Scalar(QStringLiteral("select PRODGRP_ID from PRODGRP where PRODGRP_CAPT = 'Услуги'")).AsInteger();
  QVERIFY(t.SetFocusRecId(services));
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  // Another desk leaves a group outside the root: the tree cannot be read.
  fix.Db->Exec({QStringLiteral("insert into PRODGRP (PRODGRP_ID, PRODGRP_CAPT, PRODGRP_LFT, PRODGRP_RGT) "
                               "values (500, 'Вне дерева', 1000, 1001)")});
  t.Answer = QStringLiteral("Не сохранится");
  t.View()->setFocus();
  QTest::keyClick(t.View(), Qt::Key_F2);
  QCOMPARE(errors.size(), 1);
  QVERIFY2(errors[0].startsWith(QStringLiteral("Группы объекта \"Группа продуктов\" изменены в другом окне или на "
                                               "другом рабочем месте, а перечитать дерево групп не удалось.")),
           qPrintable(errors[0]));
  // The control holds nothing of the freed groups.
  QCOMPARE(t.Model()->rowCount(), 0);
  QVERIFY(t.RecId().IsNull());
  for (int key : {Qt::Key_F2, Qt::Key_Delete, Qt::Key_Insert}) QTest::keyClick(t.View(), Qt::Key(key));
  QCOMPARE(errors.size(), 1);
  QCOMPARE(fix.Scalar(QStringLiteral("select PRODGRP_CAPT from PRODGRP where PRODGRP_ID = %1").arg(services)).AsString(),
           QStringLiteral("Услуги"));
  UiHooks().ShowError = nullptr;
}

void TestWinTreeGrp::emptyCaptionRefused_data() {
  QTest::addColumn<int>("key");  // Insert adds, F2 renames
  QTest::addColumn<QString>("capt");
  QTest::newRow("add, empty") << int(Qt::Key_Insert) << "";
  QTest::newRow("add, blanks") << int(Qt::Key_Insert) << "   ";
  QTest::newRow("rename, empty") << int(Qt::Key_F2) << "";
}

void TestWinTreeGrp::emptyCaptionRefused() {
  QFETCH(int, key);
  QFETCH(QString, capt);
  TEditFixture fix;
  QStringList errors;
  UiHooks().ShowError = [&](const QString& AText, QObject*) { errors << AText; };
  QWidget form;
  TTestTreeGrp t(&form, &form);
  t.Init(fix.Obj(QStringLiteral("PRODGRP")));
  const QString groups = QStringLiteral("select count(*) from PRODGRP where PRODGRP_CAPT is not null and PRODGRP_CAPT <> ''");
  const int before = fix.Scalar(groups).AsInteger();
  const int services = fix.Scalar(QStringLiteral("select PRODGRP_ID from PRODGRP where PRODGRP_CAPT = 'Услуги'")).AsInteger();
  QVERIFY(t.SetFocusRecId(services));
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  t.Answer = capt;
  t.View()->setFocus();
  QTest::keyClick(t.View(), Qt::Key(key));
  QCOMPARE(errors, QStringList{QStringLiteral("Укажите название группы: пустое название недопустимо.")});
  QCOMPARE(fix.Scalar(QStringLiteral("select count(*) from PRODGRP")).AsInteger(), before);
  QCOMPARE(fix.Scalar(groups).AsInteger(), before);
  QCOMPARE(t.View()->currentIndex().data().toString(), QStringLiteral("Услуги"));
  UiHooks().ShowError = nullptr;
}

QTEST_MAIN(TestWinTreeGrp)
#include "tst_wintreegrp.moc"
