// The rows files (system/rows.json, demo/*.json): row keys, group trees,
// values converted by field type, references resolved to ids, passwords.
#include <QDate>
#include <QLocale>

#include "descreader.h"
#include "errors.h"
#include "nestedset.h"
#include "decimal.h"

namespace {

// Tables whose rows the tool itself makes from the description.
const QStringList MadeTables{"FLDTYPE", "FKRULE",   "FRMLFUNC", "FLTRTRTP", "CTRLTRTP", "OBJ",     "FLD",
                             "DEP",     "FRMLTREE", "FRMLTRPT", "OBJVALUE", "OBJVALPT", "TBL",     "TBLTREE",
                             "CARD",    "CTRLTREE", "FLTR",     "FLTRTREE", "FLTRTRPT", "DETBOOK", "DETDEP"};

// One row as collected from JSON, its values not yet converted. Nodes are tied together only
// through Children, which holds indexes into Raws; a row does not know its parent.
struct TRaw {
  const TJsonFile* File;
  int Obj;
  QJsonObject O;
  QString Name;
  std::vector<size_t> Children;
  // Set in Add for a plain table. For a tree row it stays 0 until Number runs, as do Lft and Rgt.
  int Id = 0;
  int Lft = 0;
  int Rgt = 0;
};

// Works in three passes run by ReadRows: Add collects the rows of all files, Number gives tree
// rows their ids, Emit converts values and fills D.Data. References can be resolved only in the
// last pass, when no Id in Raws will change any more.
struct TRowsReader {
  TReader& R;
  TDescription& D;
  // Rows are referred to by index, not by pointer, because push_back may move them.
  std::vector<TRaw> Raws;
  std::map<int, std::vector<size_t>> TreeRoots;  // tree object → top-level nodes, in tree order
  std::map<int, int> Counts;                      // object → rows so far
  // Object → "$key" → index in Raws. A key is unique within its table across all files, so a row
  // may refer to one from another file.
  std::map<int, std::map<QString, size_t>> Keyed;

  bool IsTree(int AObj) const { return D.Objs[size_t(AObj)].Tree; }

  // The row's own keys are passed as the key list here; names that fit no field are caught in
  // Emit.
  TEntry Entry(const TRaw& ARaw) const { return TEntry(*ARaw.File, ARaw.Name, ARaw.O, ARaw.O.keys()); }

  // Stores a row, then its "$children" depth first, and returns its index in Raws. A "$parent" is
  // looked up at once, so the parent must stand earlier in the same file or in a file read before;
  // its later children are appended after those nested in it.
  size_t Add(const TJsonFile& AFile, int AObj, const QJsonValue& AValue, const QString& AName, bool ATop) {
    if (!AValue.isObject()) AFile.Fail(AName, QStringLiteral("строка должна быть объектом JSON"));
    const QJsonObject o = AValue.toObject();
    const QString key = o.value(QStringLiteral("$key")).toString();
    const QString name = key.isEmpty() ? AName : AName + QStringLiteral(" (") + Q(key) + QLatin1Char(')');
    const size_t at = Raws.size();
    Raws.push_back(TRaw{&AFile, AObj, o, name, {}});
    const TEntry e = Entry(Raws[at]);
    const bool tree = IsTree(AObj);
    // A "$key" that is not a string reads as empty and is refused too. A row with no "$key" at all
    // is fine, but nothing can refer to it by one.
    if (o.contains(QStringLiteral("$key"))) {
      if (key.isEmpty()) e.Fail(QStringLiteral("ключ \"$key\" должен быть непустой строкой"));
      if (Keyed[AObj].count(key)) e.Fail(QStringLiteral("ключ строки ") + Q(key) + QStringLiteral(" уже занят"));
    }
    if (!tree && (o.contains(QStringLiteral("$children")) || o.contains(QStringLiteral("$parent"))))
      e.Fail(QStringLiteral("ключи \"$children\" и \"$parent\" допустимы только в иерархии"));
    if (!ATop && o.contains(QStringLiteral("$parent")))
      e.Fail(QStringLiteral("ключ \"$parent\" допустим только у строк верхнего уровня"));
    // Only top-level nodes are attached here; a nested node is attached by the call that read its
    // parent, in the loop below.
    if (tree && ATop) {
      if (e.Has(QStringLiteral("$parent"))) {
        const QString parent = e.Str(QStringLiteral("$parent"));
        auto it = Keyed[AObj].find(parent);
        if (it == Keyed[AObj].end()) e.Fail(QStringLiteral("узел-родитель ") + Q(parent) + QStringLiteral(" не найден"));
        Raws[it->second].Children.push_back(at);
      } else {
        // A second node without "$parent" stops here; a tree with no root at all is found in
        // ReadRows.
        if (!TreeRoots[AObj].empty()) e.Fail(QStringLiteral("у иерархии может быть только один корень"));
        TreeRoots[AObj].push_back(at);
      }
    }
    // Registered before the children are read, so a child that repeats its parent's key is
    // reported as a duplicate.
    if (!key.isEmpty()) Keyed[AObj][key] = at;
    // Plain rows count 1, 2, 3… per table through all files. Tree rows must wait, since a later
    // "$parent" row can still be placed among them.
    if (!tree) Raws[at].Id = ++Counts[AObj];
    const QJsonArray children = e.OptArr(QStringLiteral("$children"));
    for (int i = 0; i < children.size(); ++i) {
      // Add may reallocate Raws, so its result is taken first and Raws[at] is looked up again
      // afterwards.
      const size_t c = Add(AFile, AObj, children[i], name + QStringLiteral(", дочерний узел %1").arg(i + 1), false);
      Raws[at].Children.push_back(c);
    }
    return at;
  }

