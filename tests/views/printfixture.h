/*
 * Lists the insert statements for one client, two products and two deals, to be run in list order.
 * Rows come before the rows that refer to them: client and products, then the deal, then its
 * lines. The database must already hold a user and a product group, from which the smallest keys
 * are taken. The first deal's lines come to 100 * 12.5 = 1250 and 3 * 455.55 = 1366.65, so its
 * invoice totals 2616.65.
 */
#pragma once

#include <QStringList>

// A deal whose invoice is known to the kopeck: a client whose name needs
// escaping in HTML, two products, and a second deal with nobody responsible and
// no products.
inline QStringList PrintFixtureStatements() {
  // A subselect pasted in through %1, so no currency key is fixed here; "first 1" keeps it to a
  // single value.
  const QString baseCurr = QStringLiteral("(select first 1 CURR_ID from CURR where CURR_BASE = 1)");
  return {
      QStringLiteral("insert into CLIENT (CLIENT_ID, CLIENT_CAPT, CLIENT_INN, CLIENT_ADDR) "
                     "values (900001, 'ООО <Ромашка> & Ко', '7712345678', 'г. Тверь, ул. Советская, 5')"),
      QStringLiteral("insert into PROD (PROD_ID, PRODGRP_ID, PROD_CAPT, PROD_ART, PROD_UNIT, PROD_PRICE, CURR_ID) "
                     "values (900001, (select min(PRODGRP_ID) from PRODGRP), 'Кабель ВВГнг 3x2,5', 'K-325', 'м', "
                     "12.5, %1)")
          .arg(baseCurr),
      QStringLiteral("insert into PROD (PROD_ID, PRODGRP_ID, PROD_CAPT, PROD_ART, PROD_UNIT, PROD_PRICE, CURR_ID) "
                     "values (900002, (select min(PRODGRP_ID) from PRODGRP), 'Автомат ВА47-29', 'A-29', 'шт', "
                     "455.55, %1)")
          .arg(baseCurr),
      QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID, CURR_ID, USR_ID) "
                     "values (900001, 'Т-77', '2025-11-03', 900001, %1, (select min(USR_ID) from USR))")
          .arg(baseCurr),
      QStringLiteral("insert into DEALPROD (DEALPROD_ID, DEAL_ID, PROD_ID, DEALPROD_SHIP, DEALPROD_PRICE, DEALPROD_PAY) "
                     "values (900001, 900001, 900001, 100, 12.5, 1250)"),
      QStringLiteral("insert into DEALPROD (DEALPROD_ID, DEAL_ID, PROD_ID, DEALPROD_SHIP, DEALPROD_PRICE, DEALPROD_PAY) "
                     "values (900002, 900001, 900002, 3, 455.55, 1366.65)"),
      QStringLiteral("insert into DEAL (DEAL_ID, DEAL_NUM, DEAL_DATE, CLIENT_ID, CURR_ID, USR_ID) "
                     "values (900002, 'Т-78', '2025-11-04', 900001, %1, null)")
          .arg(baseCurr),
  };
}
