// The framework's application object: one per library, started when it is loaded.
#pragma once

namespace kesto::standins {

class CWinApp {
 public:
  CWinApp() = default;
  virtual ~CWinApp() = default;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
  // The framework's own application start; derived classes call it from theirs.
  virtual bool InitInstance() { return true; }
};

// Runs the application object's start once; a global of this type placed after the
// application object runs it when the library is loaded.
class AppStart {
 public:
  explicit AppStart(CWinApp& app) : started_(app.InitInstance()) {}
  bool started() const { return started_; }

 private:
  bool started_;
};

}  // namespace kesto::standins
