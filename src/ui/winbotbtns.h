#pragma once

#include <QPushButton>
#include <QString>
#include <functional>
#include <vector>

class QFrame;
class QWidget;

enum TButtonType { btNone, btOk, btCancel };

// A dialog button at the bottom of a form. OK and Cancel close the form
// with their result after their handler ran through; a handler that
// raises leaves the form open with no result.
class TWinBotBtn : public QPushButton {
  Q_OBJECT
 public:
  TWinBotBtn(const QString& ACaption, QWidget* AParent);
  TButtonType ButtonType = btNone;
  std::function<void()> OnClick;
  QWidget* Owner = nullptr;  // the form the button closes

  void Click();
};

// The bar of dialog buttons at the bottom of a form, filled from the right.
class TWinBotBtns : public QObject {
  Q_OBJECT
 public:
  TWinBotBtns(QWidget* AOwner, QWidget* AParent);

  QFrame* Panel = nullptr;
  QWidget* Owner = nullptr;

  TWinBotBtn* AddButton(const QString& ACaption, std::function<void()> AOnClick, TButtonType AButtonType);
  void AddOkCancelBtns(std::function<void()> AOkNotifyEvent, std::function<void()> ACancelNotifyEvent);
  TWinBotBtn* GetButton(TButtonType AButtonType) const;
  int Height() const;
  void SetShowLine(bool AValue);

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  std::vector<TWinBotBtn*> FButtons;
};
