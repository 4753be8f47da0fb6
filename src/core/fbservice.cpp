/*
 * Runs backup and restore jobs in the Firebird service manager and passes on their output.
 * ServiceBackup and ServiceRestore differ in the parameters they fill in and in the closing line
 * they expect; Run does the rest: attach, start, read until the output ends, then judge the job by
 * its lines. Failed API calls leave as EIBError through fbapi::Call, a failure told in the output
 * as ExceptionPos, a cancel as EAbort.
 */
#include "fbservice.h"

#include "errors.h"
#include "fbapi.h"

using namespace Firebird;

void SplitDatabaseName(const QString& AName, QString& AHost, QString& APath) {
  const qsizetype colon = AName.indexOf(QLatin1Char(':'));
  // Only the first colon splits: "srv:/db/a.fdb" gives "srv" and "/db/a.fdb". A host name of one
  // letter would be taken for a drive.
  if (colon > 1) {  // "C:/…" is a drive letter
    AHost = AName.left(colon);
    APath = AName.mid(colon + 1);
  } else {
    AHost.clear();
    APath = AName;
  }
}

namespace {

// Owns one parameter block builder. Copying is forbidden because two owners would dispose of the
// same builder.
struct TSpb {
  IXpbBuilder* b;
  explicit TSpb(unsigned AKind) : b(fbapi::Util()->getXpbBuilder(&fbapi::Status(), AKind, nullptr, 0)) {}
  ~TSpb() { b->dispose(); }
  TSpb(const TSpb&) = delete;
  TSpb& operator=(const TSpb&) = delete;
  const unsigned char* Data() { return b->getBuffer(&fbapi::Status()); }
  unsigned Length() { return b->getBufferLength(&fbapi::Status()); }
};

// One attachment to a service manager, released on every path.
class TService {
 public:
  explicit TService(const TServiceLogin& ALogin) {
    const QByteArray name =
        (ALogin.Host.isEmpty() ? QString() : ALogin.Host + QLatin1Char(':')).toUtf8() + QByteArray("service_mgr");
    fbapi::Call([&] {
      TSpb spb(IXpbBuilder::SPB_ATTACH);
      auto& st = fbapi::Status();
      spb.b->insertString(&st, isc_spb_user_name, ALogin.User.toUtf8().constData());
      if (!ALogin.Password.isEmpty()) spb.b->insertString(&st, isc_spb_password, ALogin.Password.toUtf8().constData());
      IProvider* prov = fbapi::Master()->getDispatcher();
      // The provider has to be released whether or not the attachment succeeds; the error then
      // goes on to fbapi::Call.
      try {
        FService = prov->attachServiceManager(&st, name.constData(), spb.Length(), spb.Data());
      } catch (...) {
        prov->release();
        throw;
      }
      prov->release();
    });
  }
  ~TService() { Detach(); }
  TService(const TService&) = delete;
  TService& operator=(const TService&) = delete;

  // A successful detach also gives up the interface, so release is needed only when it fails.
  // Clearing the pointer lets the destructor run after an explicit detach, and catching everything
  // keeps the destructor from throwing.
  void Detach() {
    if (!FService) return;
    try {
      FService->detach(&fbapi::Status());
    } catch (...) {
      FService->release();
    }
    FService = nullptr;
  }

  void Start(TSpb& ASpb) {
    fbapi::Call([&] { FService->start(&fbapi::Status(), ASpb.Length(), ASpb.Data()); });
  }

