// system/cards.json and system/detbooks.json: cards with their control
// trees, detail books with their links.
#include "descreader.h"
#include "errors.h"
#include "nestedset.h"

namespace {

// Passed to Sub for controls at every depth, so a new control key has to be added here as well as
// read in Control.
const QStringList CtrlKeys{"type", "field", "capt", "sid", "roAdd", "roEdt", "at", "label", "controls"};

// The number of "at" values of a control type; 0: none.
int AtCount(const QString& AType) {
  // Control demands exactly this many numbers and stores them from column 10 on: four fill left,
  // top, width and height, three leave the height null, two leave width and height null.
  if (AType == QLatin1String("CheckBox")) return 2;
  if (AType == QLatin1String("PageControl")) return 4;
  if (AType == QLatin1String("TabSheet") || AType == QLatin1String("Label")) return 0;
  return 3;
}

// Types that need a "label" even without a field. With a field, Control asks for one for every
// type but CheckBox.
bool LabelledType(const QString& AType) {
  static const QStringList t{"Label", "EditStr", "EditInt", "EditNum182", "EditNum183", "EditNum184",
                             "EditObj", "Formula", "ObjTempl"};
  return t.contains(AType);
}

// Builds the CTRLTREE rows of one card as a nested set: a control's left bound is taken on
// entering it, its right bound after all its children. For a root holding A and B the calls run
// enter root, enter A, leave A, enter B, leave B, leave root. Tree is shared by all the cards,
// while Counter belongs to this one.
struct TCardOut {
  TReader& R;
  int CardId;
  int Obj;  // -1: a card without object
  TTableRows& Tree;
  TNestedCounter Counter;

  // Appends a row with every column present, so that Control can then set them by index. The right
  // bound is 0 until the caller sets it with Counter.Leave(). IDs run on across cards: with 4 rows
  // already in Tree the new one is at index 4 and gets ID 5. The index is returned, not a
  // reference, because later rows may move this one.
  size_t Row(const Variant& AType) {
    const size_t at = Tree.Rows.size();
    QList<Variant> row{int(at) + 1, CardId, Counter.Enter(), 0, AType};
    for (int i = 5; i < Tree.Cols.size(); ++i) row << Variant();
    // The read-only flags are 0, not null; the root row keeps these values, the other controls
    // overwrite them.
    row[8] = 0;
    row[9] = 0;
    Tree.Rows.push_back(row);
    return at;
  }

  // Writes one control and then, recursively, its children, so rows stand in depth-first order
  // with a parent before its children. AParentType is "Root" for the controls directly on the
  // card.
  void Control(const TEntry& AEntry, const QString& AParentType) {
    const QString type = AEntry.Str(QStringLiteral("type"));
    if (type == QLatin1String("Root")) AEntry.Fail(QStringLiteral("корневой контрол добавляется сам"));
    const size_t at = Row(R.Code(QStringLiteral("CTRLTRTP"), type, AEntry));
    // Fails when exactly one side holds: a TabSheet outside a PageControl, or anything but a
    // TabSheet directly inside one.
    if ((type == QLatin1String("TabSheet")) != (AParentType == QLatin1String("PageControl")))
      AEntry.Fail(QStringLiteral("вкладки (\"TabSheet\") и только они размещаются на панели вкладок"));
    // Usable only until the recursion below, which appends to Tree.Rows and may move the rows.
    QList<Variant>& row = Tree.Rows[at];
    const bool hasField = AEntry.Has(QStringLiteral("field"));
    if (hasField) {
      if (Obj < 0) AEntry.Fail(QStringLiteral("у карточки без объекта не может быть полей"));
      const QString field = AEntry.Str(QStringLiteral("field"));
      const int f = R.D.FldIndex(Obj, field);
      if (f < 0) AEntry.Fail(QStringLiteral("у объекта %1 нет поля %2").arg(Q(R.D.Objs[size_t(Obj)].Table), Q(field)));
      // FldIndex counts from 0 and FLD_ID from 1; without a field the column stays null.
      row[5] = f + 1;
    }
    row[6] = TReader::StrOrNull(AEntry.OptStr(QStringLiteral("capt")));
    row[7] = TReader::StrOrNull(AEntry.OptStr(QStringLiteral("sid")));
    row[8] = TReader::B(AEntry.Bool(QStringLiteral("roAdd"), false));
    row[9] = TReader::B(AEntry.Bool(QStringLiteral("roEdt"), false));
    const int atCount = AtCount(type);
    const QJsonArray pos = AEntry.OptArr(QStringLiteral("at"));
    if (pos.size() != atCount)
      AEntry.Fail(QStringLiteral("у контрола типа %1 ключ \"at\" должен содержать %2 чисел").arg(Q(type)).arg(atCount));
    for (int i = 0; i < pos.size(); ++i) {
      if (!pos[i].isDouble()) AEntry.Fail(QStringLiteral("координаты должны быть числами"));
      // An "at" of [8, 16, 120] puts 8 in CTRLTREE_CLEFT, 16 in CTRLTREE_CTOP and 120 in
      // CTRLTREE_CWIDTH.
      row[10 + i] = pos[i].toInt();
    }
    // An EditStr has a label with or without a field, a CheckBox has none even with one.
    const bool labelled = (hasField && type != QLatin1String("CheckBox")) || LabelledType(type);
    const QJsonArray label = AEntry.OptArr(QStringLiteral("label"));
    if (label.size() != (labelled ? 2 : 0))
      AEntry.Fail(labelled ? QStringLiteral("у контрола должна быть метка: \"label\" из 2 чисел")
                           : QStringLiteral("у контрола этого типа нет метки"));
    // Fills CTRLTREE_LLEFT and CTRLTREE_LTOP; the label's width and height stay null.
    for (int i = 0; i < label.size(); ++i) row[14 + i] = label[i].toInt();
    const QJsonArray children = AEntry.OptArr(QStringLiteral("controls"));
    if (!children.isEmpty() && type != QLatin1String("PageControl") && type != QLatin1String("TabSheet"))
      AEntry.Fail(QStringLiteral("вложенные контролы бывают только у панели вкладок и вкладки"));
    for (int i = 0; i < children.size(); ++i)
      Control(AEntry.Sub(QStringLiteral("контрол %1").arg(i + 1), children[i], CtrlKeys), type);
    // Goes through the index again, since the children's rows may have moved this one.
    Tree.Rows[at][3] = Counter.Leave();
  }
};

}  // namespace

