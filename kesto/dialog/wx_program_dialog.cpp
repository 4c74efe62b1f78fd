// kestoProgramDialog: the programming dialog on wxWidgets, from a plain C caller.
#include <exception>

#include "kesto/dialog/dialog_template.h"
#include "kesto/dialog/gui.h"
#include "kesto/dialog/wx_dialog_view.h"
#include "kesto/dialog/wx_message_presenter.h"
#include "kesto/dialog/wx_session.h"
#include "kesto/kesto.h"
#include "standins/message_box.h"

namespace kesto::dialog {
namespace {

int runDialog(const StartParameters& start) {
  WxSession session;
  if (!session.running()) {
    standins::messageBox(kNoDisplayText, kDialogCaption, standins::kMbIconError);
    return 1;
  }
  WxDialogView view;
  WxMessagePresenter presenter(view.window(), view.calls());
  GUI gui(start, view);
  view.connect({[&gui] { gui.onInitDialog(); }, [&gui](int id) { gui.onCommand(id); },
                [&gui] { gui.onAppMessage(); }});
  view.runModal();
  gui.finish();
  return gui.failed() ? 1 : 0;
}

}  // namespace
}  // namespace kesto::dialog

extern "C" KESTO_API int kestoProgramDialog(int startAction, int lockFlags, const char* hexFile,
                                            int portNumber, float clockMHz, int unattended,
                                            int enableFile, int enableAction, int enableDeviceInfo,
                                            int enableLock, int enablePort, int enableClock) {
  kesto::dialog::StartParameters start;
  start.startAction = startAction;
  start.lockFlags = lockFlags;
  if (hexFile != nullptr) start.hexFile = hexFile;
  start.portNumber = portNumber;
  start.clockMHz = clockMHz;
  start.unattended = unattended;
  start.enableFile = enableFile;
  start.enableAction = enableAction;
  start.enableDeviceInfo = enableDeviceInfo;
  start.enableLock = enableLock;
  start.enablePort = enablePort;
  start.enableClock = enableClock;
  try {
    return kesto::dialog::runDialog(start);
  } catch (const std::exception&) {
    return 1;  // no exception crosses the C interface
  }
}
