// tarnel: the platform's GUI entry hands the command line to the launcher, which runs
// the library's dialog.
#include "kesto/kesto.h"
#include "launcher/tarnel/display_presenter.h"
#include "launcher/tarnel/library_entries.h"
#include "launcher/tarnel/usage_message.h"
#include "launcher/tarnel/win_main.h"
#include "platform/gui_entry.h"

int main(int argc, char* argv[]) {
  tarnel::useLibrary({kestoInit, kestoProgramDialog, kestoRelease});
  const tarnel::DisplayPresenter usageBox;
  if (tarnel::refusedQuotedArgument(argc, argv)) return 1;
  return kesto::platform::runGuiEntry(argc, argv, tarnel::winMain);
}
