#include "wintblsearch.h"

#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>

#include "guardslot.h"
#include "keyfilter.h"
#include "tsql.h"

TWinTblSearch::TWinTblSearch(QWidget* APanel, std::function<void()> AApply, std::function<void()> ALeave) {
  FEdit = new QLineEdit(APanel);
  FEdit->setObjectName(QStringLiteral("TWinTblSearch"));
  FEdit->setPlaceholderText(QStringLiteral("Поиск (Ctrl+F)"));
  FEdit->setClearButtonEnabled(true);
  FEdit->setMaxLength(TSQL::SearchMaxLength);
  APanel->layout()->addWidget(FEdit);
  // The statement runs after a short pause in typing, not on every key.
  FTimer = new QTimer(FEdit);
  FTimer->setSingleShot(true);
  FTimer->setInterval(300);
  QObject::connect(FEdit, &QLineEdit::textChanged, FTimer, [t = FTimer.data()] { t->start(); });
  QObject::connect(FTimer, &QTimer::timeout, FEdit, GuardSlot(AApply));
  QLineEdit* edit = FEdit;
  FEdit->installEventFilter(new TKeyFilter(FEdit, [edit, AApply, ALeave](QKeyEvent* AKey) {
    if (AKey->key() == Qt::Key_Escape && !edit->text().isEmpty()) {
      edit->clear();
      Guard(AApply);
      return true;
    }
    if (AKey->key() == Qt::Key_Down || AKey->key() == Qt::Key_Return || AKey->key() == Qt::Key_Enter) {
      // Enter goes no further: in a card it would store the card. The grid
      // takes the keys on from the first line found.
      Guard(AApply);
      ALeave();
      return true;
    }
    return false;
  }));
  auto* find = new QShortcut(QKeySequence::Find, APanel);
  find->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(find, &QShortcut::activated, FEdit, [edit] {
    edit->setFocus(Qt::ShortcutFocusReason);
    edit->selectAll();
  });
}

QString TWinTblSearch::Text() const { return FEdit ? FEdit->text().trimmed() : QString(); }

void TWinTblSearch::Stop() {
  if (FTimer) FTimer->stop();
}

void TWinTblSearch::Again() {
  if (FTimer) FTimer->start();
}
