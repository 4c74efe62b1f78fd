#include "programs/tarnelc/job_file.h"

#include <toml++/toml.h>

#include <filesystem>
#include <sstream>
#include <string_view>

#include "programs/tarnelc/option_table.h"

namespace tarnelc {
namespace {

constexpr std::string_view kFileKey = "file";

// The options a job may not hold: what to do is the command line's, as are the job file
// itself and the help.
bool jobSetting(const OptionRow& row) {
  const std::string_view name = row.name;
  return name != "job" && name != "help" && name != "version";
}

const OptionRow* settingNamed(std::string_view key) {
  for (const OptionRow& row : optionTable()) {
    if (row.name != nullptr && row.name == key && jobSetting(row)) return &row;
  }
  return nullptr;
}

// The value as the option's text: a string as it is, a number as C writes it, a list of
// port numbers joined by commas; false for a value of another kind.
bool valueText(const toml::node& node, std::string& text) {
  if (const auto* s = node.as_string()) {
    text = s->get();
  } else if (const auto* i = node.as_integer()) {
    text = std::to_string(i->get());
  } else if (const auto* f = node.as_floating_point()) {
    std::ostringstream out;
    out << f->get();
    text = out.str();
  } else if (const auto* list = node.as_array()) {
    text.clear();
    for (const toml::node& item : *list) {
      std::string part;
      if (item.is_array() || !valueText(item, part)) return false;
      text += (text.empty() ? "" : ",") + part;
    }
  } else {
    return false;
  }
  return true;
}

// A file the job names lies beside the job file unless its path is absolute, so that a
// station's folder moves as a whole.
std::string besideJob(const std::string& job, const std::string& file) {
  const std::filesystem::path path(file);
  if (path.is_absolute()) return file;
  return (std::filesystem::path(job).parent_path() / path).string();
}

}  // namespace

std::string applyJobFile(const std::string& path, CommandLine& line) {
  const std::string job = "--job " + path + ": ";
  toml::table table;
  try {
    table = toml::parse_file(path);
  } catch (const toml::parse_error& error) {
    return job + "line " + std::to_string(error.source().begin.line) + ": " +
           std::string(error.description());
  }
  for (const auto& [key, node] : table) {
    const std::string at = job + "line " + std::to_string(node.source().begin.line) + ": ";
    const std::string name(key.str());
    if (name == kFileKey) {
      const auto* file = node.as_string();
      if (file == nullptr || file->get().empty()) return at + "file is the image file's name";
      line.options.hexFile = besideJob(path, file->get());
      line.options.hexFileGiven = true;
      continue;
    }
    const OptionRow* row = settingNamed(name);
    if (row == nullptr) return at + "unknown key \"" + name + "\"";
    std::string value;
    if (row->value.name == nullptr) {
      const auto* flag = node.as_boolean();
      if (flag == nullptr) return at + name + " is true or false";
      if (!flag->get()) continue;
    } else if (!valueText(node, value)) {
      return at + name + " takes " + row->value.name;
    } else if (row->value.completion == ValueCompletion::kFiles) {
      value = besideJob(path, value);
    }
    const Action before = line.options.action;
    if (std::string error = row->effect(line, "--" + name, value); !error.empty()) {
      return at + error;
    }
    if (line.options.action != before) {
      return at + name + " is an action, which the command line gives";
    }
  }
  return {};
}

}  // namespace tarnelc
