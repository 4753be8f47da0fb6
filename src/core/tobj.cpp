/*
 * Builds the in-memory model of objects, their fields and the links between them. TObjList::Load
 * reads each kind of row for all objects at once and groups it by owner, while LoadFields and
 * LoadDepAgr read for one object; both ways end in the same Assign methods. The order matters:
 * links need the fields of all objects, reference fields need all links, and formulas and
 * templates come last. A link belongs to the parent object's ChildList and is also listed, without
 * ownership, in the ParentList of the child object.
 */
#include "tobj.h"

#include "errors.h"
#include "ibsql.h"
#include "tdb.h"
#include "tformula.h"

TObj::TObj() {
  Init();
  TSObj::AddAllFld(*DB->ObjList->GetObjByTable(QStringLiteral("OBJ")));
}

TObj::TObj(TIBSQL& AIBSQL) {
  Init();
  AddAllFld(AIBSQL);
}

void TObj::Init() {
  // Two statements are needed because LoadFormuls keeps its node query in one and its path query
  // in the other.
  IBSQLS = DB->CreateIBSQLS();
  IBSQLS2 = DB->CreateIBSQLS();
}

TObj::~TObj() = default;

void TObjList::Clear() {
  // Parent lists point into other objects' child lists: empty them first.
  for (TObj* o : *this) o->ParentList.Clear();
  TOwnList<TObj>::Clear();
}

void TObj::LoadFields() {
  FldList.Clear();
  // PKFld points at an item of FldList and must be reset with it; if the query then fails, the
  // object has no fields and no stale key pointer.
  PKFld = nullptr;
  IBSQLS->Clear();
  IBSQLS->Add(QStringLiteral("select *"));
  IBSQLS->Add(QStringLiteral("from FLD"));
  IBSQLS->Add(QStringLiteral("where OBJ_ID = ") + QString::number(Id()));
  std::vector<std::unique_ptr<TFld>> fields;
  IBSQLS->ForEachRow([&] {
    fields.push_back(std::make_unique<TFld>(*IBSQLS));
    fields.back()->CopyDataFrom(*IBSQLS);
  });
  AssignFields(std::move(fields));
}

void TObj::AssignFields(std::vector<std::unique_ptr<TFld>> AFields) {
  FldList.Clear();
  PKFld = nullptr;
  for (auto& f : AFields) {
    f->SetObj(this);
    // With several key fields the last one would win here; CheckInvariants rejects such an object
    // during the full load.
    if (f->FldType() == ftPK) PKFld = f.get();
    FldList.Add(f.release());
  }
}

void TObj::LoadDepAgr() {
  IBSQLS->Clear();
  IBSQLS->Add(QStringLiteral("select D.*"));
  IBSQLS->Add(QStringLiteral("from DEP D"));
  IBSQLS->Add(QStringLiteral("where D.OBJ_ID = ") + QString::number(Id()));
  std::vector<std::unique_ptr<TObjLink>> links;
  IBSQLS->ForEachRow([&] {
    links.push_back(std::make_unique<TObjLink>(*IBSQLS));
    links.back()->CopyDataFrom(*IBSQLS);
  });
  AssignDepAgr(std::move(links));
}

void TObj::AssignDepAgr(std::vector<std::unique_ptr<TObjLink>> ALinks) {
  // Links loaded before leave the parent lists of their child objects.
  for (TObjLink* l : ChildList)
    if (l->ChildFld() && l->ChildFld()->Obj()) l->ChildFld()->Obj()->ParentList.Extract(l);
  // The links may go only after the loop above, or the parent lists of other objects would keep
  // pointers to destroyed links.
  ChildList.Clear();
  for (auto& l : ALinks) {
    l->SetParentObj(this);
    // The child field usually lies in another object, so that object's fields must already be
    // assigned, with SetObj done, for the Obj() call below.
    l->SetChildFld(DB->ObjList->GetFldById(VarToIntChecked(l->FldByField(QStringLiteral("FLD_ID"))->Value)));
    TObjLink* link = l.release();
    ChildList.Add(link);
    link->ChildFld()->Obj()->ParentList.Add(link);
  }
  for (TFld* f : FldList) {
    if (f->DepIdAgr().IsNull()) continue;
    // A summing field names one of this object's own links to its children. With DEP_ID_AGR 7,
    // link 7 is taken from ChildList, and the field keyed by FLD_ID_AGR is then looked up in that
    // link's child object. A key with no such link raises an error.
    TObjLink* link = ChildList.GetById(VarToIntChecked(f->DepIdAgr()));
    if (!link)
      RaiseErrFmt(QStringLiteral("TObj.LoadDepAgr: Связь с кодом %d суммирующего поля \"%s\" объекта \"%s\" "
                                 "не найдена среди связей, ведущих к объекту."),
                  {f->DepIdAgr(), f->Capt(), Capt()});
    f->SetAgrObjLink(link);
    f->SetAgrFld(link->ChildFld()->Obj()->FldList.GetFldById(VarToIntChecked(f->FldIdAgr())));
  }
}

