#pragma once

#include <QDateEdit>
#include <QString>
#include <functional>

// The date picker of cards: the day, month and year are walked by the
// arrow keys, Tab leaves the control at once, and a date that is not in
// the calendar (31.02.2025) is refused as typed rather than changed into
// another one: it stays in the control with InputError set, the person is
// told on leaving the control or on Enter, and leaving the control keeps it for correction.
class TDateEdit : public QDateEdit {
 public:
  TDateEdit(const QDate& ADate, QWidget* AParent);

  // Why the text is no date; empty when it is one (or not typed whole).
  QString InputError() const { return FInputError; }
  // The text became a date again, or stopped being one.
  std::function<void()> OnInputErrorChange;

  // Why the text ("31.02.2025", dd.MM.yyyy) names no day of the calendar;
  // empty for a real date and for a text not typed whole.
  static QString ImpossibleDate(const QString& AText);

 protected:
  QValidator::State validate(QString& AText, int& APos) const override;
  bool focusNextPrevChild(bool ANext) override;
  void focusOutEvent(QFocusEvent* AEvent) override;
  void focusInEvent(QFocusEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  void TextChanged(const QString& AText);
  void TellInputError();
  QString FInputError;
};