  // Gives ids in preorder and takes Lft before the subtree and Rgt after it. For a root with
  // children A and B, where A has a child A1, the ids are root 1, A 2, A1 3, B 4. AId and ACounter
  // are shared by the entire recursion.
  void Number(size_t ANode, int& AId, TNestedCounter& ACounter) {
    Raws[ANode].Id = ++AId;
    Raws[ANode].Lft = ACounter.Enter();
    for (size_t c : Raws[ANode].Children) Number(c, AId, ACounter);
    Raws[ANode].Rgt = ACounter.Leave();
  }

  // Walks in the same order as Number, so the rows of a tree are emitted with ascending ids and a
  // parent before its children.
  void Preorder(size_t ANode, std::vector<size_t>& AOut) const {
    AOut.push_back(ANode);
    for (size_t c : Raws[ANode].Children) Preorder(c, AOut);
  }

  // Finds the id of a row in one of the MadeTables, which has no "$key", by the name it has in the
  // description. Positions in the description start at 0 and ids at 1, hence the + 1 for OBJ, FLD
  // and DEP.
  int NaturalKey(const QString& ATable, const QString& AKey, const TEntry& AEntry) const {
    auto fromMap = [&](const std::map<QString, int>& AMap) {
      // A stored 0 is refused just like a missing key.
      auto it = AMap.find(AKey);
      if (it == AMap.end() || it->second == 0)
        AEntry.Fail(QStringLiteral("неизвестный или неоднозначный ключ ") + Q(AKey) + QStringLiteral(" таблицы ") + Q(ATable));
      return it->second;
    };
    if (ATable == QLatin1String("OBJ")) return R.ObjByTable(AKey, AEntry) + 1;
    if (ATable == QLatin1String("FLD")) {
      // A field is named "TABLE.FIELD". Without a dot left(-1) yields the entire text as the table
      // name, and f becomes -1, so the key is refused.
      const int dot = int(AKey.indexOf(QLatin1Char('.')));
      const int obj = R.ObjByTable(AKey.left(dot), AEntry);
      const int f = dot < 0 ? -1 : D.FldIndex(obj, AKey.mid(dot + 1));
      if (f < 0) AEntry.Fail(QStringLiteral("неизвестное поле ") + Q(AKey));
      return f + 1;
    }
    if (ATable == QLatin1String("DEP")) return R.LinkByName(AKey, AEntry) + 1;
    if (ATable == QLatin1String("TBL")) return fromMap(R.ViewKeys);
    if (ATable == QLatin1String("CARD")) return fromMap(R.CardKeys);
    if (ATable == QLatin1String("DETBOOK")) return fromMap(R.BookKeys);
    if (D.Codes.count(ATable)) return R.Code(ATable, AKey, AEntry);
    AEntry.Fail(QStringLiteral("на строки таблицы ") + Q(ATable) + QStringLiteral(" нельзя сослаться из файла строк"));
  }

