/*
 * Checks which client.ini is used when several places may hold one: beside the executable first,
 * then the user's folder, then the system's. One test lays out files in a temporary folder and
 * passes the three places explicitly. The other points the XDG variables at a temporary home and
 * checks the default places.
 */
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "clientini.h"

// Where client.ini is looked for: real files in temporary folders.
class TestClientIni : public QObject {
  Q_OBJECT
 private slots:
  void firstExistingWins_data();
  void firstExistingWins();
  void userPlacesFollowXdg();
};

void TestClientIni::firstExistingWins_data() {
  QTest::addColumn<QStringList>("present");  // of "exe", "user", "system"
  QTest::addColumn<QString>("found");
  QTest::newRow("all three: beside the executable") << QStringList{"exe", "user", "system"} << "exe";
  QTest::newRow("beside the executable and the system's") << QStringList{"exe", "system"} << "exe";
  QTest::newRow("the user's before the system's") << QStringList{"user", "system"} << "user";
  QTest::newRow("the user's alone") << QStringList{"user"} << "user";
  QTest::newRow("the system's alone") << QStringList{"system"} << "system";
  // None: the file beside the executable, read with every value default.
  QTest::newRow("none") << QStringList{} << "exe";
  // A folder of that name is no configuration file.
  QTest::newRow("a folder beside the executable") << QStringList{"exe/", "system"} << "system";
}

void TestClientIni::firstExistingWins() {
  QFETCH(QStringList, present);
  QFETCH(QString, found);
  QTemporaryDir root;
  const QStringList names{"exe", "user", "system"};
  // The three folders exist in every row, so a row differs only in what lies inside them.
  for (const QString& n : names) QVERIFY(QDir(root.path()).mkpath(n));
  for (const QString& p : present) {
    // A trailing slash in the table asks for a folder in place of the file: "exe/" becomes a
    // folder at exe/client.ini.
    const QString file = root.filePath(p.chopped(p.endsWith('/') ? 1 : 0) + QStringLiteral("/client.ini"));
    if (p.endsWith('/')) {
      QVERIFY(QDir().mkpath(file));
      continue;
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[DataBase]\nDataBaseName=" + p.toUtf8() + ".fdb\n");
  }
  const QStringList places = ClientIniPlaces(root.filePath("exe"), root.filePath("user"), root.filePath("system"));
  QCOMPARE(places.size(), 3);
  // Only the path is compared. In the row without files it is the one beside the executable,
  // although nothing exists there.
  QCOMPARE(FindClientIni(places), root.filePath(found + QStringLiteral("/client.ini")));
}

void TestClientIni::userPlacesFollowXdg() {
  QTemporaryDir home;
  // Both variables must be set before the paths are asked for. They stay set for the rest of the
  // process.
  qputenv("XDG_CONFIG_HOME", home.filePath("conf").toUtf8());
  qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
  QCOMPARE(UserClientIni(), home.filePath("conf/tervalon/client.ini"));
  QCOMPARE(UserDataDir(), home.filePath("data/tervalon"));
  const QStringList places = ClientIniPlaces();
  QCOMPARE(places.value(0), QDir(QCoreApplication::applicationDirPath()).filePath("client.ini"));
  QCOMPARE(places.value(1), UserClientIni());
  QCOMPARE(places.value(2), QStringLiteral("/etc/tervalon/client.ini"));
  // Written by the user, it is the one found (nothing lies beside the test).
  QVERIFY(QDir().mkpath(home.filePath("conf/tervalon")));
  QFile f(UserClientIni());
  QVERIFY(f.open(QIODevice::WriteOnly));
  // Left empty, since being there is enough for the file to be found.
  f.close();
  // A client.ini beside the test program would come first, so the check is made only when there is
  // none.
  if (!QFile::exists(places.value(0))) QCOMPARE(FindClientIni(places), UserClientIni());
}

QTEST_GUILESS_MAIN(TestClientIni)
#include "tst_clientini.moc"