  // Reads the job's output until it ends; a second of silence at most
  // between two looks at ACancel.
  void ReadLines(const TServiceLines& ALines, const std::atomic<bool>* ACancel) {
    const unsigned char send[] = {isc_info_svc_timeout, 1, 0, 0, 0};
    const unsigned char receive[] = {isc_info_svc_line};
    std::vector<unsigned char> buf(16384);
    for (;;) {
      // Looked at between queries only, so a cancel waits for the current query to return.
      // Detaching comes first because Abort leaves by an exception.
      if (ACancel && ACancel->load()) {
        Detach();
        Abort();
      }
      fbapi::Call([&] {
        FService->query(&fbapi::Status(), sizeof send, send, sizeof receive, receive, unsigned(buf.size()), buf.data());
      });
      bool waiting = false, ended = false;
      const unsigned char* p = buf.data();
      const unsigned char* end = p + buf.size();
      while (p < end && *p != isc_info_end) {
        const unsigned char tag = *p++;
        if (tag == isc_info_svc_line) {
          if (end - p < 2) break;
          // The length comes low byte first: 5 and 1 mean 5 + 256 = 261 bytes.
          const unsigned len = unsigned(p[0]) | (unsigned(p[1]) << 8);
          p += 2;
          // An empty line marks the end of the output, unless the same answer also says that the
          // job is still being waited for.
          if (len == 0) {
            ended = true;
          } else {
            const QString line = QString::fromUtf8(reinterpret_cast<const char*>(p), int(len));
            p += len;
            if (ALines) ALines(line);
          }
        } else if (tag == isc_info_svc_timeout || tag == isc_info_data_not_ready) {
          waiting = true;
        } else if (tag == isc_info_truncated) {
          // Leaves only the parsing of this answer; neither flag is set by it, so the outer loop
          // asks again for the rest.
          break;
        } else {
          break;
        }
      }
      if (ended && !waiting) return;
    }
  }

 private:
  IService* FService = nullptr;
};

// AFinished: the line the engine writes as the job's last when it ended
// well (a restore of a cut file ends early without any error).
void Run(const TServiceLogin& ALogin, const std::function<void(TSpb&)>& AFill, const char* AFinished,
         const TServiceLines& ALines, const std::atomic<bool>* ACancel) {
  // Declared before the parameter block and kept until the end of Run, so an exception from the
  // reading or from ALines still detaches the service.
  TService svc(ALogin);
  TSpb spb(IXpbBuilder::SPB_START);
  fbapi::Call([&] { AFill(spb); });
  svc.Start(spb);
  // The engine reports some failures of the job only in its output.
  QStringList errors;
  bool finished = false;
  svc.ReadLines(
      [&](const QString& ALine) {
        // The wording must match the engine's own closing line; a job that never writes it counts
        // as failed even without an error line.
        if (ALine.contains(QLatin1String(AFinished))) finished = true;
        if (ALine.contains(QLatin1String("ERROR:"))) errors << ALine.trimmed();
        if (ALines) ALines(ALine);
      },
      ACancel);
  // Added only when the engine named no error itself, so its own text is not mixed with this one.
  if (!finished && errors.isEmpty()) errors << QStringLiteral("ERROR: Backup incomplete");
  if (!errors.isEmpty()) {
    // No exception is being handled here, so RaiseErr would find nothing to nest; the engine's
    // lines are wrapped and set as Inner by hand.
    ExceptionPos engine(errors.join(QLatin1Char('\n')));
    ExceptionPos e(QStringLiteral("Сервис базы данных сообщил об ошибке."));
    e.Inner = std::make_exception_ptr(engine);
    throw e;
  }
}

}  // namespace

void ServiceBackup(const TServiceLogin& ALogin, const QString& APath, const QString& AFile, const TServiceLines& ALines,
                   const std::atomic<bool>* ACancel) {
  Run(
      ALogin,
      [&](TSpb& ASpb) {
        auto& st = fbapi::Status();
        ASpb.b->insertTag(&st, isc_action_svc_backup);
        ASpb.b->insertString(&st, isc_spb_dbname, APath.toUtf8().constData());
        ASpb.b->insertString(&st, isc_spb_bkp_file, AFile.toUtf8().constData());
        // Needed for more than progress: the closing line that Run waits for is part of the
        // verbose output.
        ASpb.b->insertTag(&st, isc_spb_verbose);
      },
      "closing file, committing, and finishing", ALines, ACancel);
}

void ServiceRestore(const TServiceLogin& ALogin, const QString& AFile, const QString& APath,
                    const TServiceLines& ALines, const std::atomic<bool>* ACancel) {
  Run(
      ALogin,
      [&](TSpb& ASpb) {
        auto& st = fbapi::Status();
        ASpb.b->insertTag(&st, isc_action_svc_restore);
        ASpb.b->insertString(&st, isc_spb_bkp_file, AFile.toUtf8().constData());
        ASpb.b->insertString(&st, isc_spb_dbname, APath.toUtf8().constData());
        // Create, not replace: the engine refuses the job when the database already exists.
        ASpb.b->insertInt(&st, isc_spb_options, isc_spb_res_create);
        ASpb.b->insertTag(&st, isc_spb_verbose);
      },
      "finishing, closing, and going home", ALines, ACancel);
}