  Variant Value(const TDescFld& AFld, const QJsonValue& AValue, const TEntry& AEntry) const {
    const QString what = QStringLiteral("значение поля ") + Q(AFld.Field);
    // A field left out of the row arrives as undefined and is treated like an explicit null. Def0
    // is tested before NotNull, so a required field with that default gets 0 and no error.
    if (AValue.isNull() || AValue.isUndefined()) {
      if (AFld.Def0) return Variant(0);
      if (AFld.NotNull) AEntry.Fail(QStringLiteral("не указано значение обязательного поля ") + Q(AFld.Field));
      return Variant();
    }
    switch (AFld.Type) {
      case ftString:
      case ftObjTempl:
        if (!AValue.isString()) AEntry.Fail(what + QStringLiteral(" должно быть строкой"));
        // size() counts UTF-16 units, so a character outside the basic plane takes two.
        if (AValue.toString().size() > AFld.Size)
          AEntry.Fail(what + QStringLiteral(" длиннее %1 символов").arg(AFld.Size));
        return AValue.toString();
      case ftInt: {
        const double d = AValue.toDouble();
        if (!AValue.isDouble() || d != double(qint64(d)) || qAbs(d) > 2147483647.0)
          AEntry.Fail(what + QStringLiteral(" должно быть целым числом"));
        return int(d);
      }
      case ftBoolean:
        if (!AValue.isBool()) AEntry.Fail(what + QStringLiteral(" должно быть true или false"));
        return TReader::B(AValue.toBool());
      case ftNum182:
      case ftNum183:
      case ftNum184: {
        if (!AValue.isDouble()) AEntry.Fail(what + QStringLiteral(" должно быть числом"));
        const int scale = AFld.Type == ftNum182 ? 2 : AFld.Type == ftNum183 ? 3 : 4;
        Currency c;
        try {
          // The exception knows neither row nor field, so it is turned into an entry error that
          // names both.
          c = DoubleToCurrency(AValue.toDouble(), scale);
        } catch (const EVariantError&) {
          AEntry.Fail(what + QStringLiteral(" слишком велико"));
        }
        return c;
      }
      case ftDate: {
        // A value that is not a string gives an empty text and thus an invalid date, as does a day
        // such as 2023-02-30.
        const QDate d = QDate::fromString(AValue.toString(), QStringLiteral("yyyy-MM-dd"));
        if (!AValue.isString() || !d.isValid()) AEntry.Fail(what + QStringLiteral(" должно быть датой \"ГГГГ-ММ-ДД\""));
        return d;
      }
      case ftFK: {
        if (!AValue.isString()) AEntry.Fail(what + QStringLiteral(" должно быть ключом строки"));
        const QString key = AValue.toString();
        const QString table = D.Objs[size_t(AFld.RefObj)].Table;
        // ReadRows refuses these tables in the rows files, so Keyed has no entry for them.
        if (MadeTables.contains(table)) return NaturalKey(table, key, AEntry);
        auto k = Keyed.find(AFld.RefObj);
        if (k == Keyed.end() || !k->second.count(key))
          AEntry.Fail(QStringLiteral("строка ") + Q(key) + QStringLiteral(" таблицы ") + Q(table) + QStringLiteral(" не найдена"));
        // All rows are collected and numbered by now, so the key may belong to a row further down,
        // in another file or to this very row.
        return Raws[k->second.at(key)].Id;
      }
      default:
        AEntry.Fail(what + QStringLiteral(" не может быть задано"));
    }
  }

