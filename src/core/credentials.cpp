/*
 * Makes, checks and stores password hashes with libsodium. A password goes as UTF-8 through
 * HashBytes into a self-contained text, which WriteCredential saves and ReadCredential fetches for
 * VerifyPassword. Hashing and checking both start the library through InitSodium first.
 */
#include "credentials.h"

#include <sodium.h>

#include "errors.h"
#include "ibsql.h"

namespace {

void InitSodium() {
  // sodium_init gives 1 when the library was already started, hence the test for not negative; the
  // static keeps the result for the whole process.
  static const bool ok = sodium_init() >= 0;
  if (!ok) RaiseErr(QStringLiteral("Не удалось инициализировать библиотеку шифрования."));
}

QByteArray HashBytes(const QByteArray& APas) {
  InitSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, APas.constData(), quint64(APas.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    RaiseErr(QStringLiteral("Недостаточно памяти для вычисления хеша пароля."));
  // The output ends with a zero byte, so the array takes just the text. A fresh salt makes each
  // hash of the same password different.
  return QByteArray(out);
}

// A hash of nothing that anyone could type, to spend the same time on an
// unknown user as on a known one.
const QByteArray& DummyHash() {
  static const QByteArray h = HashBytes(QByteArrayLiteral("\x01 no user \x01"));
  return h;
}

}  // namespace

QStringList CredentialTableDDL() {
  return {QStringLiteral("create table USRCRED (USR_ID INTEGER NOT NULL, "
                         "USRCRED_HASH VARCHAR(128) CHARACTER SET ASCII NOT NULL)"),
          QStringLiteral("alter table USRCRED add constraint PK_USRCRED primary key (USR_ID)"),
          QStringLiteral("alter table USRCRED add constraint FK_USRCRED_USR_ID foreign key (USR_ID) "
                         "references USR(USR_ID) on delete cascade on update cascade")};
}

QString HashPassword(const QString& APas) { return QString::fromLatin1(HashBytes(APas.toUtf8())); }

bool VerifyPassword(const QString& AHash, const QString& APas) {
  InitSodium();
  const QByteArray pas = APas.toUtf8();
  const QByteArray hash = AHash.isEmpty() ? DummyHash() : AHash.toLatin1();
  // Runs before the tests for emptiness, so that an empty hash or password does not end the check
  // early.
  const bool match = crypto_pwhash_str_verify(hash.constData(), pas.constData(), quint64(pas.size())) == 0;
  return match && !AHash.isEmpty() && !APas.isEmpty();
}

QString ReadCredential(TIBSQL& AQuery, int AUsrId) {
  AQuery.SetText(QStringLiteral("select USRCRED_HASH from USRCRED where USR_ID = :USR_ID"));
  try {
    AQuery.ParamByName(QStringLiteral("USR_ID")) = AUsrId;
    AQuery.ExecQuery();
    const QString hash = AQuery.Eof() ? QString() : AQuery.Field(0).AsString();
    AQuery.Close();
    return hash;
  } catch (...) {
    // Closed on failure too, since the statement belongs to the caller, who may use it again.
    AQuery.Close();
    throw;
  }
}

void WriteCredential(TIBSQL& AQuery, int AUsrId, const QString& APas) {
  if (APas.isEmpty()) RaiseErr(QStringLiteral("Пароль не может быть пустым."));
  AQuery.SetText(QStringLiteral("update or insert into USRCRED (USR_ID, USRCRED_HASH)\n"
                                "values (:USR_ID, :USRCRED_HASH) matching (USR_ID)"));
  AQuery.ParamByName(QStringLiteral("USR_ID")) = AUsrId;
  AQuery.ParamByName(QStringLiteral("USRCRED_HASH")) = HashPassword(APas);
  AQuery.ExecQuery();
}
