// What the desktop and man see of an install: manual pages that render cleanly and
// document every option their program lists, and a menu entry, file type and icon
// that the freedesktop tools accept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/install_tree.h"
#include "tests/platform/file_content.h"

namespace kesto::test {
namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

std::string trimmedStart(const std::string& line) {
  const size_t start = line.find_first_not_of(" \t");
  return start == std::string::npos ? "" : line.substr(start);
}

// The most an option's line is indented; further in, a line goes on with the text of the
// option above ("                        -e: val 1 to 7 ...").
constexpr size_t kOptionIndent = 6;

// The option words at the start of lines that describe options ("  -l port\t...",
// "  -h, --help  ...").
std::vector<std::string> leadingOptions(const std::string& help) {
  std::vector<std::string> options;
  for (const std::string& line : lines(help)) {
    std::string rest = trimmedStart(line);
    if (line.size() - rest.size() > kOptionIndent) continue;
    while (rest.size() > 1 && rest[0] == '-') {
      const size_t end = rest.find_first_of(" \t,=[");
      options.push_back(rest.substr(0, end));
      if (end == std::string::npos || rest.compare(end, 2, ", ") != 0) break;
      rest = rest.substr(end + 2);
    }
  }
  return options;
}

// The keys of the virtual device's options ("  stuck=ADDR:MASK  ..." gives "stuck="),
// listed under the "Options" heading of the help up to the next empty line.
std::vector<std::string> virtualOptionKeys(const std::string& help) {
  std::vector<std::string> keys;
  bool inOptions = false;
  for (const std::string& line : lines(help)) {
    if (line.rfind("Options", 0) == 0) {
      inOptions = true;
    } else if (inOptions && trimmedStart(line).empty()) {
      break;
    } else if (inOptions) {
      const std::string entry = trimmedStart(line);
      const size_t end = entry.find_first_of(" =");
      keys.push_back(entry.substr(0, end == std::string::npos ? end : end + (entry[end] == '=')));
    }
  }
  return keys;
}

// The page's source as words: dashes unescaped, font changes gone.
std::string pageWords(const std::string& roff) {
  std::string text;
  for (size_t i = 0; i < roff.size(); ++i) {
    if (roff[i] != '\\' || i + 1 >= roff.size()) {
      text += roff[i];
    } else if (roff[i + 1] == '-') {
      text += '-';
      ++i;
    } else if (roff[i + 1] == 'f' && i + 2 < roff.size()) {
      i += 2;
    } else {
      text += ' ';
      ++i;
    }
  }
  return text;
}

bool wordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
}

// The word stands in the text on its own (a key ending in '=' may be followed by anything).
bool holdsWord(const std::string& text, const std::string& word) {
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((at == 0 || !wordChar(text[at - 1])) &&
        (word.back() == '=' || end == text.size() || !wordChar(text[end]))) {
      return true;
    }
  }
  return false;
}

struct ProgramHelp {
  const char* program;
  std::vector<std::string> arguments;
  std::function<std::vector<std::string>(const std::string&)> optionsIn;
};

// Every page as the build makes it.
TEST(ManualPagesTest, RenderWithoutWarningsWithTheirSections) {
  const char* const sections[] = {"NAME",        "SYNOPSIS",    "DESCRIPTION", "OPTIONS",
                                  "EXIT STATUS", "ENVIRONMENT", "FILES",       "EXAMPLES"};
  for (const char* program : {"tarnel", "tarnelc", "vtarget"}) {
    SCOPED_TRACE(program);
    const std::string page = std::string(KESTO_BUILD_DIR "/packaging/man/") + program + ".1";
    const ProgramResult man =
        runCommand({"MANWIDTH=80", "LC_ALL=C.UTF-8", "man", "--warnings", "-l", page});
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.err, "");
    const std::vector<std::string> rendered = lines(man.out);
    for (const char* section : sections) {
      EXPECT_NE(std::find(rendered.begin(), rendered.end(), section), rendered.end()) << section;
    }
    EXPECT_NE(man.out.find("kesto " KESTO_VERSION), std::string::npos) << man.out;
  }
}

