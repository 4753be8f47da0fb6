/*
 * Lets an administrator edit people, roles and the rights of roles, and asks for new passwords.
 * The dialog keeps FPersons, FRoles and FRights as copies of what FPeople returned, and a row
 * number in a table or list serves as the index into its vector. Button handlers find the focused
 * entry, change it through FPeople and then reload what they affected, which replaces the vectors
 * and ends the life of pointers into them. Rights have no save button: a toggled check mark goes
 * straight to RightChanged. Slots run inside Guard or GuardSlot, so handlers report a failure by
 * throwing.
 */
#include "winusers.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dialogs.h"
#include "errors.h"
#include "guardslot.h"
#include "tdb.h"

namespace {

// Headings of rights columns 1 to 4, in the order RightOf maps them; the two must change together.
const char* RightCaptions[] = {"Чтение", "Добавление", "Изменение", "Удаление"};

// Gives a reference, so one mapping serves both reading a right and setting it: column 3 is
// Change, for instance. Column 0 holds the object's caption and must not be passed, since the
// default branch would take it for Delete.
bool& RightOf(TObjRight& ARight, int AColumn) {
  switch (AColumn) {
    case 1: return ARight.Read;
    case 2: return ARight.Add;
    case 3: return ARight.Change;
    default: return ARight.Delete;
  }
}

// Leaves out Qt::ItemIsEditable, so a double click can't change text that nothing would store.
QTableWidgetItem* Cell(const QString& AText) {
  auto* i = new QTableWidgetItem(AText);
  i->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return i;
}

// A small form: the new person's log-in, name, password twice and role.
class TAddPersonForm : public QDialog {
 public:
  TAddPersonForm(QWidget* AParent, const std::vector<TRole>& ARoles) : QDialog(AParent) {
    setWindowTitle(QStringLiteral("Новый пользователь"));
    auto* form = new QFormLayout(this);
    leLogin = new QLineEdit(this);
    leLogin->setMaxLength(31);
    leName = new QLineEdit(this);
    leName->setMaxLength(100);
    lePass = new QLineEdit(this);
    lePass->setEchoMode(QLineEdit::Password);
    lePass2 = new QLineEdit(this);
    lePass2->setEchoMode(QLineEdit::Password);
    cbRole = new QComboBox(this);
    // Each entry carries its role's id as data, and 0 stands for no role; AddPersonClick reads the
    // id from there, not from the position.
    cbRole->addItem(QStringLiteral("(без роли)"), 0);
    for (const TRole& r : ARoles) cbRole->addItem(r.Capt, r.Id);
    if (cbRole->count() > 2) cbRole->setCurrentIndex(2);  // the first role that is not the administrators'
    form->addRow(QStringLiteral("Логин"), leLogin);
    form->addRow(QStringLiteral("Имя"), leName);
    form->addRow(QStringLiteral("Пароль"), lePass);
    form->addRow(QStringLiteral("Пароль ещё раз"), lePass2);
    form->addRow(QStringLiteral("Роль"), cbRole);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    form->addRow(buttons);
    // Relies on RaiseErr not returning: accept() is reached only when both passwords match, and
    // otherwise the form stays open with the second one selected for retyping.
    connect(buttons, &QDialogButtonBox::accepted, this, GuardSlot([this] {
              if (lePass->text() != lePass2->text()) {
                lePass2->setFocus();
                lePass2->selectAll();
                RaiseErr(QStringLiteral("Пароли не совпадают."));
              }
              accept();
            }));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  }
  QLineEdit* leLogin;
  QLineEdit* leName;
  QLineEdit* lePass;
  QLineEdit* lePass2;
  QComboBox* cbRole;
};

}  // namespace

