#include "programs/tarnelc/store_questions.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kesto/kesto.h"

namespace tarnelc {
namespace {

constexpr struct {
  Action action;
  int question;
} kQuestions[] = {
    {Action::kReport, KESTO_STORE_REPORT},         {Action::kHistory, KESTO_STORE_HISTORY},
    {Action::kExport, KESTO_STORE_EXPORT_CSV},     {Action::kImportLog, KESTO_STORE_IMPORT_LOG},
    {Action::kReclaim, KESTO_STORE_RECLAIM},
};

const char* orNull(const std::string& text) {
  return text.empty() ? nullptr : text.c_str();
}

}  // namespace

ExitCode askStore(const Options& o, Output& console) {
  KestoStoreQuery query{};
  query.size = sizeof query;
  query.store = o.store.c_str();
  for (const auto& entry : kQuestions) {
    if (entry.action == o.action) query.question = entry.question;
  }
  query.since = orNull(o.since);
  query.station = orNull(o.station);
  query.series = orNull(o.series);
  query.serial = o.historySerial;
  query.file = orNull(o.importLog);
  query.json = o.json ? 1 : 0;
  query.spool = orNull(o.spool);
  char* problem = nullptr;
  const int outcome = kestoStoreQuery(&query, STDOUT_FILENO, &problem);
  if (problem != nullptr) {
    console.problem(std::string("tarnelc: --store: ") + problem);
    std::free(problem);
  }
  return outcome == KESTO_RUN_SUCCEEDED ? kSuccess
         : outcome == KESTO_RUN_REFUSED ? kBadInput
                                        : kRunFailed;
}

}  // namespace tarnelc
