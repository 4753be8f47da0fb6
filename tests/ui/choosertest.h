#pragma once

#include <QAbstractItemView>
#include <QDialog>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include "winbotbtns.h"

// Presses the bottom bar's button of that type on a dialog.
inline void PressBotBtn(QDialog* AForm, TButtonType AType) {
  for (TWinBotBtn* b : AForm->findChildren<TWinBotBtn*>())
    if (b->ButtonType == AType) {
      QTest::mouseClick(b, Qt::LeftButton);
      return;
    }
}

// The row below AParent whose text (in any column) is AText.
inline QModelIndex FindRow(QAbstractItemModel* AModel, const QString& AText, const QModelIndex& AParent = {}) {
  for (int r = 0; r < AModel->rowCount(AParent); ++r)
    for (int c = 0; c < AModel->columnCount(AParent); ++c)
      if (AModel->index(r, c, AParent).data().toString() == AText) return AModel->index(r, 0, AParent);
  return QModelIndex();
}

// In the value chooser: focuses the row showing AText and presses OK.
inline void ChooseRow(QDialog* ASel, const QString& AText) {
  auto* grid = ASel->findChild<QTableView*>();
  QVERIFY(grid);
  const QModelIndex row = FindRow(grid->model(), AText);
  QVERIFY2(row.isValid(), qPrintable(AText));
  grid->setCurrentIndex(row);
  PressBotBtn(ASel, btOk);
}

// In the field chooser: walks down the captions as a user does, opening
// each key with the Right arrow, focuses the last one and presses OK.
inline void ChooseField(QDialog* ASel, const QStringList& ACaptions) {
  auto* tree = ASel->findChild<QTreeView*>(QStringLiteral("TWinTreeObj"));
  QVERIFY(tree);
  QModelIndex at;
  for (int k = 0; k < ACaptions.size(); ++k) {
    if (at.isValid()) {
      tree->setCurrentIndex(at);
      QTest::keyClick(tree, Qt::Key_Right);
      QVERIFY(tree->isExpanded(at));
    }
    at = FindRow(tree->model(), ACaptions[k], at);
    QVERIFY2(at.isValid(), qPrintable(ACaptions[k]));
  }
  tree->setCurrentIndex(at);
  PressBotBtn(ASel, btOk);
}
