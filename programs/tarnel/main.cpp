// tarnel: the platform's GUI entry hands the command line to the launcher, which runs
// the library's dialog. Its boxes are the library's: on the display when there is one.
#include "kesto/kesto.h"
#include "programs/tarnel/gui_entry.h"
#include "programs/tarnel/library_entries.h"
#include "programs/tarnel/usage_message.h"
#include "programs/tarnel/win_main.h"

int main(int argc, char* argv[]) {
  tarnel::useLibrary(
      {kestoInit, kestoProgramDialog, kestoRelease, kestoMessageBox, kestoMessageBeep});
  if (tarnel::refusedQuotedArgument(argc, argv)) return 1;
  return tarnel::runGuiEntry(argc, argv, tarnel::winMain);
}