// OK refuses an empty password, so an empty result can only mean that the dialog was cancelled,
// and callers may test for just that.
QString AskNewPassword(QWidget* AParent, const QString& ATitle) {
  QDialog dlg(AParent);
  dlg.setWindowTitle(ATitle);
  auto* form = new QFormLayout(&dlg);
  auto* p1 = new QLineEdit(&dlg);
  auto* p2 = new QLineEdit(&dlg);
  p1->setEchoMode(QLineEdit::Password);
  p2->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Новый пароль"), p1);
  form->addRow(QStringLiteral("Пароль ещё раз"), p2);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  form->addRow(buttons);
  // Capturing by reference works because exec() runs within this function, while dlg and both
  // pointers still exist.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, GuardSlot([&] {
                     if (p1->text().isEmpty()) RaiseErr(QStringLiteral("Пароль не может быть пустым."));
                     if (p1->text() != p2->text()) {
                       p2->setFocus();
                       p2->selectAll();
                       RaiseErr(QStringLiteral("Пароли не совпадают."));
                     }
                     dlg.accept();
                   }));
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  dlg.show();
  PlaceFormOver(AParent, &dlg);
  // The text is read before dlg goes out of scope and takes its line edits with it.
  return dlg.exec() == QDialog::Accepted ? p1->text() : QString();
}

// Builds both tabs, connects the signals and only then loads the data, so the handlers already run
// during the first load and have to cope with vectors that are still empty.
TWinUsers::TWinUsers(QWidget* AParent, bool AServer) : QDialog(AParent), FServer(AServer), FPeople(AServer) {
  setWindowTitle(QStringLiteral("Пользователи и права"));
  resize(780, 520);
  auto* top = new QVBoxLayout(this);
  Tabs = new QTabWidget(this);
  top->addWidget(Tabs);

  // People.
  auto* pagePeople = new QWidget(Tabs);
  auto* lp = new QVBoxLayout(pagePeople);
  tvPeople = new QTableWidget(0, 4, pagePeople);
  tvPeople->setHorizontalHeaderLabels({QStringLiteral("Логин"), QStringLiteral("Имя"), QStringLiteral("Роль"),
                                       QStringLiteral("Учётная запись")});
  tvPeople->setSelectionBehavior(QAbstractItemView::SelectRows);
  tvPeople->setSelectionMode(QAbstractItemView::SingleSelection);
  tvPeople->verticalHeader()->hide();
  tvPeople->horizontalHeader()->setStretchLastSection(true);
  lp->addWidget(tvPeople);
  auto* bp = new QHBoxLayout;
  btAddPerson = new QPushButton(QStringLiteral("Добавить…"), pagePeople);
  btPassword = new QPushButton(QStringLiteral("Новый пароль…"), pagePeople);
  btActive = new QPushButton(QStringLiteral("Выключить"), pagePeople);
  btRole = new QPushButton(QStringLiteral("Роль…"), pagePeople);
  for (QPushButton* b : {btAddPerson, btPassword, btActive, btRole}) bp->addWidget(b);
  bp->addStretch();
  lp->addLayout(bp);
  Tabs->addTab(pagePeople, QStringLiteral("Пользователи"));

  // Roles and their rights.
  auto* pageRoles = new QWidget(Tabs);
  auto* lr = new QHBoxLayout(pageRoles);
  auto* left = new QVBoxLayout;
  lbRoles = new QListWidget(pageRoles);
  lbRoles->setMaximumWidth(220);
  left->addWidget(lbRoles);
  btAddRole = new QPushButton(QStringLiteral("Добавить…"), pageRoles);
  btRenameRole = new QPushButton(QStringLiteral("Переименовать…"), pageRoles);
  btDeleteRole = new QPushButton(QStringLiteral("Удалить"), pageRoles);
  for (QPushButton* b : {btAddRole, btRenameRole, btDeleteRole}) left->addWidget(b);
  lr->addLayout(left);
  auto* right = new QVBoxLayout;
  tvRights = new QTableWidget(0, 5, pageRoles);
  QStringList heads{QStringLiteral("Объект")};
  // The captions are plain char strings in UTF-8 and need an explicit conversion; caption n lands
  // in column n + 1, after the object's column.
  for (const char* c : RightCaptions) heads << QString::fromUtf8(c);
  tvRights->setHorizontalHeaderLabels(heads);
  tvRights->verticalHeader()->hide();
  tvRights->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  right->addWidget(tvRights);
  lbRightsNote = new QLabel(pageRoles);
  lbRightsNote->setWordWrap(true);
  right->addWidget(lbRightsNote);
  lr->addLayout(right, 1);
  Tabs->addTab(pageRoles, QStringLiteral("Роли и права"));

  auto* note = new QLabel(QStringLiteral("Изменённые роль и права действуют со следующего входа пользователя в "
                                         "программу."),
                          this);
  note->setWordWrap(true);
  top->addWidget(note);
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
  close->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
  // The Close button has the reject role, so pressing it arrives as rejected.
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  top->addWidget(close);

  connect(btAddPerson, &QPushButton::clicked, this, GuardSlot([this] { AddPersonClick(); }));
  connect(btPassword, &QPushButton::clicked, this, GuardSlot([this] { PasswordClick(); }));
  connect(btActive, &QPushButton::clicked, this, GuardSlot([this] { ActiveClick(); }));
  connect(btRole, &QPushButton::clicked, this, GuardSlot([this] { RoleClick(); }));
  connect(btAddRole, &QPushButton::clicked, this, GuardSlot([this] { AddRoleClick(); }));
  connect(btRenameRole, &QPushButton::clicked, this, GuardSlot([this] { RenameRoleClick(); }));
  connect(btDeleteRole, &QPushButton::clicked, this, GuardSlot([this] { DeleteRoleClick(); }));
  connect(tvPeople, &QTableWidget::itemSelectionChanged, this, GuardSlot([this] { UpdateButtons(); }));
  connect(lbRoles, &QListWidget::currentRowChanged, this, GuardSlot([this] { LoadRights(); }));
  // cellChanged also fires when the program fills cells, not just when the user toggles one;
  // RightChanged tells the two apart by FLoading.
  connect(tvRights, &QTableWidget::cellChanged, this,
          [this](int ARow, int AColumn) { Guard([&] { RightChanged(ARow, AColumn); }); });

  // Roles come first; the UpdateButtons call this leads to finds no person yet and leaves the
  // person buttons disabled until LoadPeople has run.
  LoadRoles();
  LoadPeople();
}

