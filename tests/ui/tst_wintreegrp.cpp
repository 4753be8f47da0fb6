#include <QAbstractItemModelTester>
#include <QTest>
#include <functional>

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
  void deepTreeShowsLevelsAsExpanded();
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

namespace {

// The statements that put the groups AChildren (id: child ids) under the
// root 1 as a nested set; every other group goes, products to the root.
QStringList GroupTree(const QMap<int, QList<int>>& AChildren) {
  QStringList s{QStringLiteral("update PROD set PRODGRP_ID = 1"), QStringLiteral("delete from PRODGRP where PRODGRP_ID <> 1")};
  int n = 0;
  std::function<void(int)> number = [&](int AId) {
    const int lft = ++n;
    for (int c : AChildren.value(AId)) number(c);
    const int rgt = ++n;
    s << (AId == 1 ? QStringLiteral("update PRODGRP set PRODGRP_LFT = %2, PRODGRP_RGT = %3 where PRODGRP_ID = %1")
                   : QStringLiteral("insert into PRODGRP (PRODGRP_ID, PRODGRP_CAPT, PRODGRP_LFT, PRODGRP_RGT) "
                                    "values (%1, 'Группа %1', %2, %3)"))
             .arg(AId)
             .arg(lft)
             .arg(rgt);
  };
  number(1);
  return s;
}

}  // namespace

void TestWinTreeGrp::deepTreeShowsLevelsAsExpanded() {
  // Root: 5010 (a chain 5100 -> 5101 -> ... -> 5129), 5020 (two leaves),
  // 5030; keys far above those the generator gives.
  QMap<int, QList<int>> children{{1, {5010, 5020, 5030}}, {5010, {5100}}, {5020, {5021, 5022}}};
  for (int id = 5100; id < 5129; ++id) children[id] = {id + 1};
  TEditFixture fix(GroupTree(children));
  QStringList errors;
  UiHooks().ShowError = [&](const QString& AText, QObject*) { errors << AText; };
  QWidget form;
  form.resize(400, 600);
  TTestTreeGrp t(&form, &form);
  QAbstractItemModelTester tester(t.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  t.Init(fix.Obj(QStringLiteral("PRODGRP")));
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  TWinTreeGrpModel* m = t.Model();
  const QModelIndex root = m->index(0, 0);
  auto child = [&](const QModelIndex& AParent, int ARow) { return m->index(ARow, 0, AParent); };
  auto id = [&](const QModelIndex& AIndex) { return m->NodeOf(AIndex)->Item->Id(); };

  // The first level shows; below it only the promise of children.
  QCOMPARE(m->rowCount(root), 3);
  const QModelIndex chain = child(root, 0);
  QCOMPARE(id(chain), 5010);
  QVERIFY(m->hasChildren(chain));
  QCOMPARE(m->rowCount(chain), 0);
  QVERIFY(!t.View()->isExpanded(chain));
  QVERIFY(!m->hasChildren(child(root, 2)));

  // Expanding by the keyboard makes the next level, and that one only.
  t.View()->setFocus();
  t.View()->setCurrentIndex(chain);
  QTest::keyClick(t.View(), Qt::Key_Right);
  QVERIFY(t.View()->isExpanded(chain));
  QCOMPARE(m->rowCount(chain), 1);
  QCOMPARE(id(child(chain, 0)), 5100);
  QCOMPARE(m->rowCount(child(chain, 0)), 0);
  QVERIFY(m->hasChildren(child(chain, 0)));

  // A deep group is found: its path opens and it has the focus.
  QVERIFY(t.SetFocusRecId(5129));
  QCOMPARE(t.RecId(), Variant(5129));
  QCOMPARE(t.View()->currentIndex().data().toString(), QStringLiteral("Группа 5129"));
  int depth = 0;
  for (QModelIndex p = t.View()->currentIndex().parent(); p.isValid(); p = p.parent(), ++depth)
    QVERIFY2(t.View()->isExpanded(p), qPrintable(p.data().toString()));
  QCOMPARE(depth, 31);
  QVERIFY(!t.SetFocusRecId(9999));
  QCOMPARE(t.RecId(), Variant(5129));

  // A group added under one whose children were never shown appears once,
  // after its stored siblings.
  const QModelIndex leaves = child(root, 1);
  QCOMPARE(m->rowCount(leaves), 0);
  QVERIFY(t.SetFocusRecId(5020));
  t.Answer = QStringLiteral("Новая");
  t.AddGrp();
  QVERIFY(errors.isEmpty());
  QCOMPARE(m->rowCount(leaves), 3);
  QCOMPARE(id(child(leaves, 0)), 5021);
  QCOMPARE(id(child(leaves, 1)), 5022);
  QCOMPARE(child(leaves, 2).data().toString(), QStringLiteral("Новая"));
  QVERIFY(t.View()->isExpanded(leaves));
  UiHooks().ShowError = nullptr;
}

QTEST_MAIN(TestWinTreeGrp)
#include "tst_wintreegrp.moc"