void TObj::SetFldFKData() {
  for (TFld* f : FldList) {
    if (f->FldType() != ftFK || f->Virt()) continue;
    // ParentList is filled by the AssignDepAgr calls of the parent objects, so those must have run
    // before this.
    TObjLink* link = ParentList.GetByFld(f);
    if (!link)
      RaiseErrFmt(QStringLiteral("TObj.SetFldFKData: У поля-ссылки \"%s\" объекта \"%s\" нет связи."),
                  {f->Capt(), Capt()});
    f->SetFKObj(link->ParentObj());
    f->SetFKRule(link->FKRule());
  }
}

void TObj::CheckInvariants() const {
  int keys = 0;
  for (TFld* f : FldList)
    if (f->FldType() == ftPK) ++keys;
  // Both no key field and two of them are errors; GetNewId, for one, needs the key field to name
  // its generator.
  if (keys != 1)
    RaiseErrFmt(QStringLiteral("TObj.CheckInvariants: У объекта \"%s\" должно быть ровно одно ключевое поле, "
                               "а их %d."),
                {Capt(), keys});
}

void TObj::FreeStatements() {
  IBSQLS->Clear();
  IBSQLS2->Clear();
}

int TObj::GetNewId() {
  if (!PKFld) RaiseErrFmt(QStringLiteral("TObj.GetNewId: У объекта \"%s\" нет ключевого поля."), {Capt()});
  // The generator bears the key field's name: an object keyed by OBJ_ID draws its numbers from the
  // generator OBJ_ID.
  return DB->GetGenId(PKFld->Field());
}

TFld* TObj::GetFldById(int AFldId) const {
  try {
    return FldList.GetFldById(AFldId);
  } catch (...) {
    // The list's error does not say which object was searched, so it is replaced by one that gives
    // the object's caption. The two lookups below do the same.
    RaiseErrFmt(QStringLiteral("TObj.GetFldById: В объекте \"%s\" поле с кодом \"%d\" не найдено."), {Capt(), AFldId});
  }
}

TFld* TObj::GetFldByField(const QString& AField) const {
  try {
    return FldList.GetFldByField(AField);
  } catch (...) {
    RaiseErrFmt(QStringLiteral("TObj.GetFldByField: В объекте \"%s\" поле с именем \"%s\" не найдено."),
                {Capt(), AField});
  }
}

TFld* TObj::GetFldBySId(const QString& ASid) const {
  try {
    return FldList.GetFldBySId(ASid);
  } catch (...) {
    RaiseErrFmt(QStringLiteral("TObj.GetFldBySId: В объекте \"%s\" поле с идентификатором \"%s\" не найдено."),
                {Capt(), ASid});
  }
}

TObjLink* TObj::GetObjTreeLink() const {
  // The first parent link that leads to a hierarchical object is the answer, even if there are
  // more.
  for (TObjLink* l : ParentList)
    if (l->ParentObj() && l->ParentObj()->Tree()) return l;
  RaiseErrFmt(QStringLiteral("TObj.GetObjTreeLink: У объекта \"%s\" связь с иерархией не найдена."), {Capt()});
}

