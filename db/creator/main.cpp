// tervalon-initdb: creates a new Tervalon database from the description.
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <cstdio>

#include "creator.h"
#include "dbbackup.h"
#include "dbinfo.h"
#include "upgrade.h"
#include "errors.h"
#include "installpaths.h"

namespace {

const char* UsageText =
    "Использование: tervalon-initdb ПУТЬ [--demo] [--scale N] [--description КАТАЛОГ]\n"
    "                               [--user ИМЯ --server-password ПАРОЛЬ] [--login ЛОГИН --password ПАРОЛЬ]\n"
    "               tervalon-initdb --upgrade ПУТЬ [--no-backup] [--description КАТАЛОГ]\n"
    "                               [--user ИМЯ --server-password ПАРОЛЬ]\n"
    "               tervalon-initdb --backup ПУТЬ [ФАЙЛ_КОПИИ] [--no-verify] [--user … --server-password …]\n"
    "               tervalon-initdb --restore ФАЙЛ_КОПИИ НОВЫЙ_ПУТЬ [--user … --server-password …]\n"
    "  ПУТЬ                    файл базы данных (встроенный сервер) или сервер:/путь\n"
    "  --demo                  добавить демо-данные\n"
    "  --scale N               умножить число сгенерированных сделок на N (по умолчанию 1)\n"
    "  --description КАТАЛОГ   каталог описания базы данных (по умолчанию %1)\n"
    "  --user ИМЯ              пользователь сервера (по умолчанию SYSDBA)\n"
    "  --server-password П     пароль пользователя сервера (П = \"-\": со стандартного ввода)\n"
    "  --upgrade               обновить существующую базу данных до этого описания\n"
    "                          (сначала резервная копия рядом с базой данных)\n"
    "  --no-backup             обновить без резервной копии\n"
    "  --backup                резервная копия через сервис базы данных с проверкой\n"
    "                          (без ФАЙЛА_КОПИИ — рядом с базой данных, с датой в имени)\n"
    "  --no-verify             не проверять копию\n"
    "  --restore               восстановить копию в новую базу данных\n"
    "  --login Л --password П  задать пароль пользователя Л из описания\n"
    "                          (П = \"-\": прочитать пароль со стандартного ввода)\n";

QString Usage() { return QString::fromUtf8(UsageText).arg(DescriptionDir()); }

// Flushes after each line, so that progress shows at once even when the output goes to a pipe.
void Print(FILE* AOut, const QString& AText) {
  std::fputs(AText.toUtf8().constData(), AOut);
  std::fputc('\n', AOut);
  std::fflush(AOut);
}

// Exit code 2 stands for wrong arguments; an operation that fails gives 1.
[[noreturn]] void BadArgs(const QString& AMsg) {
  Print(stderr, AMsg);
  std::fputs(Usage().toUtf8().constData(), stderr);
  std::exit(2);
}

}  // namespace

