/*
 * Builds table views and cards straight as rows of TBL, TBLTREE, CARD and CTRLTREE, from the FLD
 * rows of an object. Both trees are nested sets: a root numbered from 1 encloses its nodes, and
 * the right number of a node without children is its left number plus one. The stored fields are
 * read first, links are then given the field that names their record, and the nodes are counted
 * before the root is written, since its right number depends on them. Rows made here carry the SId
 * 'Auto', by which a field added later finds the views and cards to join. One query object is
 * passed along and reused, so each result is read out before the next statement is set.
 */
#include "defaultforms.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <algorithm>
#include <vector>

#include "codes.h"
#include "ibsql.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjvalue.h"

namespace {

// A stored field as the view and the card need it. NameId stays 0 for a field that is no link and
// for a link whose object has nothing to show; ViewNodes relies on that.
struct TFldRow {
  int Id = 0;
  TFldType Type = ftNone;
  QString Capt;
  bool RoAdd = false, RoEdt = false;
  // For a link: the field of the linked object its column shows.
  int NameId = 0;
};

// Pixels. An editor at EditLeft ends at 160 + 240 = 400, which leaves 16 to the right edge of a
// card of CardWidth.
constexpr int StepY = 22;
constexpr int EditLeft = 160;
constexpr int EditWidth = 240;
constexpr int DateWidth = 104;
constexpr int CardWidth = 416;

// ctNone marks a type that has no control; ReadFields leaves out the fields of such types, so they
// get no column either.
TCtrlType CtrlTypeOf(TFldType AType) {
  switch (AType) {
    case ftInt: return ctEditInt;
    case ftString: return ctEditStr;
    case ftFK: return ctEditObj;
    case ftBoolean: return ctCheckBx;
    case ftNum182: return ctEditNum182;
    case ftNum183: return ctEditNum183;
    case ftNum184: return ctEditNum184;
    case ftDate: return ctDateEdit;
    case ftObjTempl: return ctObjTempl;
    default: return ctNone;
  }
}

// Left of the editors: right of the widest label.
int EditorsLeft(const std::vector<TFldRow>& AFields) {
  // A label starts at 8 and keeps a gap of 8 to its editor: one 170 wide moves the editors to 186,
  // while one of 144 or less leaves them at EditLeft.
  const QFontMetrics fm(QGuiApplication::font());
  int left = EditLeft;
  for (const TFldRow& f : AFields) left = std::max(left, 8 + fm.horizontalAdvance(f.Capt) + 8);
  return left;
}

int NextId(const char* AGen) { return DB->GetGenId(QString::fromLatin1(AGen)); }

// The field a link to AObj shows: the first item of its value template
// when that is a field of its own, else its first stored text field.
const TFld* NamingFld(const TObj* AObj) {
  if (!AObj) return nullptr;
  // Only the first item of the template counts. When it is read through a path or is itself a
  // link, the search goes on with the text fields, not with the second item.
  if (AObj->TemplFldList.Count() > 0) {
    const TObjValue* first = AObj->TemplFldList.Items(0);
    if (first->Fld() && first->Path.Count() == 0 && first->Fld()->FldType() != ftFK) return first->Fld();
  }
  for (const TFld* f : AObj->FldList)
    if (f->FldType() == ftString && !f->Virt()) return f;
  return nullptr;
}

// The object the stored link field AFldId refers to.
const TObj* LinkedObj(TIBSQL& AQ, int AFldId) {
  AQ.SetText(QStringLiteral("select OBJ_ID from DEP where FLD_ID = :ID"));
  AQ.ParamByName(QStringLiteral("ID")) = AFldId;
  AQ.ExecQuery();
  const Variant id = AQ.Eof() ? Variant() : AQ.Field(0);
  AQ.Close();
  // One made in the same store (the groups of a new hierarchy) is not in
  // the model yet: its link gets no column.
  if (!id.IsNull())
    for (const TObj* o : *DB->ObjList)
      if (o->Id() == id.AsInteger()) return o;
  return nullptr;
}

// The naming field of each link among AFields; a link to an object with
// nothing to show gets no column (its control on the card stays).
void NameLinks(TIBSQL& AQ, std::vector<TFldRow>& AFields, const TObj* ALinked = nullptr) {
  // ALinked stands for the object of every link in AFields, so it may be passed only with a single
  // field, as AddToMadeForms does. Without it the object is looked up through DEP, and a link with
  // no DEP row keeps NameId 0.
  for (TFldRow& f : AFields)
    if (f.Type == ftFK)
      if (const TFld* n = NamingFld(ALinked ? ALinked : LinkedObj(AQ, f.Id))) f.NameId = n->Id();
}

// Nodes of the view a field takes: a column, or a link with its column.
int ViewNodes(const TFldRow& AFld) { return AFld.Type != ftFK ? 1 : AFld.NameId ? 2 : 0; }

// Writes the view's nodes of AFld from ALft on; the next free number.
int InsertViewNodes(TIBSQL& AQ, int ATblId, int ALft, const TFldRow& AFld);

void Exec(TIBSQL& AQ, const QString& ASQL, const QList<QPair<QString, Variant>>& AParams) {
  AQ.SetText(ASQL);
  for (const auto& p : AParams) AQ.ParamByName(p.first) = p.second;
  AQ.ExecQuery();
}

void InsertControl(TIBSQL& AQ, int ACardId, int ALft, int ATop, const TFldRow& AFld, int ALeft) {
  const TCtrlType t = CtrlTypeOf(AFld.Type);
  // A check box gets neither a width nor a label position: those columns are stored as NULL. For
  // the others the label stands 3 below the top of the editor, an offset AddToMadeForms takes back
  // when it has only the label's top to go by.
  const bool check = t == ctCheckBx;
  Exec(AQ,
       QStringLiteral("insert into CTRLTREE (CTRLTREE_ID, CARD_ID, CTRLTREE_LFT, CTRLTREE_RGT, CTRLTRTP_ID, FLD_ID, "
                      "CTRLTREE_ROADD, CTRLTREE_ROEDT, CTRLTREE_CLEFT, CTRLTREE_CTOP, CTRLTREE_CWIDTH, "
                      "CTRLTREE_LLEFT, CTRLTREE_LTOP) values (:ID, :CARD, :LFT, :RGT, :TP, :FLD, :RA, :RE, :CL, "
                      ":CT, :CW, :LL, :LT)"),
       {{QStringLiteral("ID"), NextId("CTRLTREE_ID")},
        {QStringLiteral("CARD"), ACardId},
        {QStringLiteral("LFT"), ALft},
        {QStringLiteral("RGT"), ALft + 1},
        {QStringLiteral("TP"), DB->CtrlTreeTypeToCode(t)},
        {QStringLiteral("FLD"), AFld.Id},
        {QStringLiteral("RA"), AFld.RoAdd},
        {QStringLiteral("RE"), AFld.RoEdt},
        {QStringLiteral("CL"), ALeft},
        {QStringLiteral("CT"), ATop},
        {QStringLiteral("CW"), check ? Variant() : Variant(t == ctDateEdit ? DateWidth : EditWidth)},
        {QStringLiteral("LL"), check ? Variant() : Variant(8)},
        {QStringLiteral("LT"), check ? Variant() : Variant(ATop + 3)}});
}

QString ViewNodeSQL() {
  return QStringLiteral(
      "insert into TBLTREE (TBLTREE_ID, TBL_ID, TBLTREE_LFT, TBLTREE_RGT, FLD_ID) values (:ID, :TBL, :LFT, :RGT, :FLD)");
}

// With ALft 4 a plain field takes 4 and 5 and the result is 6. A link with its naming field takes
// 4 to 7, the naming field 5 and 6 inside it, and the result is 8. A link with nothing to show
// writes no row and gives ALft back, so the numbers stay without a gap.
int InsertViewNodes(TIBSQL& AQ, int ATblId, int ALft, const TFldRow& AFld) {
  const int n = ViewNodes(AFld);
  if (n == 0) return ALft;
  Exec(AQ, ViewNodeSQL(),
       {{QStringLiteral("ID"), NextId("TBLTREE_ID")}, {QStringLiteral("TBL"), ATblId}, {QStringLiteral("LFT"), ALft},
        {QStringLiteral("RGT"), ALft + 2 * n - 1}, {QStringLiteral("FLD"), AFld.Id}});
  if (n == 2)
    Exec(AQ, ViewNodeSQL(),
         {{QStringLiteral("ID"), NextId("TBLTREE_ID")}, {QStringLiteral("TBL"), ATblId}, {QStringLiteral("LFT"), ALft + 1},
          {QStringLiteral("RGT"), ALft + 2}, {QStringLiteral("FLD"), AFld.NameId}});
  return ALft + 2 * n;
}

// AWhere is the FLD column compared with AId: OBJ_ID reads a whole object, FLD_ID a single field.
// The key field never enters the list; its id goes to AKeyId, which is left untouched when there
// is no key and may be null. The order by FLD_ID settles the order of the columns and controls.
std::vector<TFldRow> ReadFields(TIBSQL& AQ, const QString& AWhere, int AId, int* AKeyId) {
  AQ.SetText(QStringLiteral("select FLD_ID, FLDTYPE_ID, FLD_CAPT, FLD_ROADDACC, FLD_ROEDTACC from FLD\n"
                            "where %1 = :ID and coalesce(FLD_VIRT, 0) = 0 order by FLD_ID")
                 .arg(AWhere));
  AQ.ParamByName(QStringLiteral("ID")) = AId;
  std::vector<TFldRow> fields;
  AQ.ForEachRow([&] {
    TFldRow r;
    r.Id = AQ.Field(0).AsInteger();
    r.Type = DB->CodeToFldType(AQ.Field(1));
    r.Capt = AQ.Field(2).AsString();
    r.RoAdd = !AQ.Field(3).IsNull() && AQ.Field(3).AsBoolean();
    r.RoEdt = !AQ.Field(4).IsNull() && AQ.Field(4).AsBoolean();
    if (r.Type == ftPK) {
      if (AKeyId) *AKeyId = r.Id;
    } else if (CtrlTypeOf(r.Type) != ctNone) {
      fields.push_back(r);
    }
  });
  return fields;
}

}  // namespace