TEST(ManualPagesTest, InstalledPagesDocumentEveryOptionTheirProgramLists) {
  const InstalledTree tree;
  ASSERT_TRUE(tree.installed());
  const ProgramHelp helps[] = {
      {"vtarget", {"help"}, virtualOptionKeys},
      {"tarnelc", {"--help"}, leadingOptions},
      {"tarnel", {"-h"}, leadingOptions},  // with no display, the usage comes on stderr
  };
  for (const std::string& program : installedPrograms()) {
    SCOPED_TRACE(program);
    const auto known = std::find_if(std::begin(helps), std::end(helps),
                                    [&](const ProgramHelp& h) { return program == h.program; });
    ASSERT_NE(known, std::end(helps)) << "how " << program << " lists its options is not known";
    std::vector<std::string> command = {"env", "-u", "DISPLAY", tree.path("bin/" + program)};
    command.insert(command.end(), known->arguments.begin(), known->arguments.end());
    const ProgramResult usage = runCommand(command);
    const std::vector<std::string> options = known->optionsIn(usage.out + usage.err);
    EXPECT_FALSE(options.empty()) << usage.out << usage.err;
    const std::string page = tree.path("share/man/man1/" + program + ".1");
    const std::string words = pageWords(readFile(page));
    for (const std::string& option : options) {
      EXPECT_TRUE(holdsWord(words, option)) << option << " is not in " << page;
    }
  }
}

// The option as --help names it ("-n, --passes passes", "--trim") from its line.
std::vector<std::string> helpTags(const std::string& help) {
  std::vector<std::string> tags;
  for (const std::string& line : lines(help)) {
    const std::string rest = trimmedStart(line);
    if (rest.size() < 2 || rest[0] != '-' || line.size() - rest.size() > kOptionIndent) continue;
    tags.push_back(rest.substr(0, rest.find("  ")));
  }
  return tags;
}

// The rendered page's OPTIONS heads each entry with the option and its value as --help
// names it, so that no two words run together ("--passespasses").
TEST(ManualPagesTest, TarnelcOptionsAreHeadedAsItsHelpNamesThem) {
  const std::string page = KESTO_BUILD_DIR "/packaging/man/tarnelc.1";
  const ProgramResult man = runCommand({"MANWIDTH=80", "LC_ALL=C", "man", "-l", page});
  ASSERT_EQ(man.status, 0) << man.err;
  std::vector<std::string> heads;
  for (const std::string& line : lines(man.out)) {
    if (line.rfind("       -", 0) == 0) heads.push_back(trimmedStart(line));
  }
  const ProgramResult help = runCommand({KESTO_BUILD_DIR "/bin/tarnelc", "--help"});
  const std::vector<std::string> tags = helpTags(help.out);
  EXPECT_GT(tags.size(), 20u) << help.out;
  for (const std::string& tag : tags) {
    // A short head has its entry's text beside it.
    const auto heading = [&](const std::string& head) {
      return head == tag || head.rfind(tag + " ", 0) == 0;
    };
    EXPECT_NE(std::find_if(heads.begin(), heads.end(), heading), heads.end())
        << tag << " heads no entry";
  }
}

