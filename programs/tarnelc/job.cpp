#include "programs/tarnelc/job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "programs/tarnelc/message_line.h"

namespace tarnelc {
namespace {

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string folderProblem(const std::filesystem::path& folder, const char* why) {
  std::string text = "folder ";
  text += folder.string();
  text += ": ";
  text += why;
  return text;
}

// Why a HEX file could not be written at path, or empty when it could: the writer
// puts a temporary file beside it and renames it over the old one.
std::string unwritable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  } else if (errno != ENOENT) {
    return std::strerror(errno);
  }
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  if (::stat(folder.c_str(), &st) != 0) return folderProblem(folder, std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return folderProblem(folder, "not a folder");
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return folderProblem(folder, std::strerror(errno));
  }
  return {};
}

ExitCode prepareRead(const Options& o, RunSink& sink) {
  if (const std::string why = unwritable(o.hexFile); !why.empty()) {
    sink.problem("tarnelc: cannot write the HEX file " + o.hexFile + ": " + why);
    return kBadInput;
  }
  if (::access(o.hexFile.c_str(), F_OK) == 0 &&
      !sink.ask(kestoRunText(KESTO_TEXT_INPUT_ERROR_CAPTION),
                kestoRunText(KESTO_TEXT_OVERWRITE_QUESTION))) {
    return kBadInput;
  }
  return kSuccess;
}

// The highest address the image holds, or -1 when it holds nothing.
int64_t lastAddress(const Mem8051& image) {
  int64_t last = -1;
  for (const Mem8051Span* s = image.spans.next; s != nullptr; s = s->next) {
    last = s->last;
  }
  return last;
}

ExitCode prepareImage(const Options& o, RunSink& sink, Job& job) {
  if (!isRegularFile(o.hexFile)) {
    sink.problem(
        messageLine(KESTO_TEXT_INPUT_ERROR_CAPTION, kestoRunText(KESTO_TEXT_HEX_FILE_NOT_FOUND)));
    return kBadInput;
  }
  // The reader has told why when it gives no image.
  job.image.reset(kestoReadHexFile(o.hexFile.c_str(), KESTO_PAGE_SHIFT));
  if (!job.image) return kBadInput;
  const int64_t last = lastAddress(*job.image);
  if (last < 0 && !sink.ask(kestoRunText(KESTO_TEXT_INPUT_ERROR_CAPTION),
                            withName(kestoRunText(KESTO_TEXT_EMPTY_HEX_QUESTION), o.hexFile))) {
    return kBadInput;
  }
  // The transaction leaves what lies above the flash alone; it would be lost unseen.
  if (last >= static_cast<int64_t>(KESTO_FLASH_SIZE)) {
    char limit[16];
    std::snprintf(limit, sizeof limit, "0x%04X", KESTO_FLASH_SIZE - 1);
    sink.problem("tarnelc: " + o.hexFile + " has data above " + limit +
                 ", outside the device's flash");
    return kBadInput;
  }
  if (kestoPatchBootLoaderClock(job.image.get(), o.clockMHz) == 0) {
    sink.result(kestoRunText(KESTO_TEXT_NO_MEMORY));
    return kRunFailed;
  }
  return kSuccess;
}

}  // namespace

ExitCode prepareJob(const Options& options, RunSink& sink, Job& job) {
  job.options = options;
  switch (options.action) {
    case Action::kRead:
      return prepareRead(options, sink);
    case Action::kProgram:
    case Action::kVerify:
      return prepareImage(options, sink, job);
    default:
      return kSuccess;
  }
}

}  // namespace tarnelc
