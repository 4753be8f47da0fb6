/*
 * Logs the user in, in a fixed order: account, connection, version gate, loading of the model,
 * check of the user. A failure at the gate or later undoes the connection and travels on to the
 * Guard around the OK button, which keeps the dialog open for another try. The dialog ends with
 * mrOk only when each step has passed.
 */
#include "loginform.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>

#include "dialogs.h"
#include "errors.h"
#include "tdb.h"
#include "termsignal.h"
#include "tobj.h"
#include "upgradeform.h"

namespace {

// The password edit shows a star for each typed character, whatever the
// desktop's style draws by default.
class TStarStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint AHint, const QStyleOption* AOption, const QWidget* AWidget,
                QStyleHintReturn* AReturn) const override {
    if (AHint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(AHint, AOption, AWidget, AReturn);
  }
};

QLineEdit* LabeledEdit(QWidget* AParent, const QString& ALabel, int ALeft, int ATop) {
  auto* edit = new QLineEdit(AParent);
  // At least 21 pixels high, and more where the desktop's style needs it.
  const int h = std::max(21, edit->sizeHint().height());
  edit->setGeometry(ALeft, ATop, 233, h);
  auto* label = new QLabel(ALabel, AParent);
  label->setBuddy(edit);
  label->adjustSize();
  // The label's height is known only after adjustSize; it then sits 3 pixels above the edit.
  label->move(ALeft, ATop - label->height() - 3);
  return edit;
}

}  // namespace

TLoginForm::TLoginForm(QWidget* AOwner) : QDialog(AOwner) {
  setWindowTitle(QStringLiteral("Авторизация"));
  setFixedSize(284, 161);
  leLogin = LabeledEdit(this, QStringLiteral("Логин"), 24, 29);
  leLogin->setText(QStringLiteral("telmar"));
  lePass = LabeledEdit(this, QStringLiteral("Пароль"), 24, 77);
  lePass->setEchoMode(QLineEdit::Password);
  auto* stars = new TStarStyle;
  // setStyle does not take ownership, so the edit is made the parent that frees the style.
  stars->setParent(lePass);
  lePass->setStyle(stars);
  pb = new QProgressBar(this);
  pb->setGeometry(24, 112, 233, 2);
  pb->setTextVisible(false);
  pb->setValue(0);
  btOk = new QPushButton(QStringLiteral("ОК"), this);
  btOk->setGeometry(101, 123, 75, 25);
  btOk->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btCancel->setGeometry(182, 123, 75, 25);
  setTabOrder(leLogin, lePass);
  setTabOrder(lePass, btOk);
  setTabOrder(btOk, btCancel);
  connect(btOk, &QPushButton::clicked, this, [this] {
    setResult(mrNone);
    // Guard answers true when nothing was thrown; otherwise it has dealt with the error and the
    // dialog goes on.
    if (Guard([this] { btOkClick(); })) {
      done(mrOk);
      return;
    }
    // Another try: what is typed next replaces the password.
    lePass->setFocus(Qt::OtherFocusReason);
    lePass->selectAll();
  });
  connect(btCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TLoginForm::btOkClick() {
  pb->setValue(0);
  DB->SetLoginAccount(leLogin->text(), lePass->text());
  DB->Connect();
  // Attaching lets the client library take the termination signals, so they are taken back before
  // the steps that follow.
  TakeTermSignals();
  bool stale = false;
  try {
    stale = GateDatabaseVersion(this);
  } catch (...) {
    // The gate can fail with the connection open or already closed, so it is dropped only if it is
    // there.
    if (DB->Connected) DB->Disconnect();
    throw;
  }
  // The handler captures this dialog, so both ways out of the loading clear it before the dialog
  // can go away.
  DB->ObjList->NotifyPosition = [this](int APosition, int AMax) {
    // A maximum of 0 would turn the bar into a busy indicator.
    pb->setMaximum(std::max(AMax, 1));
    pb->setValue(std::min(APosition, pb->maximum()));
    // Loading keeps the event loop from running, so the bar has to be painted at once to be seen
    // moving.
    pb->repaint();
  };
  try {
    // The inner try only chooses the message; whatever leaves it reaches the outer handler, which
    // does the undoing.
    try {
      DB->Init();
    } catch (...) {
      // The program's own description is newer: what it needs may be missing.
      if (stale)
        RaiseErr(QStringLiteral("База данных не обновлена до версии этой программы, и без обновления программа не "
                                "может с ней работать. Войдите снова и выберите \"Обновить базу данных\"."));
      throw;
    }
    DB->Login(leLogin->text(), lePass->text());
  } catch (...) {
    DB->ObjList->NotifyPosition = nullptr;
    // The model is let go while the connection is still there, in the same order as the main
    // window's LogOut.
    DB->Deinit();
    DB->Disconnect();
    throw;
  }
  DB->ObjList->NotifyPosition = nullptr;
}
