/*
 * Expands a template in one pass, copying plain text and replacing each specifier with the
 * argument at a running position. Specifier letters are accepted in either case.
 */
#include "format.h"

namespace {

[[noreturn]] void BadFormat(const QString& AFmt) {
  throw EVariantError(QStringLiteral("Неверная строка формата \"%1\".").arg(AFmt));
}

}  // namespace

QString Format(const QString& AFmt, const TArgs& AArgs) {
  QString out;
  out.reserve(AFmt.size() + 16 * AArgs.size());
  qsizetype next = 0;
  const qsizetype n = AFmt.size();
  for (qsizetype i = 0; i < n; ++i) {
    QChar c = AFmt.at(i);
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i >= n) BadFormat(AFmt);
    if (AFmt.at(i) == '%') {
      out += '%';
      continue;
    }
    // Optional index: digits followed by a colon.
    qsizetype j = i;
    while (j < n && AFmt.at(j).isDigit()) ++j;
    // Digits count as an index only with a colon after them; otherwise the first digit is read as
    // the specifier letter and refused. An index moves the running position: "%1:s %s" takes
    // arguments 1 and 2.
    if (j > i && j < n && AFmt.at(j) == ':') {
      next = AFmt.mid(i, j - i).toLongLong();
      i = j + 1;
      if (i >= n) BadFormat(AFmt);
    }
    QChar kind = AFmt.at(i).toLower();
    if (next >= AArgs.size())
      throw EVariantError(QStringLiteral("Не хватает аргументов для строки формата \"%1\".").arg(AFmt));
    const Variant& arg = AArgs.at(next++);
    if (kind == 's')
      out += arg.AsString();
    else if (kind == 'd')
      out += QString::number(arg.AsInt64());
    else if (kind == 'g')
      // Fixed point is written from its digits, a real from its double.
      out += arg.VType() == Variant::Type::Currency ? CurrToStr(arg.AsCurrency()) : FloatToStr(arg.AsDouble());
    else
      BadFormat(AFmt);
  }
  return out;
}
