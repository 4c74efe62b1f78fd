// Calls from another thread to a dialog's thread that no longer serves them: the
// caller goes on, and the call is never carried out.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>

#include <atomic>
#include <thread>

#include "kesto/dialog/wx/wx_gui_calls.h"
#include "kesto/dialog/wx/wx_session.h"
#include "tests/gui/xvfb_server.h"

namespace kesto::test {
namespace {

TEST(GuiCalls, AStoppedDialogThreadReleasesTheCallerThatWaitsOnIt) {
  XvfbServer xvfb;
  ASSERT_TRUE(xvfb.running());
  dialog::WxSession session("kesto", false);
  ASSERT_TRUE(session.running());
  auto* window = new wxDialog(nullptr, wxID_ANY, "window");
  {
    dialog::GuiCalls calls(window);
    std::atomic<bool> ran{false};
    int value = 0;
    // The caller may start waiting before or after the stop; either way it returns.
    std::thread caller([&] {
      calls.show([&] { ran = true; });
      value = calls.get<int>([] { return 7; }, -1);
    });
    calls.stop();
    caller.join();  // this thread serves no calls: a caller still waiting would hang here
    EXPECT_EQ(value, -1);
    wxTheApp->ProcessPendingEvents();
    EXPECT_FALSE(ran);
  }
  delete window;
}

}  // namespace
}  // namespace kesto::test