void MakeLinkView(int ADepId, const QString& ACapt) {
  auto q = DB->CreateIBSQLC();
  q->SetText(QStringLiteral("select count(*) from TBL where DEP_ID = :ID"));
  q->ParamByName(QStringLiteral("ID")) = ADepId;
  q->ExecQuery();
  const bool has = q->Field(0).AsInteger() > 0;
  q->Close();
  // Any view of the link, not just a default one, is enough to leave it as it is.
  if (has) return;
  q->SetText(QStringLiteral("select F.OBJ_ID, F.FLD_ID from DEP D join FLD F on F.FLD_ID = D.FLD_ID where D.DEP_ID = :ID"));
  q->ParamByName(QStringLiteral("ID")) = ADepId;
  q->ExecQuery();
  if (q->Eof()) return;
  // The object that owns the link field is the child, whose records the view lists.
  const int childId = q->Field(0).AsInteger(), linkFldId = q->Field(1).AsInteger();
  q->Close();
  int keyId = 0;
  std::vector<TFldRow> columns = ReadFields(*q, QStringLiteral("OBJ_ID"), childId, &keyId);
  if (!keyId) return;
  // The parent record is the tab's own: its column would repeat it.
  std::erase_if(columns, [&](const TFldRow& AFld) { return AFld.Id == linkFldId; });
  NameLinks(*q, columns);
  // The root has to enclose every node, so they are counted first. Two plain columns and a link
  // with its naming field make 4 nodes: the root gets 1 and 10, and the columns fill 2 to 9.
  int nodes = 0;
  for (const TFldRow& f : columns) nodes += ViewNodes(f);
  const int tblId = NextId("TBL_ID");
  Exec(*q,
       QStringLiteral("insert into TBL (TBL_ID, DEP_ID, TBL_CAPT, TBL_SID, TBL_DEFAULT, TBL_DEV) values (:ID, :DEP, :CAPT, "
                      "'Auto', 1, 0)"),
       {{QStringLiteral("ID"), tblId}, {QStringLiteral("DEP"), ADepId}, {QStringLiteral("CAPT"), ACapt}});
  Exec(*q, ViewNodeSQL(),
       {{QStringLiteral("ID"), NextId("TBLTREE_ID")}, {QStringLiteral("TBL"), tblId}, {QStringLiteral("LFT"), 1},
        {QStringLiteral("RGT"), 2 * nodes + 2}, {QStringLiteral("FLD"), keyId}});
  int lft = 2;
  for (const TFldRow& f : columns) lft = InsertViewNodes(*q, tblId, lft, f);
}

