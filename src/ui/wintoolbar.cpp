#include "wintoolbar.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "guardslot.h"

static QVBoxLayout* VerticalLayout(QWidget* AParent) {
  if (auto* l = qobject_cast<QVBoxLayout*>(AParent->layout())) return l;
  auto* l = new QVBoxLayout(AParent);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return l;
}

void DockTop(QWidget* AParent, QWidget* AWidget) { VerticalLayout(AParent)->insertWidget(0, AWidget); }

void DockBottom(QWidget* AParent, QWidget* AWidget) { VerticalLayout(AParent)->addWidget(AWidget); }

bool TWinToolBtn::Enabled() const { return Btn->isEnabled(); }

void TWinToolBtn::SetEnabled(bool AValue) {
  if (!AlwaysDisable) Btn->setEnabled(AValue);
}

bool TWinToolBtn::Visible() const { return Action->isVisible(); }

void TWinToolBtn::SetVisible(bool AValue) { Action->setVisible(AValue); }

TWinToolBar::TWinToolBar(QObject* AOwner, QWidget* AParent) {
  ToolBar = new QToolBar(AParent);
  FToolBarAlive = ToolBar;
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  ToolBar->setMovable(false);
  ToolBar->setFloatable(false);
  if (AParent) DockTop(AParent, ToolBar);
  (void)AOwner;  // the tool bar control belongs to its parent widget
}

TWinToolBar::~TWinToolBar() {
  FItems.clear();
  delete FToolBarAlive.data();  // the parent may have taken it already
}

TWinToolBtn* TWinToolBar::AddBtn(TBtnType ABtnType, const QString& ACapt, std::function<void()> AOnClick) {
  auto btn = std::make_unique<TWinToolBtn>();
  btn->Btn = new QToolButton(ToolBar);
  btn->Btn->setText(ACapt);
  btn->Btn->setToolButtonStyle(Qt::ToolButtonTextOnly);
  btn->Btn->setAutoRaise(true);
  btn->BtnType = ABtnType;
  if (AOnClick) QObject::connect(btn->Btn, &QToolButton::clicked, btn->Btn, GuardSlot(std::move(AOnClick)));
  btn->Action = ToolBar->addWidget(btn->Btn);
  FItems.push_back(std::move(btn));
  return FItems.back().get();
}

TWinToolBtn* TWinToolBar::GetByBtnType(TBtnType ABtnType) const {
  for (const auto& b : FItems)
    if (b->BtnType == ABtnType) return b.get();
  return nullptr;
}
