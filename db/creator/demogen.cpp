/*
 * Fills a database with a reproducible set of business rows derived from a seed. GenerateDemo
 * makes one TGen and runs it: the description's rows are read first for the highest ids,
 * currencies, rates, users, clients and products, then missing monthly rates, clients, products
 * and finally deals are added. Each stage extends the in-memory lists and maps that later stages
 * draw from, so the stages must keep their order. Business rows go through TRowWriter, history
 * rows through a query of their own, and both count towards the next commit. The order of random
 * draws decides the result, so an added, removed or moved draw changes the rows that follow.
 */
#include "demogen.h"

#include <QDateTime>
#include <algorithm>
#include <memory>
#include <map>
#include <random>

#include "errors.h"
#include "decimal.h"
#include "ibsql.h"
#include "rowwriter.h"
#include "tdb.h"

namespace {

// Product kinds of the generated catalog: group key of demo/catalog.json,
// name stem, variants, unit, price range and price currency.
struct TStem {
  // Looked up among the PRODGRP keys of the description; a key not found there puts the product
  // into group 1.
  const char* Group;
  const char* Name;
  std::vector<const char*> Variants;
  const char* Unit;
  // Whole units of Curr, both ends included; Products draws the price between them in steps of one
  // hundredth.
  int PriceLo, PriceHi;
  const char* Curr;
};
// Products walks this list from the top, one product per variant, 45 in a full round. With 60
// products the second round stops after 15, so the stems at the end of the list appear only once.
const std::vector<TStem> Stems{
    {"power", "Кабель ВВГнг-LS", {"2х1,5", "3х1,5", "3х4", "3х6", "4х10", "5х4", "5х25"}, "м", 40, 2200, "RUB"},
    {"power", "Кабель АВБШв", {"4х16", "4х35", "4х70", "4х120"}, "м", 150, 1200, "RUB"},
    {"wire", "Провод ПВ-3", {"1х1", "1х2,5", "1х4", "1х6", "1х10"}, "м", 12, 160, "RUB"},
    {"breakers", "Автоматический выключатель", {"1P 10А", "1P 25А", "2P 16А", "3P 16А", "3P 63А"}, "шт", 200, 3500, "RUB"},
    {"breakers", "УЗО", {"2P 25А 30мА", "2P 40А 30мА", "4P 40А 100мА"}, "шт", 1500, 6000, "RUB"},
    {"boards", "Щит распределительный", {"ЩРН-12", "ЩРВ-36", "ЩРН-54"}, "шт", 1800, 9000, "RUB"},
    {"equip", "Частотный преобразователь", {"0,75 кВт", "2,2 кВт", "7,5 кВт"}, "шт", 180, 900, "EUR"},
    {"equip", "Модуль ввода-вывода", {"8DI", "16DI", "8DO", "4AI"}, "шт", 60, 400, "EUR"},
    {"equip", "Блок питания", {"24В 2,5А", "24В 5А", "24В 10А"}, "шт", 300, 1500, "CNY"},
    {"services", "Пусконаладочные работы", {"1 категории", "2 категории"}, "ч", 1500, 4500, "RUB"},
    {"services", "Монтаж кабельной трассы", {"в лотке", "в трубе"}, "м", 120, 450, "RUB"},
    {"soft", "Лицензия SCADA", {"Стандарт", "Расширенная", "Сервер"}, "шт", 300, 2500, "USD"},
    {"soft", "Техническая поддержка", {"на 1 год"}, "шт", 200, 900, "USD"}};

// Combined with ClientForms by index rather than by a draw. The 20 names and 3 forms have no
// common divisor, so a pair of form and name returns only after 60 clients.
const std::vector<const char*> ClientNames{
    "Альфа",    "Гранит",   "Меридиан",  "Стройресурс", "Техноком", "Электросеть", "Полюс",
    "Импульс",  "Волга-Энерго", "Промсвязь", "Орион",   "Монолит",  "Спектр",      "Горизонт",
    "Эталон",   "Континент", "Сигма",    "Ладога",      "Уралкабель", "Светоч"};
const std::vector<const char*> ClientForms{"ООО", "АО", "ПАО"};
const std::vector<const char*> Cities{"г. Москва", "г. Санкт-Петербург", "г. Казань", "г. Екатеринбург",
                                      "г. Новосибирск", "г. Нижний Новгород", "г. Самара", "г. Тула"};
const std::vector<const char*> Streets{"Ленина", "Промышленная", "Заводская", "Садовая", "Мира", "Энергетиков"};
const std::vector<const char*> DealNotes{"Поставка по договору", "Срочный заказ", "Самовывоз со склада",
                                         "Доставка транспортной компанией", "Объект заказчика"};

// Division on fixed-point units. Callers form the product AUnits times rate in 64 bits before the
// call, so both the product and the quotient must fit qint64.
qint64 RoundDiv(qint64 A, qint64 B) { return qint64(DivRoundHalfAway(A, B)); }

// Holds the state of a single run. It keeps references to all constructor arguments, so these must
// outlive it, and Run is meant for one call because the lists and counters are not reset.
class TGen {
 public:
  TGen(TDB& ADB, TRowWriter& AW, const TDescription& AD, const TDemoParams& AP,
       const std::function<void(const QString&)>& ALog)
      : DB_(ADB), W(AW), D(AD), P(AP), Log(ALog), Rng(AP.Seed), HistRng(AP.Seed + 1) {}

