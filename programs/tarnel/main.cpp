// tarnel: the platform's GUI entry hands the command line to the launcher, which runs
// the library's dialog.
#include "kesto/kesto.h"
#include "programs/tarnel/display_presenter.h"
#include "programs/tarnel/library_entries.h"
#include "programs/tarnel/usage_message.h"
#include "programs/tarnel/win_main.h"
#include "standins/gui_entry.h"

int main(int argc, char* argv[]) {
  tarnel::useLibrary({kestoInit, kestoProgramDialog, kestoRelease});
  const tarnel::DisplayPresenter usageBox;
  if (tarnel::refusedQuotedArgument(argc, argv)) return 1;
  return kesto::standins::runGuiEntry(argc, argv, tarnel::winMain);
}
