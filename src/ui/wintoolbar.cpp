#include "wintoolbar.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QMenu>
#include <QPointer>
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

namespace {

// A tool bar that is never narrower than its buttons: none of them hides
// behind an extension arrow, and the pane that holds it keeps room for all.
class TFitToolBar : public QToolBar {
 public:
  using QToolBar::QToolBar;
  QSize minimumSizeHint() const override { return sizeHint().expandedTo(QToolBar::minimumSizeHint()); }
};

}  // namespace

bool TWinToolBtn::Enabled() const { return Btn->isEnabled(); }

void TWinToolBtn::SetEnabled(bool AValue) {
  if (!AlwaysDisable) Btn->setEnabled(AValue);
}

bool TWinToolBtn::Visible() const { return Action->isVisible(); }

void TWinToolBtn::SetVisible(bool AValue) {
  Action->setVisible(AValue);
  if (QWidget* bar = Btn->parentWidget()) bar->updateGeometry();
}

TWinToolBar::TWinToolBar(QObject* AOwner, QWidget* AParent) {
  ToolBar = new TFitToolBar(AParent);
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
  // The mouse and the keys of the grid reach the buttons; Tab moves between
  // the panes, not through the buttons.
  btn->Btn->setFocusPolicy(Qt::NoFocus);
  btn->BtnType = ABtnType;
  if (AOnClick) QObject::connect(btn->Btn, &QToolButton::clicked, btn->Btn, GuardSlot(std::move(AOnClick)));
  btn->Action = ToolBar->addWidget(btn->Btn);
  ToolBar->updateGeometry();
  FItems.push_back(std::move(btn));
  return FItems.back().get();
}

QMenu* TWinToolBar::MakeContextMenu(QWidget* AParent) const {
  auto* menu = new QMenu(AParent);
  for (const auto& b : FItems) {
    if (!b->Visible()) continue;
    QAction* a = menu->addAction(b->Btn->text());
    a->setEnabled(b->Enabled());
    // A click of the button itself: its guarded handler runs, once the
    // menu has done with the key or click that chose it. Run inside it, a
    // command with dialogs of its own would let the closed menu be deleted
    // under its own handler.
    QObject::connect(
        a, &QAction::triggered, b->Btn,
        [btn = QPointer<QToolButton>(b->Btn)] {
          if (btn && btn->isEnabled()) btn->click();
        },
        Qt::QueuedConnection);
  }
  return menu;
}

void TWinToolBar::PopupMenu(QWidget* AParent, const QPoint& AGlobalPos) const {
  QMenu* menu = MakeContextMenu(AParent);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(AGlobalPos);
}

TWinToolBtn* TWinToolBar::GetByBtnType(TBtnType ABtnType) const {
  for (const auto& b : FItems)
    if (b->BtnType == ABtnType) return b.get();
  return nullptr;
}