void TObjList::Load() {
  std::unique_ptr<TIBSQL> q = DB->CreateIBSQLS();
  Clear();
  // One statement a kind of rows for all objects; each kind is grouped by
  // its owner in memory, keeping the order the rows were read in.
  std::vector<std::unique_ptr<TObj>> objects;
  q->SetText(QStringLiteral("select * from OBJ"));
  q->ForEachRow([&] {
    // The items come from the statement here, because the default constructor looks up the OBJ
    // object in DB->ObjList, which is still empty during the first load. Fields are built the same
    // way below.
    objects.push_back(std::make_unique<TObj>(*q));
    objects.back()->CopyDataFrom(*q);
  });
  const int total = int(objects.size());
  if (total == 0) return;

  std::unordered_map<int, std::vector<std::unique_ptr<TFld>>> fields;
  q->SetText(QStringLiteral("select * from FLD"));
  q->ForEachRow([&] {
    auto f = std::make_unique<TFld>(*q);
    f->CopyDataFrom(*q);
    const Variant owner = f->FldByField(QStringLiteral("OBJ_ID"))->Value;
    // A row without an owner is dropped.
    if (!owner.IsNull()) fields[VarToIntChecked(owner)].push_back(std::move(f));
  });
  int rows = 0;
  for (auto& obj : objects) {
    auto it = fields.find(obj->Id());
    obj->AssignFields(it == fields.end() ? std::vector<std::unique_ptr<TFld>>() : std::move(it->second));
    if (it != fields.end()) fields.erase(it);
    Add(obj.release());
    ++rows;
    // Progress is shared among three passes of about a third each. With 9 objects this one reports
    // 0 to 3, the links 3 to 5 and the formulas 6 to 8.
    if (NotifyPosition) NotifyPosition(rows / 3, total);
  }
  // What remains belongs to objects that OBJ does not contain, and is destroyed here.
  fields.clear();

  // Links name their fields by key: index them once for this load, the
  // first field of a key winning as in the scan.
  FLoadFldIndex.clear();
  qsizetype fieldCount = 0;
  for (TObj* o : *this) fieldCount += o->FldList.Count();
  FLoadFldIndex.reserve(fieldCount);
  for (TObj* o : *this)
    for (TFld* f : o->FldList)
      if (!FLoadFldIndex.contains(f->Id())) FLoadFldIndex.insert(f->Id(), f);
  // The destructor empties the index on every way out, a raised error included. Otherwise later
  // lookups could return pointers to fields that a reload has since destroyed.
  struct TIndexReset {
    QHash<int, TFld*>& Index;
    ~TIndexReset() { Index.clear(); }
  } indexReset{FLoadFldIndex};

  std::unordered_map<int, std::vector<std::unique_ptr<TObjLink>>> links;
  q->SetText(QStringLiteral("select * from DEP"));
  q->ForEachRow([&] {
    auto l = std::make_unique<TObjLink>(*q);
    l->CopyDataFrom(*q);
    const Variant owner = l->FldByField(QStringLiteral("OBJ_ID"))->Value;
    if (!owner.IsNull()) links[VarToIntChecked(owner)].push_back(std::move(l));
  });
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    auto it = links.find(Items(i)->Id());
    std::vector<std::unique_ptr<TObjLink>> own;
    if (it != links.end()) {
      own = std::move(it->second);
      links.erase(it);
    }
    // Objects without links are passed an empty vector rather than skipped, so that their summing
    // fields are still checked.
    Items(i)->AssignDepAgr(std::move(own));
    if (NotifyPosition) NotifyPosition(i / 3 + count / 3, count);
  }
  links.clear();
  // This needs a loop of its own: an object's ParentList is complete only once every other object
  // has assigned its links.
  for (TObj* o : *this) o->SetFldFKData();
  for (TObj* o : *this) o->CheckInvariants();

  TFormulaRows formulas;
  // Each TFormulaTree takes its items from the FRMLTREE object in DB->ObjList, so nodes can be
  // created only now that the objects are in the list. The field index must also still be filled.
  ReadFormulaRows(*q, formulas);
  TTemplRows templates;
  ReadTemplRows(*q, templates);
  for (int k = 0; k < count; ++k) {
    Items(k)->AssignFormuls(formulas);
    Items(k)->AssignTempl(templates);
    if (NotifyPosition) NotifyPosition(k / 3 + 2 * (count / 3), count);
  }
}

TObj* TObjList::GetObjById(int AObjId) const {
  for (TObj* o : *this)
    if (o->Id() == AObjId) return o;
  RaiseErrFmt(QStringLiteral("Объект с кодом \"%d\" не найден."), {AObjId});
}

TObj* TObjList::GetObjByTable(const QString& AObjTable) const {
  for (TObj* o : *this)
    if (o->Table() == AObjTable) return o;
  RaiseErrFmt(QStringLiteral("Объект с таблицей \"%s\" не найден."), {AObjTable});
}

TFld* TObjList::GetFldById(int AFldId) const {
  // The index is filled only while Load runs; at other times, or for a key it lacks, the scan
  // below decides and raises the error if nothing is found.
  if (!FLoadFldIndex.isEmpty()) {
    if (TFld* f = FLoadFldIndex.value(AFldId)) return f;
  }
  for (TObj* o : *this)
    for (TFld* f : o->FldList)
      if (f->Id() == AFldId) return f;
  RaiseErrFmt(QStringLiteral("Поле с кодом \"%d\" среди объектов не найдено."), {AFldId});
}

TObjLink* TObjList::GetObjLinkById(int AObjLinkId) const {
  // Searching the child lists is enough, since these own the links and the parent lists merely
  // repeat them.
  for (TObj* o : *this)
    if (TObjLink* l = o->ChildList.GetById(AObjLinkId)) return l;
  RaiseErrFmt(QStringLiteral("Связь с кодом %d среди объектов не найдена."), {AObjLinkId});
}
