#include "dateedit.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>

#include "errors.h"

TDateEdit::TDateEdit(const QDate& ADate, QWidget* AParent) : QDateEdit(ADate, AParent) {
  connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& AText) { TextChanged(AText); });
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
    return;
  }
  QDateEdit::focusOutEvent(AEvent);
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
  if (OnInputErrorChange) Guard([this] { OnInputErrorChange(); });
  if (error.isEmpty()) return;
  // Told once the key that made it has been handled, over the control.
  QTimer::singleShot(0, this, [this, error] {
    if (FInputError == error) Guard([this, error] { RaiseErr(error, this); });
  });
}