// Reads roles and people again and refills the table, keeping the row number rather than the
// person. FPersons is replaced before the rows change, so a selection signal during the refill
// sees the new data.
void TWinUsers::LoadPeople() {
  const int was = tvPeople->currentRow();
  FRoles = FPeople.Roles();
  FPersons = FPeople.People();
  tvPeople->setRowCount(int(FPersons.size()));
  for (int i = 0; i < int(FPersons.size()); ++i) {
    const TPerson& p = FPersons[size_t(i)];
    // Remains when the person's RoleId matches no role in the list.
    QString role = QStringLiteral("(без роли)");
    for (const TRole& r : FRoles)
      if (r.Id == p.RoleId) role = r.Capt;
    tvPeople->setItem(i, 0, Cell(p.Login));
    tvPeople->setItem(i, 1, Cell(p.Name));
    tvPeople->setItem(i, 2, Cell(role));
    tvPeople->setItem(i, 3, Cell(!FServer ? QStringLiteral("пароль программы")
                                          : p.Active ? QStringLiteral("включена") : QStringLiteral("выключена")));
  }
  tvPeople->resizeColumnsToContents();
  // With row 4 selected and four people left, clamp gives row 3; with no row before (-1) it gives
  // row 0. An empty list is skipped because the upper bound would fall below the lower one.
  if (!FPersons.empty()) tvPeople->selectRow(std::clamp(was, 0, int(FPersons.size()) - 1));
  UpdateButtons();
}

// Refills the list and focuses the role with the id ASelectId. When no role has that id, the
// former row number is kept within the new range: after deleting the last of four roles, row 3
// becomes row 2.
void TWinUsers::LoadRoles(int ASelectId) {
  const int was = lbRoles->currentRow();
  FRoles = FPeople.Roles();
  // Without the block, clearing and filling could report passing current rows, and each report
  // would load rights for a half-built list.
  lbRoles->blockSignals(true);
  lbRoles->clear();
  int select = -1;
  for (int i = 0; i < int(FRoles.size()); ++i) {
    lbRoles->addItem(FRoles[size_t(i)].Capt);
    if (FRoles[size_t(i)].Id == ASelectId) select = i;
  }
  lbRoles->blockSignals(false);
  // The inner max keeps the upper bound at 0 for an empty list, as clamp needs bounds in order.
  if (select < 0) select = std::clamp(was, 0, std::max(0, int(FRoles.size()) - 1));
  lbRoles->setCurrentRow(select);
  // Called directly because setCurrentRow gives no signal when the current row stays the same, as
  // with an empty list.
  LoadRights();
}