// Makes one CARD row per array element, its ID being the position from 1, and collects the
// controls of all the cards in a single CTRLTREE table. Both are handed to D.Tail only at the end,
// CARD before the rows that refer to it.
void TReader::ReadCards(const TJsonFile& AFile) {
  if (!AFile.Root.isArray()) AFile.Fail(QString(), QStringLiteral("ожидается массив карточек"));
  TTableRows card{QStringLiteral("CARD"),
                  {"CARD_ID", "CARD_CAPT", "CARD_SID", "CARD_DEFAULT", "CARD_DEV", "CARD_WIDTH", "CARD_HEIGHTATR",
                   "CARD_HEIGHTDET", "OBJ_ID"},
                  {}};
  // TCardOut addresses these columns by number (3 is CTRLTREE_RGT, 10 is CTRLTREE_CLEFT), so a
  // change of order here has to be followed there.
  TTableRows tree{QStringLiteral("CTRLTREE"),
                  {"CTRLTREE_ID", "CARD_ID", "CTRLTREE_LFT", "CTRLTREE_RGT", "CTRLTRTP_ID", "FLD_ID", "CTRLTREE_CAPT",
                   "CTRLTREE_SID", "CTRLTREE_ROADD", "CTRLTREE_ROEDT", "CTRLTREE_CLEFT", "CTRLTREE_CTOP",
                   "CTRLTREE_CWIDTH", "CTRLTREE_CHEIGHT", "CTRLTREE_LLEFT", "CTRLTREE_LTOP", "CTRLTREE_LWIDTH",
                   "CTRLTREE_LHEIGHT"},
                  {}};
  const QJsonArray cards = AFile.Root.toArray();
  for (int i = 0; i < cards.size(); ++i) {
    const int id = i + 1;
    // Serves only to name the card in error messages, so it's read before anything is checked;
    // missing values just come out empty.
    const QJsonObject raw = cards[i].toObject();
    const TEntry e(AFile,
                   QStringLiteral("карточка %1 (%2/%3)")
                       .arg(id)
                       .arg(raw.value(QStringLiteral("obj")).toString(), raw.value(QStringLiteral("sid")).toString()),
                   cards[i], {"obj", "sid", "capt", "default", "dev", "width", "heightAtr", "heightDet", "controls"});
    // The key must be written even for a card without an object, so that forgetting it isn't taken
    // for having none.
    if (!e.O.contains(QStringLiteral("obj"))) e.Fail(QStringLiteral("не указан обязательный ключ \"obj\""));
    const int obj = e.Has(QStringLiteral("obj")) ? ObjByTable(e.Str(QStringLiteral("obj")), e) : -1;
    const QString sid = e.OptStr(QStringLiteral("sid"));
    const int width = e.Int(QStringLiteral("width")), hAtr = e.Int(QStringLiteral("heightAtr")),
              hDet = e.Int(QStringLiteral("heightDet"));
    // 640 passes, 644 leaves a remainder of 4 and fails; a height of 0 passes.
    if (width % 8 || hAtr % 8 || hDet % 8) e.Fail(QStringLiteral("ширина и высоты карточки должны быть кратны 8"));
    if (obj >= 0 && !sid.isEmpty()) {
      const QString key = D.Objs[size_t(obj)].Table + QLatin1Char('/') + sid;
      // The first card with a key stores its ID, any further one turns the entry into 0, which
      // marks the key as ambiguous. This needs the right side evaluated before operator[] inserts
      // the key, as C++17 orders an assignment.
      CardKeys[key] = CardKeys.count(key) ? 0 : id;
    }
    // Without an object obj is -1, so IdOrNull receives 0.
    card.Rows.push_back({id, e.Str(QStringLiteral("capt")), StrOrNull(sid), B(e.Bool(QStringLiteral("default"), false)),
                         B(e.Bool(QStringLiteral("dev"), false)), width, hAtr, hDet, IdOrNull(obj + 1)});
    TCardOut out{*this, id, obj, tree, {}};
    // The root comes from here and not from the file, where Control refuses it; it stays open
    // until all the controls are written, so its bounds enclose theirs.
    const size_t root = out.Row(Code(QStringLiteral("CTRLTRTP"), QStringLiteral("Root"), e));
    const QJsonArray controls = e.Arr(QStringLiteral("controls"));
    for (int c = 0; c < controls.size(); ++c)
      out.Control(e.Sub(QStringLiteral("контрол %1").arg(c + 1), controls[c], CtrlKeys), QStringLiteral("Root"));
    tree.Rows[root][3] = out.Counter.Leave();
  }
  D.Tail.push_back(std::move(card));
  D.Tail.push_back(std::move(tree));
}

