// Not a test: rewrites the log-in hashes of the tests' demo template with
// the least work Argon2id allows, so that the many test cases that log in
// to a copy of it do not each spend the interactive hash's fraction of a
// second. The program checks them as any other hash; it never makes them.
//   tervalon-test-fasthash DATABASE LOGIN=PASSWORD...
#include <QCoreApplication>
#include <cstdio>
#include <sodium.h>

#include "errors.h"
#include "ibsql.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() < 2 || sodium_init() < 0) return 2;
  try {
    TIBDatabase db;
    db.DatabaseName = args[0];
    db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    db.Open();
    TIBTransaction tr(&db);
    tr.Params << QStringLiteral("write") << QStringLiteral("concurrency");
    TIBSQL q(&db, &tr);
    tr.StartTransaction();
    q.SetText(QStringLiteral("update USRCRED set USRCRED_HASH = :H where USR_ID = "
                             "(select USR_ID from USR where USR_LOGIN = :L)"));
    for (const QString& pair : args.mid(1)) {
      const QByteArray password = pair.section(QLatin1Char('='), 1).toUtf8();
      char hash[crypto_pwhash_STRBYTES];
      if (crypto_pwhash_str(hash, password.constData(), quint64(password.size()), crypto_pwhash_OPSLIMIT_MIN,
                            crypto_pwhash_MEMLIMIT_MIN) != 0)
        return 1;
      q.ParamByName(QStringLiteral("H")) = QString::fromLatin1(hash);
      q.ParamByName(QStringLiteral("L")) = pair.section(QLatin1Char('='), 0, 0);
      q.ExecQuery();
      if (q.RowsAffected() != 1) {
        std::fprintf(stderr, "no user %s\n", qPrintable(pair.section(QLatin1Char('='), 0, 0)));
        return 1;
      }
    }
    tr.Commit();
  } catch (...) {
    std::fprintf(stderr, "%s\n", ExceptionText(std::current_exception()).toUtf8().constData());
    return 1;
  }
  return 0;
}
