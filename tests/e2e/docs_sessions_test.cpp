// The terminal sessions the README, the examples' README and tarnelc's manual page
// show, run as they stand against a fresh virtual device holding examples/blink.hex:
// each prints what the document says it prints, standard error among standard output
// as on a terminal. A log record's time, seconds, measured SPI clock, station and host
// differ from run to run and are not compared. And the image figures the texts quote
// are the ones tarnelc prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/platform/file_content.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

struct Session {
  std::string where;  // document and line
  std::string commands;
  std::string shown;  // the lines the document shows after the commands
};

// Sessions that need what a document cannot hand a script, by how their first command
// begins.
struct NotRun {
  const char* begins;
  const char* why;
};
constexpr NotRun kNotRun[] = {
    {"tarnelc --loop", "boards are put on and taken off by hand, then Ctrl-C"},
    {"tarnelc --store", "a whole line's boards in the store"},
    {"echo 1000 > serial.txt", "the ports take their numbers in the order their devices answer"},
};

bool runnable(const Session& session) {
  for (const NotRun& skip : kNotRun) {
    if (session.commands.starts_with(skip.begins)) return false;
  }
  return true;
}

// A session in lines[first, end): lines "$ command" (a trailing backslash carries a
// command on to the next line) and after them the output they print. joinIndented: a
// line that begins with a space goes on with the line before (the manual page wraps).
Session sessionIn(const std::vector<std::string>& lines, const std::string& where, size_t first,
                  size_t end, bool joinIndented) {
  Session session{where + ":" + std::to_string(first + 1), {}, {}};
  bool continued = false;
  for (size_t n = first; n < end; ++n) {
    const std::string& line = lines[n];
    if (continued || line.starts_with("$ ")) {
      session.commands += (continued ? line : line.substr(2)) + "\n";
      continued = line.ends_with("\\");
    } else if (joinIndented && line.starts_with(" ") && !session.shown.empty()) {
      session.shown.pop_back();
      session.shown += line.substr(1) + "\n";
    } else {
      session.shown += line + "\n";
    }
  }
  return session;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A Markdown page's sessions: blocks indented by four spaces whose first line is a
// command.
std::vector<Session> markdownSessions(const std::string& page) {
  std::vector<std::string> lines = linesOf(readFile(KESTO_SOURCE_DIR "/" + page));
  std::vector<Session> sessions;
  for (size_t n = 0; n < lines.size();) {
    if (!lines[n].starts_with("    $ ")) {
      ++n;
      continue;
    }
    const size_t first = n;
    while (n < lines.size() && lines[n].starts_with("    ")) {
      lines[n].erase(0, 4);
      ++n;
    }
    sessions.push_back(sessionIn(lines, page, first, n, false));
  }
  return sessions;
}

// The manual page's: examples (.EX to .EE) whose first line is a command, in roff's
// escapes.
std::vector<Session> manualSessions() {
  std::vector<std::string> lines =
      linesOf(readFile(KESTO_SOURCE_DIR "/packaging/man/tarnelc.1"));
  for (std::string& line : lines) {
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    line = std::regex_replace(line, std::regex(R"(\\e)"), "\\");
  }
  std::vector<Session> sessions;
  for (size_t n = 0; n < lines.size(); ++n) {
    if (lines[n] != ".EX" || n + 1 == lines.size() || !lines[n + 1].starts_with("$ ")) continue;
    size_t end = n + 1;
    while (end < lines.size() && lines[end] != ".EE") ++end;
    sessions.push_back(sessionIn(lines, "tarnelc.1", n + 1, end, true));
  }
  return sessions;
}

// What differs between runs, made the same.
std::string comparable(const std::string& text) {
  std::string same =
      std::regex_replace(text, std::regex(R"re("(time|station|host)":"[^"]*")re"), "\"$1\":\"-\"");
  return std::regex_replace(same, std::regex(R"re("(seconds|spi_hz)":[0-9.]+)re"), "\"$1\":0");
}

class DocsSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bin = std::filesystem::path(TARNELC).parent_path().string();
    const char* path = std::getenv("PATH");
    setenv("PATH", (bin + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
    unsetenv("KESTO_VIRTUAL_OPTIONS");
  }

  // Runs each session in a folder of its own that holds blink.hex and the examples
  // folder's HEX files, the device there holding blink.hex; the number run.
  int runAll(const std::vector<Session>& sessions) {
    int ran = 0;
    for (const Session& session : sessions) {
      if (!runnable(session)) continue;
      SCOPED_TRACE(session.where);
      TempRoot root;
      setenv("KESTO_VIRTUAL_TARGET", root.file("target.state").c_str(), 1);
      std::filesystem::copy_file(KESTO_SOURCE_DIR "/examples/blink.hex", root.file("blink.hex"));
      std::filesystem::create_directory(root.file("examples"));
      for (const char* hex : {"blink.hex", "echo.hex"}) {
        std::filesystem::copy_file(std::string(KESTO_SOURCE_DIR "/examples/") + hex,
                                   root.file("examples/") + hex);
      }
      const std::string script = "cd '" + root.path() +
                                 "' && tarnelc -p -q blink.hex > /dev/null || exit 99\n"
                                 "exec 2>&1\n" +
                                 session.commands;
      const ProgramResult result = runProgram({"/bin/bash", "-c", script});
      EXPECT_EQ(comparable(result.out), comparable(session.shown))
          << "the session's commands:\n"
          << session.commands;
      ++ran;
    }
    unsetenv("KESTO_VIRTUAL_TARGET");
    return ran;
  }
};

TEST_F(DocsSessions, TheReadmeSessionsPrintWhatTheyShow) {
  EXPECT_GT(runAll(markdownSessions("README.md")), 0);
}

TEST_F(DocsSessions, TheExampleReadmeSessionsPrintWhatTheyShow) {
  EXPECT_GT(runAll(markdownSessions("examples/README.md")), 0);
}

TEST_F(DocsSessions, TheManualPageSessionsPrintWhatTheyShow) {
  EXPECT_GT(runAll(manualSessions()), 0);
}

// The image figures the texts quote, wrapped or not, are those tarnelc prints for
// examples/blink.hex.
TEST_F(DocsSessions, TheImageFiguresTheTextsQuoteAreBlinksAsTarnelcPrintsThem) {
  TempRoot root;
  setenv("KESTO_VIRTUAL_TARGET", root.file("target.state").c_str(), 1);
  const ProgramResult run = runProgram({TARNELC, "-p", KESTO_SOURCE_DIR "/examples/blink.hex"});
  unsetenv("KESTO_VIRTUAL_TARGET");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::regex figures(R"(Image: \d+ bytes, CRC-32 0x[0-9A-F]+)");
  std::smatch printed;
  ASSERT_TRUE(std::regex_search(run.out, printed, figures)) << run.out;
  for (const char* text : {"README.md", "programs/tarnelc/option_table.cpp"}) {
    SCOPED_TRACE(text);
    const std::string flat = std::regex_replace(
        readFile(std::string(KESTO_SOURCE_DIR "/") + text), std::regex(R"(\s+)"), " ");
    int quoted = 0;
    for (auto it = std::sregex_iterator(flat.begin(), flat.end(), figures);
         it != std::sregex_iterator(); ++it, ++quoted) {
      EXPECT_EQ(it->str(), printed.str());
    }
    EXPECT_GT(quoted, 0);
  }
}

}  // namespace
}  // namespace kesto::test