// Fills the grid for the focused role. Without a role, or for an administrators' role, the grid is
// empty and disabled, and only the note differs. Row i shows FRights[i], which RightChanged
// depends on.
void TWinUsers::LoadRights() {
  // Each setItem below raises cellChanged; the flag keeps RightChanged from treating the fill as
  // the user's edits.
  FLoading = true;
  const TRole* role = FocusedRole();
  FRights = role && !role->Admin() ? FPeople.RightsOf(role->Id) : std::vector<TRoleObjRight>{};
  tvRights->setRowCount(int(FRights.size()));
  for (int i = 0; i < int(FRights.size()); ++i) {
    TRoleObjRight& r = FRights[size_t(i)];
    tvRights->setItem(i, 0, Cell(r.Capt));
    for (int c = 1; c <= 4; ++c) {
      auto* item = new QTableWidgetItem;
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      item->setCheckState(RightOf(r.Right, c) ? Qt::Checked : Qt::Unchecked);
      tvRights->setItem(i, c, item);
    }
  }
  tvRights->setEnabled(role && !role->Admin());
  lbRightsNote->setText(!role ? QString()
                        : role->Admin()
                            ? QStringLiteral("У администраторов есть все права, в том числе на структуру базы данных "
                                             "и на пользователей.")
                            : QStringLiteral("Отметки сохраняются сразу, вместе с правами в базе данных."));
  FLoading = false;
  UpdateButtons();
}

// The pointer leads into FPersons and is valid only until the next LoadPeople. The range check
// covers both no current row (-1) and a table momentarily longer than the vector.
const TPerson* TWinUsers::FocusedPerson() const {
  const int row = tvPeople->currentRow();
  return row >= 0 && row < int(FPersons.size()) ? &FPersons[size_t(row)] : nullptr;
}

// The pointer leads into FRoles, which both LoadRoles and LoadPeople replace.
const TRole* TWinUsers::FocusedRole() const {
  const int row = lbRoles->currentRow();
  return row >= 0 && row < int(FRoles.size()) ? &FRoles[size_t(row)] : nullptr;
}

// Run after every load and on a change of the selected person. Switching an account on or off
// needs FServer, and an administrators' role may be renamed but not deleted.
void TWinUsers::UpdateButtons() {
  const TPerson* p = FocusedPerson();
  btPassword->setEnabled(p);
  btRole->setEnabled(p);
  btActive->setEnabled(p && FServer);
  // The caption names what a click will do, the opposite of the present state; with nobody focused
  // it falls back to switching off.
  btActive->setText(p && !p->Active ? QStringLiteral("Включить") : QStringLiteral("Выключить"));
  const TRole* r = FocusedRole();
  btRenameRole->setEnabled(r);
  btDeleteRole->setEnabled(r && !r->Admin());
}

void TWinUsers::AddPersonClick() {
  TAddPersonForm form(this, FRoles);
  form.show();
  PlaceFormOver(this, &form);
  // When storing fails, the same form object is run again, so what the user typed is still there.
  // The loop ends once a person is stored or the form is cancelled.
  while (form.exec() == QDialog::Accepted) {
    const bool stored = Guard([&] {
      FPeople.AddPerson(form.leLogin->text().trimmed(), form.leName->text(), form.lePass->text(),
                        form.cbRole->currentData().toInt());
    });
    if (stored) break;
  }
  LoadPeople();
}

void TWinUsers::PasswordClick() {
  const TPerson* p = FocusedPerson();
  if (!p) return;
  // Copied because the dialogs below run their own event loop, and a reload meanwhile would leave
  // p dangling.
  const TPerson person = *p;
  const QString pas = AskNewPassword(this, QStringLiteral("Новый пароль: ") + person.Name);
  if (pas.isEmpty()) return;
  FPeople.SetPassword(person, pas);
  MsgDlg(QStringLiteral("Пароль пользователя \"%1\" изменён.").arg(person.Name), mtInformation, {mbOK}, this);
}

