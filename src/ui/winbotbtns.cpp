#include "winbotbtns.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

#include "dialogs.h"
#include "errors.h"
#include "wintoolbar.h"

TWinBotBtn::TWinBotBtn(const QString& ACaption, QWidget* AParent) : QPushButton(ACaption, AParent) {
  connect(this, &QPushButton::clicked, this, [this] { Click(); });
}

void TWinBotBtn::Click() {
  auto* form = qobject_cast<QDialog*>(Owner);
  if (form && ButtonType != btNone) form->setResult(mrNone);
  const bool ok = Guard([this] {
    if (OnClick) OnClick();
  });
  if (!ok || !form) return;  // a refusing handler keeps the form open
  if (ButtonType == btOk)
    form->done(mrOk);
  else if (ButtonType == btCancel)
    form->done(mrCancel);
}

TWinBotBtns::TWinBotBtns(QWidget* AOwner, QWidget* AParent) : QObject(AOwner), Owner(AOwner) {
  Panel = new QFrame(AParent);
  Panel->setFixedHeight(41);
  Panel->setFrameShape(QFrame::NoFrame);
  Panel->setObjectName(QStringLiteral("TWinBotBtnsPanel"));
  auto* layout = new QHBoxLayout(Panel);
  layout->setContentsMargins(0, 8, 8, 8);
  layout->setSpacing(8);
  layout->addStretch(1);
  if (AParent) DockBottom(AParent, Panel);
  if (Owner) Owner->installEventFilter(this);
}

TWinBotBtn* TWinBotBtns::AddButton(const QString& ACaption, std::function<void()> AOnClick,
                                   TButtonType AButtonType) {
  auto* b = new TWinBotBtn(ACaption, Panel);
  b->setFixedSize(75, 25);
  b->ButtonType = AButtonType;
  b->OnClick = std::move(AOnClick);
  b->Owner = Owner;
  b->setAutoDefault(false);
  if (AButtonType == btOk) b->setDefault(true);
  // After the stretch: each new button stands left of the ones before.
  static_cast<QHBoxLayout*>(Panel->layout())->insertWidget(1, b);
  FButtons.push_back(b);
  return b;
}

void TWinBotBtns::AddOkCancelBtns(std::function<void()> AOkNotifyEvent, std::function<void()> ACancelNotifyEvent) {
  AddButton(QStringLiteral("Отмена"), std::move(ACancelNotifyEvent), btCancel);
  AddButton(QStringLiteral("ОК"), std::move(AOkNotifyEvent), btOk);
  // The buttons stand right to left; Tab visits them left to right.
  QWidget::setTabOrder(GetButton(btOk), GetButton(btCancel));
}

TWinBotBtn* TWinBotBtns::GetButton(TButtonType AButtonType) const {
  for (TWinBotBtn* b : FButtons)
    if (b->ButtonType == AButtonType) return b;
  return nullptr;
}

int TWinBotBtns::Height() const { return Panel->height(); }

void TWinBotBtns::SetShowLine(bool AValue) {
  Panel->setStyleSheet(AValue ? QStringLiteral("#TWinBotBtnsPanel { border-top: 1px solid palette(mid); }")
                              : QString());
}

bool TWinBotBtns::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched != Owner || AEvent->type() != QEvent::KeyPress) return QObject::eventFilter(AWatched, AEvent);
  const auto* key = static_cast<QKeyEvent*>(AEvent);
  // Esc presses the Cancel button, so that its handler runs as on a click.
  if (key->key() == Qt::Key_Escape) {
    if (TWinBotBtn* cancel = GetButton(btCancel)) {
      if (cancel->isEnabled()) cancel->Click();
      return true;
    }
  }
  // Enter presses the button that has the focus; only when no button has
  // it does the form's default button take it.
  if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
      (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    QWidget* focused = Owner->focusWidget();
    auto* button = qobject_cast<QAbstractButton*>(focused);
    if (button && (qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)) &&
        Owner->isAncestorOf(button)) {
      if (button->isEnabled()) button->click();
      return true;
    }
  }
  return QObject::eventFilter(AWatched, AEvent);
}
