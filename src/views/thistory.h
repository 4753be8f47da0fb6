#pragma once

// Reading the history of changes that the engine's triggers keep (HIST):
// one record's changes grouped by the transaction that made them, with its
// details' changes when asked, and an object's journal statement.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <vector>

#include "histddl.h"
#include "variant.h"

class TIBSQL;
class TObj;

// One changed column of one record.
struct THistChange {
  qint64 Id = 0;
  QDateTime Time;
  QString Person;  // the person's name, else the log-in, else the engine's user
  qint64 Trans = 0;
  QString Table;
  int Key = 0;
  THistAct Act = THistAct::Changed;
  QString Field;
  bool Sys = false;  // a total kept by the sum triggers
  Variant Old;       // null: no value
  Variant New;
};

// The changes one transaction made: one store.
struct THistEntry {
  qint64 Trans = 0;
  QDateTime Time;
  QString Person;
  std::vector<THistChange> Changes;
};

// The history of record AKey of AObj, newest first, a store an entry;
// AWithDetails adds the changes of the records of its detail links
// (including those deleted since), under the stores that made them.
std::vector<THistEntry> ReadRecordHistory(TObj& AObj, int AKey, bool AWithDetails);

// What a change shows: the field's caption (the column's name for a field
// deleted since), and a recorded value as the card shows it — numbers with
// a decimal comma, dates as 31.12.2025, "Да"/"Нет", a link through its
// object's template followed by its key.
QString HistFieldCapt(const THistChange& AChange);
QString HistValueText(const THistChange& AChange, const Variant& AValue);
// "Добавлено", "Изменено", "Удалено".
QString HistActCapt(THistAct AAct);
// The record a change belongs to, for a detail's line: its object and its
// text by the object's template, with its key ("Продукт сделки Кабель [17]").
QString HistRecordCapt(const THistChange& AChange);

// The object's journal: every change of ATable, newest first, within the
// days AFrom…ATo (an invalid date: no bound), of the person whose log-in is
// APerson (empty: anybody), with ASearch (empty: anything) in a value, the
// field's caption or the person. Columns: time text, person, key, action,
// field caption, old, new, system, the column's name. Bind its parameters with BindJournal.
QString JournalSQL(bool AFrom, bool ATo, bool APerson, bool ASearch);
void BindJournal(TIBSQL& AQuery, const QString& ATable, int AObjId, const QDate& AFrom, const QDate& ATo,
                 const QString& APerson, const QString& ASearch);