void TWinUsers::ActiveClick() {
  const TPerson* p = FocusedPerson();
  if (!p) return;
  FPeople.SetActive(*p, !p->Active);
  // Replaces FPersons, so p must not be used after this.
  LoadPeople();
}

void TWinUsers::RoleClick() {
  const TPerson* p = FocusedPerson();
  if (!p) return;
  const TPerson person = *p;
  QStringList items{QStringLiteral("(без роли)")};
  int current = 0;
  for (int i = 0; i < int(FRoles.size()); ++i) {
    items << FRoles[size_t(i)].Capt;
    // The entry for no role takes position 0, which moves each role one place down: FRoles[1] is
    // item 2, and index 2 leads back to FRoles[1] below. A RoleId not in the list leaves the entry
    // for no role chosen.
    if (FRoles[size_t(i)].Id == person.RoleId) current = i + 1;
  }
  bool ok = false;
  const QString chosen = QInputDialog::getItem(this, QStringLiteral("Роль: ") + person.Name, QStringLiteral("Роль"),
                                               items, current, false, &ok);
  if (!ok) return;
  const int index = int(items.indexOf(chosen));
  const int roleId = index <= 0 ? 0 : FRoles[size_t(index - 1)].Id;
  // Choosing the present role again writes nothing.
  if (roleId == person.RoleId) return;
  FPeople.SetRole(person, roleId);
  LoadPeople();
}

void TWinUsers::AddRoleClick() {
  bool ok = false;
  const QString capt =
      QInputDialog::getText(this, QStringLiteral("Новая роль"), QStringLiteral("Название"), QLineEdit::Normal, {}, &ok);
  if (!ok) return;
  // AddRole gives the new role's id, which puts the focus on it so that its rights can be ticked
  // next.
  LoadRoles(FPeople.AddRole(capt));
}

void TWinUsers::RenameRoleClick() {
  const TRole* r = FocusedRole();
  if (!r) return;
  // The id is taken before the dialog opens and is still needed after LoadRoles has replaced what
  // r points to.
  const int id = r->Id;
  bool ok = false;
  const QString capt = QInputDialog::getText(this, QStringLiteral("Переименовать роль"), QStringLiteral("Название"),
                                             QLineEdit::Normal, r->Capt, &ok);
  if (!ok) return;
  FPeople.RenameRole(id, capt);
  LoadRoles(id);
  // The people table shows role captions too, so it has to pick up the new name.
  LoadPeople();
}

void TWinUsers::DeleteRoleClick() {
  const TRole* r = FocusedRole();
  if (!r) return;
  // A copy, since the question below runs an event loop before the id is used.
  const TRole role = *r;
  if (MsgDlg(QStringLiteral("Удалить роль \"%1\" вместе с её правами?").arg(role.Capt), mtConfirmation, {mbYes, mbNo},
             this) != mrYes)
    return;
  FPeople.DeleteRole(role.Id);
  LoadRoles();
}

// Stores one toggled check mark. The change is made on a copy of the row's rights and reaches
// FRights only after StoreRight succeeded, so FRights keeps to what is stored.
void TWinUsers::RightChanged(int ARow, int AColumn) {
  if (FLoading || AColumn < 1 || ARow < 0 || ARow >= int(FRights.size())) return;
  const TRole* role = FocusedRole();
  if (!role) return;
  TRoleObjRight& r = FRights[size_t(ARow)];
  TObjRight next = r.Right;
  RightOf(next, AColumn) = tvRights->item(ARow, AColumn)->checkState() == Qt::Checked;
  // Stops a cell change that left the check state as it was, such as one of selection colour or
  // text.
  if (next == r.Right) return;
  try {
    FPeople.StoreRight(role->Id, r.ObjId, next);
  } catch (...) {
    // Replaces FRights, so r is dangling from here on; rethrowing skips the assignment below and
    // passes the error to Guard.
    LoadRights();  // the grid shows what is stored
    throw;
  }
  r.Right = next;
}
