// tervalon-passwd DATABASE LOGIN [--user NAME]
// Sets a user's log-in password. The password is read from standard input
// (twice, without echo, at a terminal), never from the command line. The
// server password, for a database on a server, comes from ISC_PASSWORD.
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

#include "credentials.h"
#include "errors.h"
#include "ibsql.h"

namespace {

// Prompt and echo handling apply only at a terminal; piped input is simply read as one line. The
// prompt goes to stderr, which leaves stdout free of it.
QString ReadLine(const QString& APrompt) {
  const bool tty = isatty(STDIN_FILENO);
  termios old{};
  if (tty) {
    fputs(APrompt.toLocal8Bit().constData(), stderr);
    tcgetattr(STDIN_FILENO, &old);
    termios silent = old;
    silent.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
  }
  QTextStream in(stdin);
  const QString line = in.readLine();
  if (tty) {
    // Puts back the saved settings, as the terminal would otherwise stay without echo after the
    // program ends. The newline stands in for the Enter that was not echoed.
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    fputs("\n", stderr);
  }
  return line;
}

int Fail(const QString& AMsg) {
  fprintf(stderr, "%s\n", AMsg.toLocal8Bit().constData());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QString user = QStringLiteral("SYSDBA");
  const int u = int(args.indexOf(QStringLiteral("--user")));
  // A "--user" without a name stays in the list, so the count check below fails and shows the
  // usage text.
  if (u >= 0 && u + 1 < args.size()) {
    user = args.at(u + 1);
    args.remove(u, 2);
  }
  if (args.size() != 2)
    return Fail(QStringLiteral("Использование: tervalon-passwd БАЗА ЛОГИН [--user ИМЯ]\n"
                               "Новый пароль читается со стандартного ввода."));
  const QString password = ReadLine(QStringLiteral("Новый пароль: "));
  // The second reading happens only at a terminal, so a script supplies the password once.
  if (isatty(STDIN_FILENO) && ReadLine(QStringLiteral("Ещё раз: ")) != password)
    return Fail(QStringLiteral("Пароли не совпадают; пароль не изменён."));
  // The password is read before connecting, so no connection or transaction stays open while
  // someone types.
  try {
    TIBDatabase db;
    db.DatabaseName = args.at(0);
    db.Params << QStringLiteral("user_name=") + user << QStringLiteral("lc_ctype=UTF8");
    if (qEnvironmentVariableIsSet("ISC_PASSWORD"))
      db.Params << QStringLiteral("password=") + qEnvironmentVariable("ISC_PASSWORD");
    db.Open();
    TIBTransaction tr(&db);
    // With "nowait", a conflict with another transaction raises an error at once instead of
    // hanging the command.
    tr.Params << QStringLiteral("write") << QStringLiteral("read_committed") << QStringLiteral("rec_version")
              << QStringLiteral("nowait");
    TIBSQL q(&db, &tr);
    tr.StartTransaction();
    try {
      q.SetText(QStringLiteral("select USR_ID from USR where USR_LOGIN = :USR_LOGIN"));
      q.ParamByName(QStringLiteral("USR_LOGIN")) = args.at(1);
      q.ExecQuery();
      if (q.Eof()) RaiseErrFmt(QStringLiteral("Пользователь с логином \"%s\" не найден."), {args.at(1)});
      const int id = VarToIntChecked(q.Field(0));
      // Closed because WriteCredential is handed the same query object.
      q.Close();
      WriteCredential(q, id, password);
      tr.Commit();
    } catch (...) {
      // Undoes the change before rethrowing; the outer handler turns the error into a message and
      // exit code 1.
      tr.Rollback();
      throw;
    }
  } catch (...) {
    return Fail(ExceptionText(std::current_exception()));
  }
  fprintf(stderr, "%s\n", QStringLiteral("Пароль изменён.").toLocal8Bit().constData());
  return 0;
}
