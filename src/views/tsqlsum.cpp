// The aggregate statement of the SQL builder: the totals line under a grid
// and the row count of an export.
#include "errors.h"
#include "format.h"
#include "tfld.h"
#include "tobj.h"
#include "tsql.h"

QString TSQL::GetSumSQL(const std::vector<int>& ASelFlds) {
  CheckObj();
  QStringList lines;
  lines.append(QStringLiteral("select"));
  QStringList items{QStringLiteral("  count(*)")};
  for (int i : ASelFlds) {
    if (i < 0 || i >= SelFldList.Count())
      RaiseErrFmt(QStringLiteral("TSQL.GetSumSQL: Нет выбранного поля с индексом %d."), {i});
    const TSelFld* s = SelFldList.Items(i);
    items << Format(QStringLiteral("  sum(T%d.%s) /* %s */"),
                    {s->Join->Index, s->Fld->Field(), SqlCommentText(s->Fld->Capt())});
  }
  lines.append(items.join(QStringLiteral(",\n")));
  AddSQLFrom(lines);
  AddSQLJoins(lines);
  AddSQLWhere(lines);
  return lines.join(QLatin1Char('\n'));
}