bool HasDefaultViewAndCard(int AObjId) {
  auto q = DB->CreateIBSQLC();
  // RDB$DATABASE has exactly one row, so the two counts come back as one row even when both are 0.
  q->SetText(QStringLiteral("select (select count(*) from TBL where OBJ_ID = :ID and TBL_DEFAULT = 1),\n"
                            "(select count(*) from CARD where OBJ_ID = :ID and CARD_DEFAULT = 1) from RDB$DATABASE"));
  q->ParamByName(QStringLiteral("ID")) = AObjId;
  q->ExecQuery();
  const bool has = q->Field(0).AsInteger() > 0 && q->Field(1).AsInteger() > 0;
  q->Close();
  return has;
}

// Without a key field nothing is made, as the key is the root of the view. An object with no other
// stored fields still gets a view with the root alone and an empty card.
void MakeDefaultViewAndCard(int AObjId, const QString& AViewCapt, const QString& ACardCapt) {
  auto q = DB->CreateIBSQLC();
  int keyId = 0;
  const std::vector<TFldRow> fields = ReadFields(*q, QStringLiteral("OBJ_ID"), AObjId, &keyId);
  if (!keyId) return;
  const int n = int(fields.size());
  const int left = EditorsLeft(fields);

  // The view: the key at the root, every field a column under it (a link
  // with the field that names its record below it).
  std::vector<TFldRow> columns = fields;
  NameLinks(*q, columns);
  int nodes = 0;
  for (const TFldRow& f : columns) nodes += ViewNodes(f);
  const int tblId = NextId("TBL_ID");
  Exec(*q,
       QStringLiteral("insert into TBL (TBL_ID, OBJ_ID, TBL_CAPT, TBL_SID, TBL_DEFAULT, TBL_DEV) values (:ID, :OBJ, :CAPT, 'Auto', 1, 0)"),
       {{QStringLiteral("ID"), tblId}, {QStringLiteral("OBJ"), AObjId}, {QStringLiteral("CAPT"), AViewCapt}});
  Exec(*q, ViewNodeSQL(),
       {{QStringLiteral("ID"), NextId("TBLTREE_ID")}, {QStringLiteral("TBL"), tblId}, {QStringLiteral("LFT"), 1},
        {QStringLiteral("RGT"), 2 * nodes + 2}, {QStringLiteral("FLD"), keyId}});
  int lft = 2;
  for (const TFldRow& f : columns) lft = InsertViewNodes(*q, tblId, lft, f);

  // The card: the fields one under the other, each with its label.
  const int cardId = NextId("CARD_ID");
  Exec(*q,
       QStringLiteral("insert into CARD (CARD_ID, OBJ_ID, CARD_CAPT, CARD_SID, CARD_DEFAULT, CARD_DEV, CARD_WIDTH, "
                      "CARD_HEIGHTATR, CARD_HEIGHTDET) values (:ID, :OBJ, :CAPT, 'Auto', 1, 0, :W, :H, 200)"),
       {{QStringLiteral("ID"), cardId},
        {QStringLiteral("OBJ"), AObjId},
        {QStringLiteral("CAPT"), ACardCapt},
        {QStringLiteral("W"), CardWidth},
        {QStringLiteral("H"), std::max(80, 8 + n * StepY + 16)}});
  // Each control is a leaf of the root. With 3 fields the root gets 1 and 8, the controls start at
  // 2, 4 and 6, and their tops are 8, 30 and 52; the card height is 8 + 66 + 16 = 90.
  Exec(*q,
       QStringLiteral("insert into CTRLTREE (CTRLTREE_ID, CARD_ID, CTRLTREE_LFT, CTRLTREE_RGT, CTRLTRTP_ID, "
                      "CTRLTREE_ROADD, CTRLTREE_ROEDT) values (:ID, :CARD, 1, :RGT, :TP, 0, 0)"),
       {{QStringLiteral("ID"), NextId("CTRLTREE_ID")},
        {QStringLiteral("CARD"), cardId},
        {QStringLiteral("RGT"), 2 * n + 2},
        {QStringLiteral("TP"), DB->CtrlTreeTypeToCode(ctRoot)}});
  for (int i = 0; i < n; ++i) InsertControl(*q, cardId, 2 * i + 2, 8 + i * StepY, fields[size_t(i)], left);
}

