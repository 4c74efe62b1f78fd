// tarnelc-documents: writes what the build makes of tarnelc's option table, the shells'
// completions and the manual page with its OPTIONS, for the install.
//   tarnelc-documents bash|zsh|fish OUT
//   tarnelc-documents manual TEMPLATE OUT   (TEMPLATE's marker line becomes the OPTIONS)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "programs/tarnelc/option_documents.h"

namespace {

constexpr std::string_view kMarker = ".\\\" OPTIONS: made from tarnelc's option table\n";

bool readFile(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return static_cast<bool>(in);
}

bool writeFile(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

int fail(const std::string& problem) {
  std::cerr << "tarnelc-documents: " << problem << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view kind = argc > 1 ? argv[1] : "";
  std::string text;
  const char* out = argc == 3 ? argv[2] : nullptr;
  if (kind == "bash") text = tarnelc::bashCompletion();
  if (kind == "zsh") text = tarnelc::zshCompletion();
  if (kind == "fish") text = tarnelc::fishCompletion();
  if (kind == "manual" && argc == 4) {
    out = argv[3];
    if (!readFile(argv[2], text)) return fail(std::string("cannot read ") + argv[2]);
    const size_t marker = text.find(kMarker);
    if (marker == std::string::npos) return fail(std::string(argv[2]) + " has no OPTIONS marker");
    text.replace(marker, kMarker.size(), tarnelc::manualOptions());
  }
  if (text.empty() || out == nullptr) {
    return fail("usage: tarnelc-documents bash|zsh|fish OUT | manual TEMPLATE OUT");
  }
  if (!writeFile(out, text)) return fail(std::string("cannot write ") + out);
  return 0;
}
