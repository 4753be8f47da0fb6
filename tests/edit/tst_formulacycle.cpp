#include <QTest>

#include "editfixture.h"
#include "formulabuild.h"
#include "tatr.h"
#include "tatritem.h"

// Formulas that read their own field: found in the model, refused by the
// record attributes before anything is computed.
class TestFormulaCycle : public QObject {
  Q_OBJECT
 private slots:
  void init() { FFix = std::make_unique<TEditFixture>(); }
  void cleanup() { FFix.reset(); }
  void selfReferenceFound();
  void recordRefusesCyclicModel_data();
  void recordRefusesCyclicModel();

 private:
  TFld* F(const QString& AField) const { return FFix->Obj(QStringLiteral("DEALPROD"))->GetFldByField(AField); }
  std::unique_ptr<TEditFixture> FFix;
};

void TestFormulaCycle::selfReferenceFound() {
  TFld* pay = F(QStringLiteral("DEALPROD_PAY"));
  TFld* price = F(QStringLiteral("DEALPROD_PRICE"));
  TFld* ship = F(QStringLiteral("DEALPROD_SHIP"));
  TFld* prod = F(QStringLiteral("PROD_ID"));
  TFld* prodPrice = FFix->Obj(QStringLiteral("PROD"))->GetFldByField(QStringLiteral("PROD_PRICE"));
  const TFormulaTree* start = nullptr;

  // Price as the demo has it reads no formula that reads it back.
  QVERIFY(FormulaSelfReference(price, price->Formula->FormulaTreeRoot.get(), &start).isEmpty());
  QVERIFY(!start);
  // Directly: the quantity reading the quantity.
  auto direct = Fn(ffAdd, Const(1), Ref(ship));
  QCOMPARE(FormulaSelfReference(ship, direct.get(), &start), (QList<TFld*>{ship, ship}));
  QCOMPARE(start, direct->FormulaTreeList.Items(1));
  // Through another formula field: the price reading the sum, which the
  // demo computes from the price.
  auto through = Fn(ffDiv, Ref(pay), Ref(ship));
  QCOMPARE(FormulaSelfReference(price, through.get(), &start), (QList<TFld*>{price, pay, price}));
  QCOMPARE(start, through->FormulaTreeList.Items(0));
  // Through the link's own item: the product read as a path starts there.
  SetFormula(prod, Fn(ffMul, Ref(pay), Const(1)));
  auto viaPath = Fn(ffMul, Ref(prodPrice, {prod}), Ref(ship));
  QCOMPARE(FormulaSelfReference(pay, viaPath.get()), (QList<TFld*>{pay, prod, pay}));
  // A cycle elsewhere in the model that never comes back ends the search.
  SetFormula(ship, Fn(ffAdd, Ref(ship), Const(1)));
  QVERIFY(FormulaSelfReference(F(QStringLiteral("DEALPROD_PAID")), Fn(ffAdd, Ref(ship), Const(1)).get()).isEmpty());
  // A field not stored yet has nothing to come back to.
  QVERIFY(FormulaSelfReference(nullptr, through.get()).isEmpty());
}

void TestFormulaCycle::recordRefusesCyclicModel_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("named");
  QTest::addColumn<QString>("chain");
  QTest::newRow("itself") << QStringLiteral("DEALPROD_SHIP") << QStringLiteral("Количество")
                          << QStringLiteral("\"Количество\" → \"Количество\"");
  // The price reads the sum, which reads the price.
  QTest::newRow("through the sum") << QStringLiteral("DEALPROD_PRICE") << QStringLiteral("Сумма")
                                   << QStringLiteral("\"Сумма\" → \"Цена\" → \"Сумма\"");
}

void TestFormulaCycle::recordRefusesCyclicModel() {
  QFETCH(QString, field);
  QFETCH(QString, named);
  QFETCH(QString, chain);
  TFld* fld = F(field);
  // A model read from elsewhere may hold what the editor refuses.
  SetFormula(fld, Fn(ffAdd, Ref(field == QStringLiteral("DEALPROD_SHIP") ? fld : F(QStringLiteral("DEALPROD_PAY"))),
                     Const(1)));
  const QString expected = QStringLiteral("Невозможно вычислить формулы объекта \"Продукт сделки\": формула поля \"") +
                           named + QStringLiteral("\" ссылается на само это поле (") + chain +
                           QStringLiteral("). Исправьте формулу в конфигураторе.");
  for (bool isNew : {true, false}) {
    TAtr atr;
    atr.WriteObj(FFix->Obj(QStringLiteral("DEALPROD")));
    try {
      if (isNew)
        atr.SetDefaultValues(nullptr, Variant());
      else
        atr.WriteRecId(Variant(FFix->Scalar(QStringLiteral("select min(DEALPROD_ID) from DEALPROD"))));
      QFAIL("a cyclic formula was computed");
    } catch (const ExceptionPos& e) {
      QCOMPARE(e.Message(), expected);
    }
  }
}

QTEST_GUILESS_MAIN(TestFormulaCycle)
#include "tst_formulacycle.moc"