void AddToMadeForms(int AObjId, int AFldId, const TObj* ALinked) {
  auto q = DB->CreateIBSQLC();
  std::vector<TFldRow> fields = ReadFields(*q, QStringLiteral("FLD_ID"), AFldId, nullptr);
  // Nothing was read: the field is virtual, a key or of a type with no control, and joins no form.
  if (fields.empty()) return;
  NameLinks(*q, fields, ALinked);
  const TFldRow& f = fields.front();
  // The ids are gathered into a list before the loop runs, because its body sets new statements on
  // the same query.
  auto ids = [&](const QString& ASQL) {
    std::vector<int> out;
    q->SetText(ASQL);
    q->ParamByName(QStringLiteral("ID")) = AObjId;
    q->ForEachRow([&] { out.push_back(q->Field(0).AsInteger()); });
    return out;
  };
  // Besides the object's own views, those made by MakeLinkView for links whose link field belongs
  // to this object list its records too and get the column as well.
  for (int tbl : ids(QStringLiteral("select TBL_ID from TBL where TBL_SID = 'Auto' and (OBJ_ID = :ID or DEP_ID in (\n"
                                    "select D.DEP_ID from DEP D join FLD F on F.FLD_ID = D.FLD_ID where F.OBJ_ID = :ID))"))) {
    // A link without a naming field adds no column to any view, but its control still goes on the
    // cards below.
    if (ViewNodes(f) == 0) break;
    q->SetText(QStringLiteral("select TBLTREE_ID, TBLTREE_RGT from TBLTREE where TBL_ID = :ID and TBLTREE_LFT = 1"));
    q->ParamByName(QStringLiteral("ID")) = tbl;
    q->ExecQuery();
    if (q->Eof()) continue;
    const int rootId = q->Field(0).AsInteger(), rgt = q->Field(1).AsInteger();
    q->Close();
    // The new column starts at the root's old right number and the root moves out past it, so no
    // other node is renumbered. With a root of 1 and 6 a plain field takes 6 and 7 and the root
    // ends at 8.
    const int next = InsertViewNodes(*q, tbl, rgt, f);
    Exec(*q, QStringLiteral("update TBLTREE set TBLTREE_RGT = :RGT where TBLTREE_ID = :ID"),
         {{QStringLiteral("RGT"), next}, {QStringLiteral("ID"), rootId}});
  }
  for (int card : ids(QStringLiteral("select CARD_ID from CARD where OBJ_ID = :ID and CARD_SID = 'Auto'"))) {
    q->SetText(QStringLiteral("select CTRLTREE_ID, CTRLTREE_RGT from CTRLTREE where CARD_ID = :ID and CTRLTREE_LFT = 1"));
    q->ParamByName(QStringLiteral("ID")) = card;
    q->ExecQuery();
    if (q->Eof()) continue;
    const int rootId = q->Field(0).AsInteger(), rgt = q->Field(1).AsInteger();
    q->Close();
    // Below the lowest control of the card, its editors' left kept.
    q->SetText(QStringLiteral("select max(coalesce(CTRLTREE_CTOP, CTRLTREE_LTOP - 3) + coalesce(CTRLTREE_CHEIGHT + 8, "
                              "%1)), max(CTRLTREE_CLEFT), max(CTRLTREE_CTOP) from CTRLTREE where CARD_ID = :ID and "
                              "CTRLTREE_LFT > 1")
                   .arg(StepY));
    q->ParamByName(QStringLiteral("ID")) = card;
    q->ExecQuery();
    // A control without a height of its own counts as one step of 22, one with a height as that
    // height plus 8. With the lowest control at 52 and no height, the new one goes to 74; on a
    // card without controls it starts at 8.
    const int top = q->Field(0).IsNull() ? 8 : q->Field(0).AsInteger();
    // The largest left on the card is kept unless the new label needs more room. The controls
    // already there are not moved.
    const int left = std::max(q->Field(1).IsNull() ? EditLeft : q->Field(1).AsInteger(), EditorsLeft({f}));
    q->Close();
    // The control takes the root's old right number and the next one, so the root grows by 2.
    Exec(*q, QStringLiteral("update CTRLTREE set CTRLTREE_RGT = :RGT where CTRLTREE_ID = :ID"),
         {{QStringLiteral("RGT"), rgt + 2}, {QStringLiteral("ID"), rootId}});
    InsertControl(*q, card, rgt, top, f, left);
    // The card grows to hold it.
    Exec(*q,
         QStringLiteral("update CARD set CARD_HEIGHTATR = :H where CARD_ID = :ID and coalesce(CARD_HEIGHTATR, 0) < :H"),
         {{QStringLiteral("H"), top + StepY + 16}, {QStringLiteral("ID"), card}});
  }
}
