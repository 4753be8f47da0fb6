#include "dateedit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>

#include "errors.h"

TDateEdit::TDateEdit(const QDate& ADate, QWidget* AParent) : QDateEdit(ADate, AParent) {
  connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& AText) { TextChanged(AText); });
  lineEdit()->installEventFilter(this);
}

bool TDateEdit::eventFilter(QObject* AWatched, QEvent* AEvent) {
  // A click puts the cursor into a section, where a typed digit would be
  // refused unseen: the clicked section is selected, so that typing
  // replaces it, as after Tab.
  if (AWatched == lineEdit() && AEvent->type() == QEvent::MouseButtonRelease && !lineEdit()->hasSelectedText())
    QTimer::singleShot(0, this, [this] {
      if (!lineEdit()->hasSelectedText()) setSelectedSection(currentSection());
    });
  return QDateEdit::eventFilter(AWatched, AEvent);
}

QString TDateEdit::ImpossibleDate(const QString& AText) {
  static const QRegularExpression whole(QStringLiteral("^\\s*(\\d{2})\\.(\\d{2})\\.(\\d{4})\\s*$"));
  const QRegularExpressionMatch m = whole.match(AText);
  if (!m.hasMatch()) return {};
  const int day = m.captured(1).toInt(), month = m.captured(2).toInt(), year = m.captured(3).toInt();
  if (QDate(year, month, day).isValid()) return {};
  const QString text = m.captured(0).trimmed();
  if (month < 1 || month > 12) return QStringLiteral("Даты %1 нет: месяца с номером %2 не бывает.").arg(text).arg(month);
  if (day < 1) return QStringLiteral("Даты %1 нет: дни месяца считаются с 1.").arg(text);
  const int days = QDate(year, month, 1).daysInMonth();
  return QStringLiteral("Даты %1 нет: в этом месяце %2 %3.")
      .arg(text)
      .arg(days)
      .arg(days == 31 ? QStringLiteral("день") : QStringLiteral("дней"));
}

QValidator::State TDateEdit::validate(QString& AText, int& APos) const {
  // Qt's own check would move such a day to the month's last or first: the
  // text is kept as typed instead, not yet a value.
  if (!ImpossibleDate(AText).isEmpty()) return QValidator::Intermediate;
  return QDateEdit::validate(AText, APos);
}

bool TDateEdit::focusNextPrevChild(bool ANext) {
  // The sections are walked by the arrow keys; Tab goes on to the next
  // control.
  return QWidget::focusNextPrevChild(ANext);
}

void TDateEdit::focusOutEvent(QFocusEvent* AEvent) {
  // The spin box would put its last date back without a word.
  if (!FInputError.isEmpty()) {
    QWidget::focusOutEvent(AEvent);
    // A button that took the focus ("OK") says it itself when it is
    // pressed; "Отмена" needs no word.
    if (!qobject_cast<QAbstractButton*>(QApplication::focusWidget())) TellInputError();
    return;
  }
  QDateEdit::focusOutEvent(AEvent);
}

void TDateEdit::keyPressEvent(QKeyEvent* AEvent) {
  if ((AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) && !FInputError.isEmpty()) {
    TellInputError();
    AEvent->accept();
    return;
  }
  QDateEdit::keyPressEvent(AEvent);
  // The spin box walks on to the next section only while the text is a
  // date: 29 typed over 28.02.2025 on the way to 29.02.2024 must not stop
  // the typing at the day.
  if (FInputError.isEmpty() || AEvent->text().isEmpty() || !AEvent->text()[0].isDigit()) return;
  const QString text = lineEdit()->text();
  const int pos = lineEdit()->cursorPosition();
  const QDateTimeEdit::Section section = currentSection();
  const int end = section == DaySection ? 2 : section == MonthSection ? 5 : -1;
  if (end > 0 && pos >= end && text.size() > end && text[end] == QLatin1Char('.'))
    // Selected in the line itself: the spin box's own walk would put a
    // date in place of the text first.
    lineEdit()->setSelection(end + 1, section == DaySection ? 2 : 4);
}

void TDateEdit::TellInputError() {
  // Told once the event that asked has been handled, over the control.
  const QString error = FInputError;
  QTimer::singleShot(0, this, [this, error] {
    if (FInputError != error || QApplication::activeModalWidget()) return;
    Guard([this, error] { RaiseErr(error, this); });
  });
}

void TDateEdit::focusInEvent(QFocusEvent* AEvent) {
  if (FInputError.isEmpty()) {
    QDateEdit::focusInEvent(AEvent);
    return;
  }
  // Back for correction: the spin box would show its last date instead of
  // what was typed.
  const QString typed = lineEdit()->text();
  QDateEdit::focusInEvent(AEvent);
  lineEdit()->setText(typed);
  setSelectedSection(DaySection);
}

void TDateEdit::TextChanged(const QString& AText) {
  const QString error = ImpossibleDate(AText);
  if (error == FInputError) return;
  FInputError = error;
  // Told when the person leaves the control or presses Enter, not while
  // typing: 29.02 is a date once the year 2024 follows.
  if (OnInputErrorChange) Guard([this] { OnInputErrorChange(); });
}