// Parses the whole command line first, then runs the first mode that applies: backup or restore,
// part hashes, upgrade, and creation when none was asked for. Each mode returns by itself, so a
// check placed below a mode doesn't cover it.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TCreateOptions o;
  o.DescriptionDir = DescriptionDir();
  o.Log = [](const QString& ALine) { Print(stdout, ALine); };
  const QStringList args = app.arguments().mid(1);
  bool hasPassword = false;
  bool upgrade = false, backup = true, partHashes = false, makeBackup = false, restore = false, verify = true;
  QStringList positional;
  for (int i = 0; i < args.size(); ++i) {
    const QString a = args[i];
    // Takes the next argument as it stands and moves i past it, so "-" or a word with leading
    // dashes is a value here, not an option.
    auto value = [&]() {
      if (i + 1 >= args.size()) BadArgs(QStringLiteral("Не указано значение параметра \"%1\".").arg(a));
      return args[++i];
    };
    if (a == QLatin1String("--upgrade")) {
      upgrade = true;
    } else if (a == QLatin1String("--backup")) {
      makeBackup = true;
    } else if (a == QLatin1String("--restore")) {
      restore = true;
    } else if (a == QLatin1String("--no-verify")) {
      verify = false;
    } else if (a == QLatin1String("--part-hashes")) {
      partHashes = true;  // for the developers: db/upgrade/parts-vN.json
    } else if (a == QLatin1String("--no-backup")) {
      backup = false;
    } else if (a == QLatin1String("--demo")) {
      o.Demo = true;
    } else if (a == QLatin1String("--scale")) {
      bool ok = false;
      // toInt clears ok for text and for numbers beyond int, so the range test below covers what
      // is left.
      o.DemoParams.Scale = value().toInt(&ok);
      if (!ok || o.DemoParams.Scale < 1 || o.DemoParams.Scale > 10000)
        BadArgs(QStringLiteral("Значение \"--scale\" должно быть целым числом от 1 до 10000."));
    } else if (a == QLatin1String("--description")) {
      o.DescriptionDir = value();
    } else if (a == QLatin1String("--user")) {
      o.ServerUser = value();
    } else if (a == QLatin1String("--server-password")) {
      o.ServerPassword = value();
      if (o.ServerPassword == QLatin1String("-")) o.ServerPassword = QTextStream(stdin).readLine();
    } else if (a == QLatin1String("--login")) {
      o.Login = value();
    } else if (a == QLatin1String("--password")) {
      o.Password = value();
      // Kept apart from the text, so that an empty password can be told from none given.
      hasPassword = true;
      if (o.Password == QLatin1String("-")) {
        // From standard input: a password on the command line is seen by
        // every user of the machine.
        QTextStream in(stdin);
        o.Password = in.readLine();
      }
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      std::fputs(Usage().toUtf8().constData(), stdout);
      // Ends at once; arguments after it are not looked at.
      return 0;
    } else if (a.startsWith(QLatin1String("--"))) {
      BadArgs(QStringLiteral("Неизвестный параметр \"%1\".").arg(a));
    } else if (o.Path.isEmpty()) {
      // The first bare argument goes to both places: o.Path serves the modes with a single path,
      // positional serves backup and restore.
      o.Path = a;
      positional << a;
    } else if ((makeBackup || restore) && positional.size() == 1) {
      // A second path is taken only if --backup or --restore has been seen already, so the option
      // must stand before it.
      positional << a;
    } else {
      BadArgs(QStringLiteral("Путь к базе данных указан дважды: \"%1\".").arg(a));
    }
  }
  if (makeBackup || restore) {
    if (makeBackup && restore) BadArgs(QStringLiteral("Параметры \"--backup\" и \"--restore\" не указываются вместе."));
    // A backup can do with the database alone; a restore needs the copy and the new database.
    if (positional.isEmpty() || (restore && positional.size() < 2))
      BadArgs(QStringLiteral("Не указаны файлы резервной копии и базы данных."));
    // The password is left out of the parameters when none was given.
    QStringList params{QStringLiteral("user_name=") + o.ServerUser, QStringLiteral("lc_ctype=UTF8")};
    if (!o.ServerPassword.isEmpty()) params << QStringLiteral("password=") + o.ServerPassword;
    try {
      if (makeBackup) {
        TBackupJob job;
        job.Db = TDbTarget{positional[0], params};
        // The first path is the database here, but the copy in a restore. With no second path the
        // name is built from the database's and the current time.
        job.File = positional.size() > 1 ? positional[1] : DefaultBackupName(positional[0], QDateTime::currentDateTime());
        job.Verify = verify;
        job.Stage = o.Log;
        job.Lines = o.Log;
        const TBackupResult r = BackupDatabase(job);
        for (const QString& line : r.Report) Print(stdout, line);
        Print(stdout, QStringLiteral("Резервная копия: %1").arg(r.File));
        // A check that ran and failed turns into exit code 1, after the report and the copy's name
        // have been printed.
        if (r.VerifyRun && !r.Verified) return 1;
      } else {
        TRestoreJob job;
        job.File = positional[0];
        job.Target = TDbTarget{positional[1], params};
        // The version comes from the chosen description folder, so --description matters for a
        // restore as well.
        job.ProgramVersion = DescriptionVersion(o.DescriptionDir);
        job.Stage = o.Log;
        job.Lines = o.Log;
        RestoreDatabase(job);
        Print(stdout, QStringLiteral("База данных восстановлена: %1").arg(positional[1]));
      }
    } catch (...) {
      // catch (...) with current_exception takes exceptions of any type, so the user gets a
      // message and exit code 1 instead of an abort.
      Print(stderr, ExceptionText(std::current_exception()));
      return 1;
    }
    return 0;
  }
  if (partHashes) {
    try {
      // Written as it is, without the line end Print would add, so that the output can go straight
      // into a file.
      std::fputs(SystemPartsJson(o.Path, o.ServerUser, o.ServerPassword).constData(), stdout);
    } catch (...) {
      Print(stderr, ExceptionText(std::current_exception()));
      return 1;
    }
    return 0;
  }
  if (upgrade) {
    if (o.Path.isEmpty()) BadArgs(QStringLiteral("Не указан путь к обновляемой базе данных."));
    // Demo rows and user passwords belong to creation, so they are refused here rather than
    // ignored.
    if (o.Demo || hasPassword) BadArgs(QStringLiteral("Параметр \"--upgrade\" не сочетается с \"--demo\", \"--login\" и \"--password\"."));
    TUpgradeOptions u;
    u.Path = o.Path;
    u.DescriptionDir = o.DescriptionDir;
    u.ServerUser = o.ServerUser;
    u.ServerPassword = o.ServerPassword;
    u.Backup = backup;
    u.Log = o.Log;
    try {
      const TUpgradeResult r = UpgradeTervalonDatabase(u);
      for (const QString& a : r.Added) Print(stdout, QStringLiteral("Добавлено: ") + a);
      for (const QString& c : r.Replaced) Print(stdout, QStringLiteral("Заменено по описанию: ") + c);
      for (const QString& c : r.Changed)
        Print(stdout, QStringLiteral("Изменено администратором, оставлено как есть: ") + c);
    } catch (...) {
      Print(stderr, ExceptionText(std::current_exception()));
      return 1;
    }
    return 0;
  }
  // Only creation is left from here on, and it has no backup to skip.
  if (!backup) BadArgs(QStringLiteral("Параметр \"--no-backup\" указывается только с \"--upgrade\"."));
  if (o.Path.isEmpty()) BadArgs(QStringLiteral("Не указан путь к создаваемой базе данных."));
  // True when just one of the two is given: a login without a password compares false with true,
  // while both absent compares true with true.
  if (o.Login.isEmpty() != !hasPassword) BadArgs(QStringLiteral("Параметры \"--login\" и \"--password\" указываются вместе."));
  // Also catches an empty line read from standard input.
  if (hasPassword && o.Password.isEmpty()) BadArgs(QStringLiteral("Пароль не может быть пустым."));
  try {
    CreateTervalonDatabase(o);
  } catch (...) {
    Print(stderr, ExceptionText(std::current_exception()));
    return 1;
  }
  return 0;
}
