// Sets (or, with value null, removes) an environment variable for a scope.
#pragma once

#include <cstdlib>
#include <string>

namespace kesto::test {

// Changes the environment of the whole process, so scopes must nest: each puts back what it found.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    hadValue_ = old != nullptr;
    // Copied, because setenv may invalidate the pointer from getenv. hadValue_ keeps a variable
    // that was set but empty apart from an unset one.
    if (hadValue_) previous_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (hadValue_) {
      ::setenv(name_.c_str(), previous_.c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string previous_;
  bool hadValue_;
};

}  // namespace kesto::test