// Works as ReadCards does, with one DETBOOK row per element and one DETDEP row per link, but here
// an object is required.
void TReader::ReadDetBooks(const TJsonFile& AFile) {
  if (!AFile.Root.isArray()) AFile.Fail(QString(), QStringLiteral("ожидается массив наборов деталей"));
  TTableRows book{QStringLiteral("DETBOOK"),
                  {"DETBOOK_ID", "DETBOOK_CAPT", "DETBOOK_SID", "DETBOOK_DEFAULT", "DETBOOK_DEV", "OBJ_ID"}, {}};
  TTableRows deps{QStringLiteral("DETDEP"), {"DETDEP_ID", "DETBOOK_ID", "DEP_ID"}, {}};
  const QJsonArray books = AFile.Root.toArray();
  for (int i = 0; i < books.size(); ++i) {
    const int id = i + 1;
    const TEntry e(AFile, QStringLiteral("набор деталей %1 (%2)").arg(id).arg(books[i].toObject().value(QStringLiteral("obj")).toString()),
                   books[i], {"obj", "sid", "capt", "default", "dev", "links"});
    const int obj = ObjByTable(e.Str(QStringLiteral("obj")), e);
    const QString sid = e.OptStr(QStringLiteral("sid"));
    if (!sid.isEmpty()) {
      const QString key = D.Objs[size_t(obj)].Table + QLatin1Char('/') + sid;
      // As with CardKeys, 0 stands for a key used more than once.
      BookKeys[key] = BookKeys.count(key) ? 0 : id;
    }
    book.Rows.push_back({id, e.Str(QStringLiteral("capt")), StrOrNull(sid), B(e.Bool(QStringLiteral("default"), false)),
                         B(e.Bool(QStringLiteral("dev"), false)), obj + 1});
    for (const QJsonValue& l : e.Arr(QStringLiteral("links"))) {
      const int link = LinkByName(l.toString(), e);
      // A link is accepted only if its parent is the book's own object and it's marked as a
      // detail.
      if (D.Links[size_t(link)].ParentObj != obj || !D.Links[size_t(link)].Det)
        e.Fail(QStringLiteral("связь ") + Q(l.toString()) + QStringLiteral(" не ведёт к объекту набора или не отмечена как деталь"));
      // DETDEP_ID runs on across books: after a first book with 2 links, the next book's first
      // link gets 3. The link's index from 0 becomes DEP_ID from 1.
      deps.Rows.push_back({int(deps.Rows.size()) + 1, id, link + 1});
    }
  }
  D.Tail.push_back(std::move(book));
  D.Tail.push_back(std::move(deps));
}