// The installed completion, sourced by bash as bash-completion does, offers every option
// tarnelc's help lists, and the ports after -l.
TEST(BashCompletionTest, OffersEveryOptionTarnelcLists) {
  const InstalledTree tree;
  ASSERT_TRUE(tree.installed());
  const ProgramResult help = runCommand({tree.path("bin/tarnelc"), "--help"});
  const std::vector<std::string> listed = leadingOptions(help.out);
  ASSERT_FALSE(listed.empty()) << help.out;
  const auto complete = [&](const std::string& words) {
    const std::string script = "source '" +
                               tree.path("share/bash-completion/completions/tarnelc") +
                               "'; COMP_WORDS=(" + words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tarnelc; "
                               "printf '%s\\n' \"${COMPREPLY[@]}\"";
    const ProgramResult r = runCommand({"bash", "--norc", "-c", script});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return lines(r.out);
  };
  const std::vector<std::string> offered = complete("tarnelc -");
  for (const std::string& option : listed) {
    EXPECT_NE(std::find(offered.begin(), offered.end(), option), offered.end())
        << option << " is not completed";
  }
  const std::vector<std::string> ports = {"1", "2", "3", "all"};
  EXPECT_EQ(complete("tarnelc -p --port ''"), ports);
  EXPECT_EQ(complete("tarnelc --qu"), (std::vector<std::string>{"--quiet"}));
  // --option=<TAB>: bash breaks the word at '=' by default, or keeps it whole.
  EXPECT_EQ(complete("tarnelc -p --port = ''"), ports);
  EXPECT_EQ(complete("tarnelc -p --format = s"), (std::vector<std::string>{"srec"}));
  EXPECT_EQ(complete("tarnelc -p --port="),
            (std::vector<std::string>{"--port=1", "--port=2", "--port=3", "--port=all"}));
  EXPECT_EQ(complete("tarnelc -r --format="),
            (std::vector<std::string>{"--format=hex", "--format=srec", "--format=bin"}));
}

