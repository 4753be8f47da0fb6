/*
 * Reads recorded changes from HIST_READ and puts them into words. ReadRecordHistory collects the
 * changes of one record, and on request of its detail records, sorts them and gathers them into
 * entries by transaction. The Hist... functions turn a change's table, field and values into
 * captions, falling back on the raw names and texts where the program's objects do not know them.
 * JournalSQL and BindJournal serve the journal of a whole table and must be called with matching
 * conditions.
 */
#include "thistory.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <map>
#include <set>

#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "sqlident.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"

namespace {

// Who made a change: the person of the program, else the log-in recorded,
// else the engine's user of a change made outside the program.
const char* PersonExpr =
    "coalesce(U.USR_NAME, H.HIST_LOGIN, H.HIST_USER || ' (вне программы)')";

// Ends before the where clause, which callers append. ReadChanges reads these fields by number, so
// a change in their order has to be made in both.
QString HeadSQL() {
  return Format(QStringLiteral("select H.HIST_ID, cast(H.HIST_TIME as varchar(24)), %s, H.HIST_TRANS, H.HIST_TABLE, "
                               "H.HIST_KEY, H.HIST_ACT, H.HIST_FIELD, H.HIST_SYS, H.HIST_OLD, H.HIST_NEW\n"
                               "from HIST_READ H\n"
                               "left join USR U on U.USR_LOGIN = H.HIST_LOGIN"),
                {QString::fromUtf8(PersonExpr)});
}

// Keeps the 19 characters of "yyyy-MM-dd HH:mm:ss" and drops the fraction of a second. Text of
// another form gives an invalid time.
QDateTime TimeOf(const QString& AText) {
  return QDateTime::fromString(AText.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Appends to AOut without clearing it, so one list can gather the changes of several records.
void ReadChanges(TIBSQL& Q, std::vector<THistChange>& AOut) {
  Q.ForEachRow([&] {
    THistChange c;
    c.Id = Q.Field(0).AsInt64();
    c.Time = TimeOf(Q.Field(1).AsString());
    c.Person = Q.Field(2).AsString();
    c.Trans = Q.Field(3).IsNull() ? 0 : Q.Field(3).AsInt64();
    c.Table = Q.Field(4).AsString();
    c.Key = Q.Field(5).IsNull() ? 0 : Q.Field(5).AsInteger();
    c.Act = THistAct(Q.Field(6).AsInteger());
    c.Field = Q.Field(7).AsString();
    c.Sys = Q.Field(8).AsBoolean();
    c.Old = Q.Field(9);
    c.New = Q.Field(10);
    AOut.push_back(std::move(c));
  });
}

// "1234567.50" as a grid shows it: "1 234 567,50".
QString GroupedNumber(const QString& AText) {
  // Works on the text itself, so no digit is lost to rounding.
  const qsizetype dot = AText.indexOf(QLatin1Char('.'));
  QString whole = dot < 0 ? AText : AText.left(dot);
  const QString frac = dot < 0 ? QString() : AText.mid(dot + 1);
  // The sign is set aside while grouping; otherwise "-123456" would get a space right after the
  // minus.
  const bool neg = whole.startsWith(QLatin1Char('-'));
  if (neg) whole.remove(0, 1);
  // Goes from the right: "1234567" gets a no-break space at 4, then at 1, giving "1 234 567".
  // Stopping at i > 0 keeps one off the front.
  for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QChar(0x00A0));
  return (neg ? QStringLiteral("-") : QString()) + whole + (frac.isEmpty() ? QString() : QLatin1Char(',') + frac);
}

// Null when the table or the field is not among the program's objects; callers then show what was
// recorded.
TFld* FldOf(const THistChange& AChange) {
  TObj* o = DB->ObjList->GetObjByTable(AChange.Table);
  if (!o) return nullptr;
  for (int i = 0; i < o->FldList.Count(); ++i)
    if (o->FldList[i]->Field() == AChange.Field) return o->FldList[i];
  return nullptr;
}

}  // namespace

std::vector<THistEntry> ReadRecordHistory(TObj& AObj, int AKey, bool AWithDetails) {
  std::vector<THistChange> changes;
  auto q = DB->CreateIBSQLS();
  q->SetText(HeadSQL() + QStringLiteral("\nwhere H.HIST_KEY = :K and H.HIST_TABLE = :T"));
  q->ParamByName(QStringLiteral("T")) = AObj.Table();
  q->ParamByName(QStringLiteral("K")) = AKey;
  ReadChanges(*q, changes);
  if (AWithDetails) {
    // The detail records linked to this one now, and those linked once
    // (deleted since, or moved), as their link's column was recorded.
    auto one = DB->CreateIBSQLS();
    // Kept apart from q and given its text once: it is run again for each detail record with new
    // parameters, while q changes its text for every link.
    one->SetText(HeadSQL() + QStringLiteral("\nwhere H.HIST_KEY = :K and H.HIST_TABLE = :T"));
    for (TObjLink* l : AObj.ChildList) {
      if (!l->Det() || !l->ChildFld() || !l->ChildFld()->Obj()) continue;
      TObj* child = l->ChildFld()->Obj();
      // Links from the object to itself are left out, as are details without a key field to look
      // them up by.
      if (child == &AObj || !child->PKFld) continue;
      const QString table = child->Table(), key = child->PKFld->Field(), link = l->ChildFld()->Field();
      // Names cannot be bound as parameters and go straight into the statement text, so they are
      // checked as identifiers first.
      for (const QString& n : {table, key, link}) CheckSqlIdentifier(n, QStringLiteral("ReadRecordHistory"));
      // A record still linked is often found by both queries below; the set makes sure its history
      // is read once.
      std::set<int> keys;
      q->SetText(Format(QStringLiteral("select %s from %s where %s = :K"), {key, table, link}));
      q->ParamByName(QStringLiteral("K")) = AKey;
      q->ForEachRow([&] { keys.insert(q->Field(0).AsInteger()); });
      q->SetText(QStringLiteral("select distinct HIST_KEY from HIST_READ where HIST_TABLE = :T and HIST_FIELD = :F and "
                                "(HIST_OLD = :K or HIST_NEW = :K)"));
      q->ParamByName(QStringLiteral("T")) = table;
      q->ParamByName(QStringLiteral("F")) = link;
      // Bound as text here, unlike the number above, because it is compared with the recorded old
      // and new values.
      q->ParamByName(QStringLiteral("K")) = QString::number(AKey);
      q->ForEachRow([&] { keys.insert(q->Field(0).AsInteger()); });
      for (int k : keys) {
        one->ParamByName(QStringLiteral("K")) = k;
        one->ParamByName(QStringLiteral("T")) = table;
        ReadChanges(*one, changes);
      }
    }
  }
  // Newest first; the rows of one store stay in the order they were made.
  std::sort(changes.begin(), changes.end(), [](const THistChange& a, const THistChange& b) {
    // Times are whole seconds here, so several changes often share one; the higher Id then counts
    // as newer.
    return a.Time != b.Time ? a.Time > b.Time : a.Id > b.Id;
  });
  std::vector<THistEntry> entries;
  // Keeps positions in entries and not pointers, which push_back could invalidate. As the changes
  // come newest first, an entry takes its time and person from the newest change of its
  // transaction.
  std::map<qint64, size_t> byTrans;
  for (THistChange& c : changes) {
    auto it = byTrans.find(c.Trans);
    if (it == byTrans.end() || c.Trans == 0) {
      entries.push_back({c.Trans, c.Time, c.Person, {}});
      it = byTrans.emplace(c.Trans, entries.size() - 1).first;
    }
    entries[it->second].Changes.push_back(std::move(c));
  }
  // Within an entry the order is turned round, from the first change made to the last.
  for (THistEntry& e : entries)
    std::sort(e.Changes.begin(), e.Changes.end(), [](const THistChange& a, const THistChange& b) { return a.Id < b.Id; });
  return entries;
}

// Any other action reads as a change, like the else branch of the case in JournalSQL.
QString HistActCapt(THistAct AAct) {
  switch (AAct) {
    case THistAct::Added: return QStringLiteral("Добавлено");
    case THistAct::Deleted: return QStringLiteral("Удалено");
    default: return QStringLiteral("Изменено");
  }
}

QString HistFieldCapt(const THistChange& AChange) {
  TFld* f = FldOf(AChange);
  return f ? f->Capt() : AChange.Field;
}

QString HistRecordCapt(const THistChange& AChange) {
  TObj* o = DB->ObjList->GetObjByTable(AChange.Table);
  if (!o) return QStringLiteral("%1 [%2]").arg(AChange.Table).arg(AChange.Key);
  QString shown;
  // A failed lookup must not stop the history from being shown, so it is treated like an empty
  // name.
  try {
    shown = o->GetValueById(AChange.Key);
  } catch (const std::exception&) {
    shown.clear();
  }
  // A record deleted since is named by its key alone.
  return shown.isEmpty() ? QStringLiteral("%1 [%2]").arg(o->Capt()).arg(AChange.Key)
                         : QStringLiteral("%1 %2 [%3]").arg(o->Capt(), shown).arg(AChange.Key);
}

// Values are recorded as text, and the field's present type decides how they are shown. Text that
// does not fit that type, such as an unreadable date, is returned as it is.
QString HistValueText(const THistChange& AChange, const Variant& AValue) {
  if (AValue.IsNull()) return QString();
  const QString text = AValue.AsString();
  TFld* f = FldOf(AChange);
  if (!f) return text;
  switch (f->FldType()) {
    case ftNum182:
    case ftNum183:
    case ftNum184:
      return GroupedNumber(text);
    case ftDate: {
      const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
      return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : text;
    }
    case ftBoolean:
      return text == QLatin1String("1") ? QStringLiteral("Да") : QStringLiteral("Нет");
    // The recorded text is the key of the record referred to: "42" becomes its name followed by
    // [42]. Without a known link, or if the text is not a number, it is shown unchanged.
    case ftFK: {
      TObj* owner = f->Obj();
      TObjLink* l = owner ? owner->ParentList.GetByFld(f) : nullptr;
      bool ok = false;
      const int id = text.toInt(&ok);
      if (!l || !l->ParentObj() || !ok) return text;
      QString shown;
      try {
        shown = l->ParentObj()->GetValueById(id);
      } catch (const std::exception&) {
        shown.clear();
      }
      // The record may be deleted since: its key alone is left.
      return shown.isEmpty() ? QStringLiteral("[%1]").arg(id) : QStringLiteral("%1 [%2]").arg(shown).arg(id);
    }
    default:
      return text;
  }
}

// Each flag adds a condition with its own parameter, so it must be true exactly when BindJournal
// gets a valid date or a non-empty text for it.
QString JournalSQL(bool AFrom, bool ATo, bool APerson, bool ASearch) {
  QStringList s;
  // FLD is joined from the left, so a change of a field without a caption stays in the list under
  // its recorded name.
  s << Format(QStringLiteral("select substring(cast(H.HIST_TIME as varchar(24)) from 1 for 19), %s, H.HIST_KEY,\n"
                             "  case H.HIST_ACT when 1 then 'Добавлено' when 3 then 'Удалено' else 'Изменено' end,\n"
                             "  coalesce(F.FLD_CAPT, H.HIST_FIELD), H.HIST_OLD, H.HIST_NEW,\n"
                             "  case when H.HIST_SYS = 1 then 'Да' else '' end, H.HIST_FIELD"),
              {QString::fromUtf8(PersonExpr)})
    << QStringLiteral("from HIST_READ H")
    << QStringLiteral("left join USR U on U.USR_LOGIN = H.HIST_LOGIN")
    << QStringLiteral("left join FLD F on F.OBJ_ID = :O and F.FLD_FIELD = H.HIST_FIELD")
    << QStringLiteral("where H.HIST_TABLE = :T");
  if (AFrom) s << QStringLiteral("  and H.HIST_TIME >= :D_FROM");
  // Compares with the start of the following day, so that changes made at any time on the last day
  // are included.
  if (ATo) s << QStringLiteral("  and H.HIST_TIME < dateadd(1 day to cast(:D_TO as date))");
  if (APerson) s << QStringLiteral("  and H.HIST_LOGIN = :P");
  if (ASearch)
    s << QStringLiteral("  and (H.HIST_OLD containing :S or H.HIST_NEW containing :S or F.FLD_CAPT containing :S\n"
                        "    or U.USR_NAME containing :S or H.HIST_LOGIN containing :S or H.HIST_USER containing :S)");
  s << QStringLiteral("order by H.HIST_ID desc");
  return s.join(QLatin1Char('\n'));
}

// Sets the optional parameters only where their condition is in the text; T and O are in it
// whatever the flags.
void BindJournal(TIBSQL& AQuery, const QString& ATable, int AObjId, const QDate& AFrom, const QDate& ATo,
                 const QString& APerson, const QString& ASearch) {
  AQuery.ParamByName(QStringLiteral("T")) = ATable;
  AQuery.ParamByName(QStringLiteral("O")) = AObjId;
  if (AFrom.isValid()) AQuery.ParamByName(QStringLiteral("D_FROM")) = AFrom;
  if (ATo.isValid()) AQuery.ParamByName(QStringLiteral("D_TO")) = ATo;
  if (!APerson.isEmpty()) AQuery.ParamByName(QStringLiteral("P")) = APerson;
  if (!ASearch.isEmpty()) AQuery.ParamByName(QStringLiteral("S")) = ASearch;
}