  // Checks and converts the rows of one table, ANodes giving their order. cols and each row start
  // with the key and then follow flds, so the three must be built in step.
  void Emit(int AObj, const std::vector<size_t>& ANodes) {
    const TDescObj& o = D.Objs[size_t(AObj)];
    QStringList cols{D.KeyOf(AObj).Field};
    std::vector<int> flds;
    for (int f : o.Flds) {
      const TDescFld& fld = D.Flds[size_t(f)];
      // The key is already the first column; virtual and aggregate fields are left out of the
      // inserted columns.
      if (fld.Type == ftPK || fld.Virt || fld.AgrLink >= 0) continue;
      cols << fld.Field;
      flds.push_back(f);
    }
    TTableRows out{o.Table, cols, {}};
    const bool usr = o.Table == QLatin1String("USR");
    for (size_t n : ANodes) {
      const TRaw& raw = Raws[n];
      const TEntry e = Entry(raw);
      QStringList allowed{"$key"};
      if (IsTree(AObj)) allowed << QStringLiteral("$children") << QStringLiteral("$parent");
      if (usr) allowed << QStringLiteral("$password") << QStringLiteral("$role");
      // Values are later fetched by field name, so a misspelled key would be silently ignored
      // without this pass over the keys.
      for (auto it = raw.O.begin(); it != raw.O.end(); ++it) {
        if (allowed.contains(it.key())) continue;
        const int f = D.FldIndex(AObj, it.key());
        if (f < 0) e.Fail(QStringLiteral("неизвестный ключ ") + Q(it.key()));
        const TDescFld& fld = D.Flds[size_t(f)];
        // Only a tree computes Lft and Rgt; in a plain table fields with these SIds are set like
        // others.
        const bool computed = IsTree(AObj) && (fld.SId == QLatin1String("Lft") || fld.SId == QLatin1String("Rgt"));
        if (fld.Type == ftPK || fld.Virt || fld.AgrLink >= 0 || computed)
          e.Fail(QStringLiteral("поле ") + Q(it.key()) + QStringLiteral(" вычисляется и не задаётся в строках"));
      }
      QList<Variant> row{raw.Id};
      for (int f : flds) {
        const TDescFld& fld = D.Flds[size_t(f)];
        if (IsTree(AObj) && fld.SId == QLatin1String("Lft"))
          row << raw.Lft;
        else if (IsTree(AObj) && fld.SId == QLatin1String("Rgt"))
          row << raw.Rgt;
        else
          row << Value(fld, raw.O.value(fld.Field), e);
      }
      out.Rows.push_back(row);
      // The password goes to D.Users and not into the row. "$role" is read only here, so it takes
      // effect only together with "$password".
      if (usr && raw.O.contains(QStringLiteral("$password"))) {
        const QString pas = e.Str(QStringLiteral("$password"));
        if (pas.isEmpty()) e.Fail(QStringLiteral("пароль не может быть пустым"));
        D.Users.push_back(TDescUser{raw.Id, raw.O.value(QStringLiteral("USR_LOGIN")).toString(), pas,
                                    raw.O.value(QStringLiteral("$role")).toString()});
      }
      const QString key = raw.O.value(QStringLiteral("$key")).toString();
      // Keeps the final id under the row's key in D, beyond the life of this reader.
      if (!key.isEmpty()) D.Keys[o.Table][key] = raw.Id;
    }
    // A table without rows leaves no entry in D.Data.
    if (!out.Rows.empty()) D.Data.push_back(std::move(out));
  }
};

}  // namespace

// Reads all files before converting any value, so files may refer to each other in both
// directions; only "$parent" depends on their order.
void TReader::ReadRows(const std::vector<const TJsonFile*>& AFiles) {
  TRowsReader rr{*this, D, {}, {}, {}, {}};
  for (const TJsonFile* file : AFiles) {
    if (!file->Root.isObject()) file->Fail(QString(), QStringLiteral("ожидается объект с таблицами"));
    const QJsonObject root = file->Root.toObject();
    for (auto it = root.begin(); it != root.end(); ++it) {
      const QString name = QStringLiteral("таблица ") + Q(it.key());
      const int obj = D.ObjIndex(it.key());
      if (obj < 0) file->Fail(name, QStringLiteral("таблица не описана в \"system/objects.json\""));
      if (MadeTables.contains(it.key())) file->Fail(name, QStringLiteral("строки этой таблицы создаются из описания метаданных"));
      if (!it.value().isArray()) file->Fail(name, QStringLiteral("ожидается массив строк"));
      const QJsonArray rows = it.value().toArray();
      for (int i = 0; i < rows.size(); ++i) rr.Add(*file, obj, rows[i], name + QStringLiteral(", строка %1").arg(i + 1), true);
    }
  }
  // Trees are numbered before any reference to their rows is resolved.
  for (size_t oi = 0; oi < D.Objs.size(); ++oi) {
    const int obj = int(oi);
    if (!rr.IsTree(obj)) continue;
    // Holds for each tree in the description: one that no file mentions gets an empty list from
    // operator[] and fails as well.
    if (rr.TreeRoots[obj].size() != 1)
      RaiseErrFmt(QStringLiteral("Ошибка в описании базы данных: у иерархии \"%s\" должен быть ровно один корень в "
                                 "файлах строк."),
                  {D.Objs[oi].Table});
    int id = 0;
    TNestedCounter counter;
    rr.Number(rr.TreeRoots[obj].front(), id, counter);
  }
  // D.Data follows the order of D.Objs, not that of the files.
  for (size_t oi = 0; oi < D.Objs.size(); ++oi) {
    const int obj = int(oi);
    std::vector<size_t> nodes;
    if (rr.IsTree(obj)) {
      rr.Preorder(rr.TreeRoots[obj].front(), nodes);
    } else {
      // Raws keeps the order of reading, so a plain table's rows come out with ascending ids.
      for (size_t i = 0; i < rr.Raws.size(); ++i)
        if (rr.Raws[i].Obj == obj) nodes.push_back(i);
    }
    rr.Emit(obj, nodes);
  }
}