// zsh and fish find their completions where their packages look; zsh reads it without
// a syntax error and knows every option, fish completes the options and --port='s values.
TEST(ShellCompletionTest, ZshAndFishOfferWhatTarnelcLists) {
  const InstalledTree tree;
  ASSERT_TRUE(tree.installed());
  const std::vector<std::string> listed =
      leadingOptions(runCommand({tree.path("bin/tarnelc"), "--help"}).out);
  ASSERT_FALSE(listed.empty());

  const std::string zsh = tree.path("share/zsh/vendor-completions/_tarnelc");
  const ProgramResult parsed = runCommand({"zsh", "-n", zsh});
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  const std::string zshText = readFile(zsh);
  EXPECT_EQ(zshText.rfind("#compdef tarnelc\n", 0), 0u);
  for (const std::string& option : listed) EXPECT_TRUE(holdsWord(zshText, option)) << option;

  const auto fish = [&](const std::string& line) {
    const ProgramResult r = runCommand(
        {"fish", "--no-config", "-c",
         "source '" + tree.path("share/fish/vendor_completions.d/tarnelc.fish") +
             "'; complete -C '" + line + "'"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> words;
    for (const std::string& entry : lines(r.out)) words.push_back(entry.substr(0, entry.find('\t')));
    return words;
  };
  const std::vector<std::string> options = fish("tarnelc -");
  for (const std::string& option : listed) {
    EXPECT_NE(std::find(options.begin(), options.end(), option), options.end()) << option;
  }
  EXPECT_EQ(fish("tarnelc --port="),
            (std::vector<std::string>{"--port=1", "--port=2", "--port=3", "--port=all"}));
  EXPECT_EQ(fish("tarnelc --format "), (std::vector<std::string>{"bin", "hex", "srec"}));
}

// Each package's copyright file grants the MIT licence with its whole text, as LICENSE
// holds it.
TEST(LicenceTest, EveryPackagesCopyrightGrantsTheMitLicence) {
  const InstalledTree tree;
  ASSERT_TRUE(tree.installed());
  const std::vector<std::string> licence = lines(readFile(KESTO_SOURCE_DIR "/LICENSE"));
  ASSERT_GT(licence.size(), 4u);
  EXPECT_EQ(licence.front(), "MIT License");
  for (Package package :
       {Package::library, Package::tarnel, Package::tarnelc, Package::dev, Package::store}) {
    const std::string copyright =
        readFile(tree.path("share/doc/" + packageName(package) + "/copyright"));
    SCOPED_TRACE(packageName(package));
    EXPECT_NE(copyright.find("\nLicense: MIT\n"), std::string::npos) << copyright;
    EXPECT_EQ(copyright.find("no rights are"), std::string::npos);
    for (size_t index = 4; index < licence.size(); ++index) {  // after the copyright line
      const std::string line = licence[index].empty() ? " ." : " " + licence[index];
      EXPECT_NE(copyright.find(line + "\n"), std::string::npos) << line;
    }
  }
}

// The udev rules give the ports' device files to group lp and the gpiochips to group
// gpio, each to the user at the seat as well (uaccess, which logind turns into an ACL in
// 73-seat-late.rules: rules named to sort before it).
TEST(UdevRuleTest, GivesThePortsAndTheGpiochipsToTheirGroupsAndToTheSeatsUser) {
  const InstalledTree tree;
  ASSERT_TRUE(tree.installed());
  const struct {
    const char* name;
    std::vector<std::string> items;
  } cases[] = {
      {"60-kesto-parport.rules",
       {"SUBSYSTEM==\"ppdev\"", "KERNEL==\"parport[0-9]*\"", "GROUP=\"lp\"", "MODE=\"0660\"",
        "TAG+=\"uaccess\""}},
      {"60-kesto-gpio.rules",
       {"SUBSYSTEM==\"gpio\"", "KERNEL==\"gpiochip[0-9]*\"", "GROUP=\"gpio\"",
        "MODE=\"0660\"", "TAG+=\"uaccess\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(std::string(c.name), "73-seat-late.rules");
    std::vector<std::string> rules;
    for (const std::string& line : lines(readFile(tree.path(std::string("lib/udev/rules.d/") + c.name)))) {
      if (!trimmedStart(line).empty() && trimmedStart(line)[0] != '#') rules.push_back(line);
    }
    ASSERT_EQ(rules.size(), 1u);
    std::vector<std::string> items;
    std::istringstream in(rules.front());
    for (std::string item; std::getline(in, item, ',');) items.push_back(trimmedStart(item));
    EXPECT_EQ(items, c.items);
  }
}

TEST(DesktopEntryTest, ValidatesOpensIntelHexFilesAndHasItsIcons) {
  const std::string entry = KESTO_SOURCE_DIR "/packaging/tarnel.desktop";
  const ProgramResult validate = runCommand({"desktop-file-validate", entry});
  EXPECT_EQ(validate.status, 0);
  EXPECT_EQ(validate.out + validate.err, "");

  std::string mimeType, icon, exec;
  for (const std::string& line : lines(readFile(entry))) {
    if (line.rfind("MimeType=", 0) == 0) mimeType = line.substr(9, line.find(';') - 9);
    if (line.rfind("Icon=", 0) == 0) icon = line.substr(5);
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
  }
  ASSERT_FALSE(mimeType.empty());
  // The file comes after "--": a file named like an option is still the file.
  EXPECT_EQ(exec, "tarnel -- %f");

  // The type's package, compiled as the desktop compiles it, gives the entry's type to
  // both names of Intel HEX files.
  const TempRoot temp;
  std::filesystem::create_directories(temp.file("mime/packages"));
  std::filesystem::copy_file(KESTO_SOURCE_DIR "/packaging/kesto-ihex.xml",
                             temp.file("mime/packages/kesto-ihex.xml"));
  const ProgramResult update = runCommand(
      {"env", "XDG_DATA_HOME=" + temp.path(), "update-mime-database", temp.file("mime")});
  ASSERT_EQ(update.status, 0) << update.err;
  EXPECT_EQ(update.err, "");
  const std::string globs = readFile(temp.file("mime/globs2"));
  for (const char* pattern : {"*.hex", "*.ihx"}) {
    EXPECT_NE(globs.find(":" + mimeType + ":" + pattern + "\n"), std::string::npos) << globs;
  }

  // The icon the entry names, drawn in every size, each as large as its folder says.
  for (int size : iconSizes()) {
    const std::string side = std::to_string(size);
    const std::string png =
        KESTO_BUILD_DIR "/packaging/hicolor/" + side + "x" + side + "/apps/" + icon + ".png";
    const ProgramResult file = runCommand({"file", "-b", png});
    EXPECT_EQ(file.out,
              "PNG image data, " + side + " x " + side + ", 8-bit/color RGBA, non-interlaced\n");
  }
}

}  // namespace
}  // namespace kesto::test