  void Run();

 private:
  struct TProd {
    int Id;
    qint64 Price;  // units of 1/10000
    int Curr;
    bool Pieces;
  };

  // Both ends are included and AHi must not be below ALo. The plain remainder is used on mt19937,
  // whose sequence the C++ standard fixes, so a seed gives the same numbers with any library; the
  // standard distributions do not promise that.
  int Rand(int ALo, int AHi) { return ALo + int(Rng() % quint32(AHi - ALo + 1)); }
  // AList must not be empty, since the index range would then have no values.
  template <class T>
  const T& Pick(const std::vector<T>& AList) { return AList[size_t(Rand(0, int(AList.size()) - 1))]; }

  // Values of column ACol of every row of ATable in the description.
  std::vector<QList<Variant>> Column(const QString& ATable, const QStringList& ACols) const;
  // Load sets the counters to the highest ids of the description, so generated ids continue after
  // them; a table without rows there starts at 1.
  int NextId(const QString& ATable) { return ++Next[ATable]; }
  void Insert(const QString& ATable, const QStringList& ACols, const QList<Variant>& AValues);
  void Tick();
  qint64 Rate(int ACurr, const QDate& ADate) const;
  qint64 Interpolated(const std::map<QDate, qint64>& AKnown, const QDate& ADate) const;
  void Load();
  void Rates();
  void Clients();
  void Products();
  void Deals();
  void Deal(int ANo, const QDate& ADate, const QString& ANum);
  // The history of changes of a recent deal, as its users would have left
  // it: the deal, its products, payments and shipments added, and now and
  // then a quantity corrected the next day.
  struct TDoc {
    int Id;
    QDate Date;
    qint64 Sum;  // a payment's
  };
  void History(int ANo, int ADealId, const QDate& ADate, const QString& ANum, int AClient, int ACurr,
               const Variant& ANote, const std::vector<int>& AIds, const std::vector<int>& AProds,
               const std::vector<qint64>& AQty, const std::vector<qint64>& APrice, const std::vector<qint64>& APay,
               const std::vector<TDoc>& APaym, const std::vector<TDoc>& AShip);
  void HistRow(const QDateTime& ATime, const QString& ALogin, qint64 ATrans, const QString& ATable, int AKey,
               int AAct, const QString& AField, bool ASys, const Variant& AOld, const Variant& ANew);

  TDB& DB_;
  TRowWriter& W;
  const TDescription& D;
  const TDemoParams& P;
  const std::function<void(const QString&)>& Log;
  std::mt19937 Rng;
  // Table name to the highest id used so far.
  std::map<QString, int> Next;
  // Rows written since the last commit, history rows included.
  qint64 Since = 0;
  // Id of the base currency; 0 means none found, and Load refuses to go on with that.
  int BaseCurr = 0;
  std::map<QString, int> CurrByCode;
  // Currency id to date to rate, in units of 1/10000 of the base currency. The inner map is
  // ordered by date, which Rate and Interpolated rely on.
  std::map<int, std::map<QDate, qint64>> RateTable;
  std::vector<int> Users, ClientIds;
  std::vector<QString> Logins;  // of Users, in their order
  // The history draws on its own sequence: the business's rows stay those
  // of the same seed.
  std::mt19937 HistRng;
  // Created by the first HistRow and reused for the later ones.
  std::unique_ptr<TIBSQL> HistQ;
  qint64 HistTrans = 0;
  std::vector<TProd> Prods;
  int DealsDone = 0, DealsTotal = 0;
};

// A table may have several blocks of rows, each with its own column list, so the positions are
// looked up again for each block. The values come back in the order of ACols, which lets callers
// use fixed indexes.
std::vector<QList<Variant>> TGen::Column(const QString& ATable, const QStringList& ACols) const {
  std::vector<QList<Variant>> out;
  for (const TTableRows* t : D.DataOf(ATable)) {
    std::vector<int> idx;
    for (const QString& c : ACols) {
      const int i = int(t->Cols.indexOf(c));
      // The check runs before the rows are read, so a block lacking the column raises even when it
      // has no rows.
      if (i < 0) RaiseErrFmt(QStringLiteral("Генератор демо-данных: в строках таблицы \"%s\" нет столбца \"%s\"."), {ATable, c});
      idx.push_back(i);
    }
    for (const QList<Variant>& r : t->Rows) {
      QList<Variant> v;
      for (int i : idx) v << r[i];
      out.push_back(v);
    }
  }
  return out;
}

void TGen::Insert(const QString& ATable, const QStringList& ACols, const QList<Variant>& AValues) {
  W.Insert(ATable, ACols, AValues);
  ++Since;
}

// Called between deals only, so a deal is never split over two transactions, and a batch may
// exceed CommitEvery by the rows of its last deal. Rows after the last full batch stay in the open
// transaction for the caller to commit.
void TGen::Tick() {
  if (Since < P.CommitEvery) return;
  DB_.CommitTransaction();
  DB_.StartTransaction();
  Since = 0;
  Log(QStringLiteral("Демо-данные: сделок %1 из %2, строк всего %3").arg(DealsDone).arg(DealsTotal).arg(W.Count));
}

// The rate in force on ADate is the latest one dated on or before it: with rates on 1 March and 1
// April, 15 March takes the March one. The base currency is 1 by definition and needs no rows.
qint64 TGen::Rate(int ACurr, const QDate& ADate) const {
  if (ACurr == BaseCurr) return Currency::Scale;
  auto t = RateTable.find(ACurr);
  if (t != RateTable.end()) {
    auto it = t->second.upper_bound(ADate);
    // upper_bound gives the first later date, so the entry before it is the wanted one; at begin()
    // there is none and the error below is raised.
    if (it != t->second.begin()) return std::prev(it)->second;
  }
  RaiseErrFmt(QStringLiteral("Генератор демо-данных: нет курса валюты с кодом %d на дату %s."),
              {ACurr, ADate.toString(QStringLiteral("dd.MM.yyyy"))});
}

// Straight line between the two nearest known rates, cut to whole units. Outside the known dates
// the nearest rate is held, and with no known rates the result is 1. Example: 900000 on 1 January
// and 960000 on 1 March, 59 days apart, give 931525 on 1 February, 31 days in.
qint64 TGen::Interpolated(const std::map<QDate, qint64>& AKnown, const QDate& ADate) const {
  auto next = AKnown.lower_bound(ADate);
  if (next == AKnown.begin()) return next == AKnown.end() ? Currency::Scale : next->second;
  auto prev = std::prev(next);
  if (next == AKnown.end()) return prev->second;
  const double span = double(prev->first.daysTo(next->first));
  const double t = double(prev->first.daysTo(ADate)) / span;
  return qint64(double(prev->second) + (double(next->second) - double(prev->second)) * t);
}

// Only a base currency and at least one user are demanded here; other tables may have no rows. The
// id must be the first column of every row in the description, as the highest ids are taken from
// r[0].
void TGen::Load() {
  for (const TDescObj& o : D.Objs)
    for (const TTableRows* t : D.DataOf(o.Table))
      for (const QList<Variant>& r : t->Rows) Next[o.Table] = std::max(Next[o.Table], r[0].AsInteger());
  for (const QList<Variant>& r : Column(QStringLiteral("CURR"), {"CURR_ID", "CURR_CODE", "CURR_BASE"})) {
    CurrByCode[r[1].AsString()] = r[0].AsInteger();
    // With several rows marked as base the last one wins.
    if (r[2].AsInteger() == 1) BaseCurr = r[0].AsInteger();
  }
  if (!BaseCurr) RaiseErr(QStringLiteral("Генератор демо-данных: в строках нет базовой валюты."));
  for (const QList<Variant>& r : Column(QStringLiteral("CURRATE"), {"CURR_ID", "CURRATE_DATE", "CURRATE_VALUE"}))
    RateTable[r[0].AsInteger()][r[1].AsDate()] = r[2].AsCurrency().Units;
  for (const QList<Variant>& r : Column(QStringLiteral("USR"), {"USR_ID", "USR_LOGIN"})) {
    Users.push_back(r[0].AsInteger());
    Logins.push_back(r[1].AsString());
  }
  for (const QList<Variant>& r : Column(QStringLiteral("CLIENT"), {"CLIENT_ID"})) ClientIds.push_back(r[0].AsInteger());
  // A missing price counts as 0, so such a product sells at zero. Units other than metres are
  // treated as pieces, which later decides the range of the quantity.
  for (const QList<Variant>& r : Column(QStringLiteral("PROD"), {"PROD_ID", "PROD_PRICE", "CURR_ID", "PROD_UNIT"}))
    Prods.push_back({r[0].AsInteger(), r[1].IsNull() ? 0 : r[1].AsCurrency().Units, r[2].AsInteger(),
                     r[3].AsString() != QStringLiteral("м")});
  if (Users.empty()) RaiseErr(QStringLiteral("Генератор демо-данных: в строках нет пользователей."));
}

// Adds a rate for the first day of each month where the description has none. CurrByCode is
// ordered by code, so the currencies take their random draws in a fixed order.
void TGen::Rates() {
  const QStringList cols{"CURRATE_ID", "CURR_ID", "CURRATE_DATE", "CURRATE_VALUE"};
  // Starts a month before the period of the deals, so the earliest deal already finds a rate. With
  // EndDate 31 December 2023 and 730 days this gives 30 November 2021, and the loop begins on 1
  // November 2021.
  const QDate first = P.EndDate.addDays(-P.Days).addMonths(-1);
  for (const auto& [code, curr] : CurrByCode) {
    if (curr == BaseCurr) continue;
    // A copy on purpose: generated rates go into RateTable, and interpolating over them would pile
    // one month's random deviation onto the next.
    const std::map<QDate, qint64> known = RateTable[curr];
    for (QDate d(first.year(), first.month(), 1); d <= P.EndDate; d = d.addMonths(1)) {
      if (known.count(d)) continue;
      // A deviation of up to 2 percent either way: 900000 with a draw of 150 becomes 900000 *
      // 10150 / 10000 = 913500.
      const qint64 value = Interpolated(known, d) * (10000 + Rand(-200, 200)) / 10000;
      RateTable[curr][d] = value;
      Insert(QStringLiteral("CURRATE"), cols, {NextId(QStringLiteral("CURRATE")), curr, d, Currency::FromUnits(value)});
    }
  }
}

void TGen::Clients() {
  const QStringList cols{"CLIENT_ID", "CLIENT_CAPT", "CLIENT_INN", "CLIENT_PHONE", "CLIENT_EMAIL", "CLIENT_ADDR"};
  for (int i = 0; i < P.Clients; ++i) {
    const int id = NextId(QStringLiteral("CLIENT"));
    QString name = QStringLiteral("%1 «%2»").arg(QString::fromUtf8(ClientForms[size_t(i) % ClientForms.size()]),
                                                 QString::fromUtf8(ClientNames[size_t(i) % ClientNames.size()]));
    // Tells repeated names apart: client 20 takes the first name again and gets the suffix 2,
    // client 40 the suffix 3.
    if (size_t(i) >= ClientNames.size()) name += QStringLiteral(" %1").arg(i / int(ClientNames.size()) + 1);
    // Two draws of five digits give ten digits without a leading zero in either half.
    const QString inn = QStringLiteral("%1%2").arg(Rand(10000, 99999)).arg(Rand(10000, 99999));
    const QString phone = QStringLiteral("+7 %1 %2-%3-%4").arg(Rand(300, 999)).arg(Rand(100, 999)).arg(Rand(10, 99)).arg(Rand(10, 99));
    // Three clients in four get an address, the others null. The example domain is reserved, so no
    // real mailbox can be hit.
    const Variant email = Rand(0, 3) ? Variant(QStringLiteral("info@client%1.example").arg(id)) : Variant();
    const QString addr = QStringLiteral("%1, ул. %2, д. %3").arg(QString::fromUtf8(Pick(Cities)), QString::fromUtf8(Pick(Streets))).arg(Rand(1, 120));
    Insert(QStringLiteral("CLIENT"), cols, {id, name, inn, phone, email, addr});
    // Deals pick from this list, so the description's clients and the generated ones are equally
    // likely.
    ClientIds.push_back(id);
  }
}

void TGen::Products() {
  const QStringList cols{"PROD_ID", "PRODGRP_ID", "PROD_CAPT", "PROD_ART", "PROD_UNIT", "PROD_PRICE", "CURR_ID"};
  const auto groups = D.Keys.find(QStringLiteral("PRODGRP"));
  int made = 0;
  // Goes round the catalog until enough products are made; from the second round on the name
  // carries the round number, which keeps names distinct.
  for (int round = 1; made < P.Products; ++round)
    for (const TStem& s : Stems)
      for (const char* v : s.Variants) {
        // Leaves only the loop over variants. The remaining stems break at once too, and the outer
        // condition then ends the rounds.
        if (made >= P.Products) break;
        ++made;
        const int id = NextId(QStringLiteral("PROD"));
        int group = 1;
        if (groups != D.Keys.end() && groups->second.count(QString::fromUtf8(s.Group)))
          group = groups->second.at(QString::fromUtf8(s.Group));
        const auto c = CurrByCode.find(QString::fromUtf8(s.Curr));
        // A currency absent from the description is replaced by the base one, while the price
        // range stays as written in Stems.
        const int curr = c == CurrByCode.end() ? BaseCurr : c->second;
        QString name = QStringLiteral("%1 %2").arg(QString::fromUtf8(s.Name), QString::fromUtf8(v));
        if (round > 1) name += QStringLiteral(" (исп. %1)").arg(round);
        // The draw is in hundredths and the second factor turns it into units of 1/10000: a draw
        // of 12345 is 123.45, stored as 1234500.
        const qint64 price = qint64(Rand(s.PriceLo * 100, s.PriceHi * 100)) * 100;
        Insert(QStringLiteral("PROD"), cols,
               {id, group, name, QStringLiteral("G-%1").arg(id, 4, 10, QLatin1Char('0')), QString::fromUtf8(s.Unit),
                Currency::FromUnits(price), curr});
        // Generated products join those of the description, so deals can contain both.
        Prods.push_back({id, price, curr, QString::fromUtf8(s.Unit) != QStringLiteral("м")});
      }
}

// Draws all dates first and sorts them, so ids and numbers of deals grow with the date. Deal also
// relies on this order when it takes the last 300 indexes for the newest deals.
void TGen::Deals() {
  DealsTotal = P.DealsPerScale * P.Scale;
  std::vector<QDate> dates;
  dates.reserve(size_t(DealsTotal));
  // The period has exactly Days days and includes EndDate, hence the added day.
  const QDate start = P.EndDate.addDays(-P.Days + 1);
  for (int i = 0; i < DealsTotal; ++i) dates.push_back(start.addDays(Rand(0, P.Days - 1)));
  std::sort(dates.begin(), dates.end());
  std::map<int, int> perYear;
  for (int i = 0; i < DealsTotal; ++i) {
    const QDate d = dates[size_t(i)];
    // Numbering starts again each year: the first deal of 2023 is 2023-00001.
    const QString num = QStringLiteral("%1-%2").arg(d.year()).arg(++perYear[d.year()], 5, 10, QLatin1Char('0'));
    Deal(i, d, num);
    // Counted before Tick, so the progress line includes the deal just written.
    ++DealsDone;
    Tick();
  }
}

// Writes one deal with its products, payments and shipments, then its history if it is recent. The
// deal row comes first because the others carry its id. There must be at least one client and one
// product, and MinDealProducts must be at least 1.
void TGen::Deal(int ANo, const QDate& ADate, const QString& ANum) {
  static const QStringList dealCols{"DEAL_ID", "DEAL_NUM", "DEAL_DATE", "CLIENT_ID", "CURR_ID", "USR_ID", "DEAL_NOTE"};
  static const QStringList prodCols{"DEALPROD_ID", "DEAL_ID", "PROD_ID", "DEALPROD_SHIP", "DEALPROD_PRICE", "DEALPROD_PAY"};
  static const QStringList paymCols{"DEALPAYM_ID", "DEAL_ID", "DEALPAYM_DATE", "DEALPAYM_SUM", "CLIENT_ID", "DEALPAYM_NOTE"};
  static const QStringList ppCols{"PRODPAYM_ID", "DEALPAYM_ID", "DEALPROD_ID", "PRODPAYM_SUM"};
  static const QStringList shipCols{"DEALSHIP_ID", "DEAL_ID", "DEALSHIP_DATE", "DEALSHIP_NOTE"};
  static const QStringList psCols{"PRODSHIP_ID", "DEALSHIP_ID", "DEALPROD_ID", "PRODSHIP_CNT"};

  const int dealId = NextId(QStringLiteral("DEAL"));
  const int client = Pick(ClientIds);
  const int r = Rand(0, 99);
  auto code = [&](const char* ACode) {
    auto it = CurrByCode.find(QString::fromLatin1(ACode));
    return it == CurrByCode.end() ? BaseCurr : it->second;
  };
  // About 70 percent of deals are in the base currency, 15 in EUR, 10 in USD and 5 in CNY; a code
  // missing from the description falls back to the base currency.
  const int curr = r < 70 ? BaseCurr : r < 85 ? code("EUR") : r < 95 ? code("USD") : code("CNY");
  const Variant note = Rand(0, 4) ? Variant() : Variant(QString::fromUtf8(Pick(DealNotes)));
  // Users take turns by the deal's index. History works out the user with the same expression, so
  // the two must change together.
  Insert(QStringLiteral("DEAL"), dealCols, {dealId, ANum, ADate, client, curr, Users[size_t(ANo) % Users.size()], note});

  // Products: distinct, quantity, price by the formula, sum.
  const int n = std::min(Rand(P.MinDealProducts, P.MaxDealProducts), int(Prods.size()));
  std::vector<size_t> pick(Prods.size());
  for (size_t i = 0; i < pick.size(); ++i) pick[i] = i;
  // The first n steps of a shuffle: each place swaps with itself or a later one, so the first n
  // entries are distinct and no draw has to be repeated.
  for (int i = 0; i < n; ++i) std::swap(pick[size_t(i)], pick[size_t(Rand(i, int(pick.size()) - 1))]);
  std::vector<int> ids(static_cast<size_t>(n));
  std::vector<qint64> qty(static_cast<size_t>(n)), pay(static_cast<size_t>(n));
  const qint64 dealRate = Rate(curr, ADate);
  for (int i = 0; i < n; ++i) {
    const TProd& p = Prods[pick[size_t(i)]];
    ids[size_t(i)] = NextId(QStringLiteral("DEALPROD"));
    qty[size_t(i)] = qint64(p.Pieces ? Rand(1, 40) : Rand(10, 600)) * Currency::Scale;
    // The price goes through the base currency. For 100.00 EUR at a rate of 90 this is 1000000 *
    // 900000 / 10000 = 90000000 units, or 9000.00; for a deal in USD at 80 the next line makes it
    // 1125000 units, or 112.50.
    const qint64 inBase = RoundDiv(p.Price * Rate(p.Curr, ADate), Currency::Scale);
    const qint64 price = RoundCurrency(Currency::FromUnits(RoundDiv(inBase * Currency::Scale, dealRate)), 2).Units;
    // Computed from the already rounded price, so the stored sum agrees with the stored quantity
    // and price: 3 at 112.50 is 337.50.
    pay[size_t(i)] = MulCurrency(Currency::FromUnits(qty[size_t(i)]), Currency::FromUnits(price), 2).Units;
    Insert(QStringLiteral("DEALPROD"), prodCols,
           {ids[size_t(i)], dealId, p.Id, Currency::FromUnits(qty[size_t(i)]), Currency::FromUnits(price),
            Currency::FromUnits(pay[size_t(i)])});
  }

  // Payments and shipments: none, part or all, by the age of the deal; the
  // products go in consecutive groups, one group per document.
  const int age = int(ADate.daysTo(P.EndDate));
  // Returns 2 for all, 1 for part and 0 for none; older deals are more often complete. Over 90
  // days old, a draw below 80 means all, 80 to 84 none and 85 to 99 part.
  auto state = [&]() {
    const int full = age > 90 ? 80 : age > 30 ? 45 : 15, none = age > 90 ? 5 : age > 30 ? 20 : 50;
    const int x = Rand(0, 99);
    return x < full ? 2 : x < full + none ? 0 : 1;
  };
  std::vector<TDoc> paym, ship;
  // Shared by payments and shipments, which draw their state, groups and dates separately, so a
  // deal may be paid but not shipped or the reverse.
  auto documents = [&](bool APayments) {
    const int st = state();
    if (st == 0) return;
    // Never more groups than products, so no document is left without products.
    const int k = Rand(1, std::min(3, n));
    // A partial state drops the last group when there are several. With a single group nothing can
    // be dropped, so half of each product is taken instead.
    const int count = (st == 2 || k == 1) ? k : k - 1;
    const bool half = st == 1 && k == 1;
    std::vector<QDate> dates;
    // Within 45 days of the deal but never after EndDate; sorting then makes the first document
    // the earliest, which the notes below depend on.
    for (int j = 0; j < count; ++j) dates.push_back(std::min(ADate.addDays(Rand(0, 45)), P.EndDate));
    std::sort(dates.begin(), dates.end());
    for (int j = 0; j < count; ++j) {
      // Integer bounds cover all products without gaps or overlaps: 10 products in 3 groups give 0
      // to 2, 3 to 5 and 6 to 9.
      const int lo = j * n / k, hi = (j + 1) * n / k;
      std::vector<qint64> parts;
      qint64 total = 0;
      for (int i = lo; i < hi; ++i) {
        const qint64 full = APayments ? pay[size_t(i)] : qty[size_t(i)];
        const qint64 v = half ? RoundCurrency(Currency::FromUnits(full / 2), APayments ? 2 : 3).Units : full;
        parts.push_back(v);
        // Adds up the rounded parts, so the document's sum equals the sum of its product rows
        // exactly.
        total += v;
      }
      if (APayments) {
        const int docId = NextId(QStringLiteral("DEALPAYM"));
        const Variant note = count > 1 && j == 0 ? Variant(QStringLiteral("Аванс")) : Variant();
        Insert(QStringLiteral("DEALPAYM"), paymCols, {docId, dealId, dates[size_t(j)], Currency::FromUnits(total), client, note});
        paym.push_back({docId, dates[size_t(j)], total});
        // A zero part, as for a product without a price, gets no row.
        for (int i = lo; i < hi; ++i)
          if (parts[size_t(i - lo)])
            Insert(QStringLiteral("PRODPAYM"), ppCols,
                   {NextId(QStringLiteral("PRODPAYM")), docId, ids[size_t(i)], Currency::FromUnits(parts[size_t(i - lo)])});
      } else {
        const int docId = NextId(QStringLiteral("DEALSHIP"));
        const Variant note = j == 0 && count > 1 ? Variant(QStringLiteral("Первая партия")) : Variant();
        Insert(QStringLiteral("DEALSHIP"), shipCols, {docId, dealId, dates[size_t(j)], note});
        // Shipments have no sum; History does not read this field for them.
        ship.push_back({docId, dates[size_t(j)], 0});
        for (int i = lo; i < hi; ++i)
          if (parts[size_t(i - lo)])
            Insert(QStringLiteral("PRODSHIP"), psCols,
                   {NextId(QStringLiteral("PRODSHIP")), docId, ids[size_t(i)], Currency::FromUnits(parts[size_t(i - lo)])});
      }
    }
  };
  documents(true);
  documents(false);
  std::vector<int> prodIds;
  for (int i = 0; i < n; ++i) prodIds.push_back(Prods[pick[size_t(i)]].Id);
  // A few months of history: the deals of the last 90 days, the newest 300
  // at most.
  if (age <= 90 && ANo >= DealsTotal - 300) {
    // The same price formula as for the DEALPROD rows above. The two must stay alike, or the
    // history would show other prices than the table.
    std::vector<qint64> price(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const TProd& p = Prods[pick[size_t(i)]];
      const qint64 inBase = RoundDiv(p.Price * Rate(p.Curr, ADate), Currency::Scale);
      price[size_t(i)] = RoundCurrency(Currency::FromUnits(RoundDiv(inBase * Currency::Scale, dealRate)), 2).Units;
    }
    History(ANo, dealId, ADate, ANum, client, curr, note, ids, prodIds, qty, price, pay, paym, ship);
  }
}

namespace {

// A fixed-point value as the history trigger writes it: all its places and
// a point.
QString Fixed(qint64 AUnits, int APlaces) {
  // AUnits is in 1/10000 and APlaces lies between 0 and 4. Surplus digits are cut, not rounded, so
  // values should be rounded beforehand. Example: 3375000 with 2 places is divided by 100 to 33750
  // and split into 337 and 50, giving 337.50.
  const bool neg = AUnits < 0;
  qint64 u = neg ? -AUnits : AUnits;
  qint64 div = 1;
  for (int i = APlaces; i < 4; ++i) div *= 10;
  u /= div;
  qint64 scale = 1;
  for (int i = 0; i < APlaces; ++i) scale *= 10;
  QString t = QString::number(u / scale);
  if (APlaces > 0) t += QLatin1Char('.') + QStringLiteral("%1").arg(u % scale, APlaces, 10, QLatin1Char('0'));
  return neg ? QLatin1Char('-') + t : t;
}

}  // namespace

// Writes one changed field as one row. History passes 1 in AAct for an added record and 2 for a
// changed one, and a null AOld where there was no earlier value.
void TGen::HistRow(const QDateTime& ATime, const QString& ALogin, qint64 ATrans, const QString& ATable, int AKey,
                   int AAct, const QString& AField, bool ASys, const Variant& AOld, const Variant& ANew) {
  if (!HistQ) {
    HistQ = DB_.CreateIBSQLC();
    HistQ->SetText(QStringLiteral(
        "insert into HIST (HIST_ID, HIST_TIME, HIST_USER, HIST_LOGIN, HIST_TRANS, HIST_TABLE, HIST_KEY, HIST_ACT, "
        "HIST_FIELD, HIST_SYS, HIST_OLD, HIST_NEW)\n"
        "values (next value for HIST_ID, dateadd(:SEC second to cast(:D as timestamp)), 'SYSDBA', :L, :TR, :T, :K, "
        ":A, :F, :S, :O, :N)"));
  }
  // The moment travels as a date and whole seconds since midnight, which the statement joins
  // again; milliseconds are dropped.
  HistQ->ParamByName(QStringLiteral("SEC")) = ATime.time().msecsSinceStartOfDay() / 1000;
  HistQ->ParamByName(QStringLiteral("D")) = ATime.date();
  HistQ->ParamByName(QStringLiteral("L")) = ALogin;
  HistQ->ParamByName(QStringLiteral("TR")) = ATrans;
  HistQ->ParamByName(QStringLiteral("T")) = ATable;
  HistQ->ParamByName(QStringLiteral("K")) = AKey;
  HistQ->ParamByName(QStringLiteral("A")) = AAct;
  HistQ->ParamByName(QStringLiteral("F")) = AField;
  HistQ->ParamByName(QStringLiteral("S")) = ASys ? 1 : 0;
  HistQ->ParamByName(QStringLiteral("O")) = AOld;
  HistQ->ParamByName(QStringLiteral("N")) = ANew;
  HistQ->ExecQuery();
  // These rows bypass TRowWriter, so they are counted here to keep transactions within their size.
  ++Since;
}

void TGen::History(int ANo, int ADealId, const QDate& ADate, const QString& ANum, int AClient, int ACurr,
                   const Variant& ANote, const std::vector<int>& AIds, const std::vector<int>& AProds,
                   const std::vector<qint64>& AQty, const std::vector<qint64>& APrice,
                   const std::vector<qint64>& APay, const std::vector<TDoc>& APaym, const std::vector<TDoc>& AShip) {
  // Use this instead of Rand or Pick throughout the method; those would advance the main sequence
  // and change the deals that follow.
  auto rand = [&](int ALo, int AHi) { return ALo + int(HistRng() % quint32(AHi - ALo + 1)); };
  const size_t u = size_t(ANo) % Users.size();
  const QString login = Logins[u];
  const int usr = Users[u];
  const Variant none;
  // Working hours, never later than the moment of creation.
  const QDateTime now = QDateTime::currentDateTime().addSecs(-3600);
  auto day = [&](const QDate& AD) {
    // A time from 9:00 to 17:00 on the given day, held back to EndDate and to the limit above.
    return std::min(QDateTime(std::min(AD, P.EndDate), QTime(9, 0).addSecs(rand(0, 8 * 3600))), now);
  };
  const QDateTime made = day(ADate);
  // Transactions of the demo are numbered below zero: the engine's never are.
  const qint64 tr = --HistTrans;
  const QString deal = QStringLiteral("DEAL");
  const auto dateText = [](const QDate& AD) { return AD.toString(QStringLiteral("yyyy-MM-dd")); };
  qint64 sum = 0;
  for (qint64 p : APay) sum += p;
  HistRow(made, login, tr, deal, ADealId, 1, QStringLiteral("DEAL_NUM"), false, none, ANum);
  HistRow(made, login, tr, deal, ADealId, 1, QStringLiteral("DEAL_DATE"), false, none, dateText(ADate));
  HistRow(made, login, tr, deal, ADealId, 1, QStringLiteral("CLIENT_ID"), false, none, QString::number(AClient));
  HistRow(made, login, tr, deal, ADealId, 1, QStringLiteral("CURR_ID"), false, none, QString::number(ACurr));
  HistRow(made, login, tr, deal, ADealId, 1, QStringLiteral("USR_ID"), false, none, QString::number(usr));
  if (!ANote.IsNull()) HistRow(made, login, tr, deal, ADealId, 1, QStringLiteral("DEAL_NOTE"), false, none, ANote);
  qint64 running = 0;
  for (size_t i = 0; i < AIds.size(); ++i) {
    const QDateTime t = made.addSecs(qint64(i) * 20 + 20);
    const QString prod = QStringLiteral("DEALPROD");
    HistRow(t, login, tr, prod, AIds[i], 1, QStringLiteral("DEAL_ID"), false, none, QString::number(ADealId));
    HistRow(t, login, tr, prod, AIds[i], 1, QStringLiteral("PROD_ID"), false, none, QString::number(AProds[i]));
    HistRow(t, login, tr, prod, AIds[i], 1, QStringLiteral("DEALPROD_SHIP"), false, none, Fixed(AQty[i], 3));
    HistRow(t, login, tr, prod, AIds[i], 1, QStringLiteral("DEALPROD_PRICE"), false, none, Fixed(APrice[i], 2));
    HistRow(t, login, tr, prod, AIds[i], 1, QStringLiteral("DEALPROD_PAY"), false, none, Fixed(APay[i], 2));
    // The deal's sum grows with each product and is marked as set by the system. Products of
    // 100.00 and 50.00 give the changes 0.00 to 100.00 and 100.00 to 150.00.
    HistRow(t, login, tr, deal, ADealId, 2, QStringLiteral("DEAL_SUM"), true, Fixed(running, 2),
            Fixed(running + APay[i], 2));
    running += APay[i];
  }
  // Now and then the first product's quantity is corrected the next day.
  if (!AIds.empty() && rand(0, 2) == 0 && ADate.addDays(1) <= P.EndDate) {
    const qint64 step = Currency::Scale * rand(1, 5);
    const qint64 oldQty = AQty[0] + step;
    const qint64 oldPay = MulCurrency(Currency::FromUnits(oldQty), Currency::FromUnits(APrice[0]), 2).Units;
    const QDateTime t = day(ADate.addDays(1));
    const qint64 tr2 = --HistTrans;
    const QString prod = QStringLiteral("DEALPROD");
    HistRow(t, login, tr2, prod, AIds[0], 2, QStringLiteral("DEALPROD_SHIP"), false, Fixed(oldQty, 3), Fixed(AQty[0], 3));
    HistRow(t, login, tr2, prod, AIds[0], 2, QStringLiteral("DEALPROD_PAY"), false, Fixed(oldPay, 2), Fixed(APay[0], 2));
    HistRow(t, login, tr2, deal, ADealId, 2, QStringLiteral("DEAL_SUM"), true, Fixed(sum - APay[0] + oldPay, 2),
            Fixed(sum, 2));
  }
  for (const TDoc& d : APaym) {
    const QDateTime t = day(d.Date);
    const qint64 trp = --HistTrans;
    const QString paym = QStringLiteral("DEALPAYM");
    HistRow(t, login, trp, paym, d.Id, 1, QStringLiteral("DEAL_ID"), false, none, QString::number(ADealId));
    HistRow(t, login, trp, paym, d.Id, 1, QStringLiteral("DEALPAYM_DATE"), false, none, dateText(d.Date));
    HistRow(t, login, trp, paym, d.Id, 1, QStringLiteral("DEALPAYM_SUM"), false, none, Fixed(d.Sum, 2));
    HistRow(t, login, trp, paym, d.Id, 1, QStringLiteral("CLIENT_ID"), false, none, QString::number(AClient));
  }
  for (const TDoc& d : AShip) {
    const QDateTime t = day(d.Date);
    const qint64 trs = --HistTrans;
    const QString ship = QStringLiteral("DEALSHIP");
    HistRow(t, login, trs, ship, d.Id, 1, QStringLiteral("DEAL_ID"), false, none, QString::number(ADealId));
    HistRow(t, login, trs, ship, d.Id, 1, QStringLiteral("DEALSHIP_DATE"), false, none, dateText(d.Date));
  }
}

// Load must come first as it sets the id counters, and Rates must precede Deals, which raise an
// error on a date without a rate. Clients and Products fill the lists that Deals pick from.
void TGen::Run() {
  Load();
  Log(QStringLiteral("Демо-данные: курсы валют, контрагенты и продукты"));
  Rates();
  Clients();
  Products();
  Deals();
  Log(QStringLiteral("Демо-данные: сделок %1, строк всего %2").arg(DealsDone).arg(W.Count));
}

}  // namespace

void GenerateDemo(TDB& ADB, TRowWriter& AWriter, const TDescription& ADesc, const TDemoParams& AParams,
                  const std::function<void(const QString&)>& ALog) {
  // The generator is a temporary, so its history query is released when this statement ends,
  // before the caller goes on to finish the transaction.
  TGen(ADB, AWriter, ADesc, AParams, ALog).Run();
}
