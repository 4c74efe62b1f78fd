#include "programs/tarnelc/help.h"

#include "kesto/kesto.h"
#include "programs/tarnelc/option_documents.h"

namespace tarnelc {

// The text describes the options that kOptionEffects in options.cpp takes, so an option added
// there needs its paragraph here. The parser checks -n against kMaxRandomPasses and -l against
// KESTO_MAX_PAR_PORTS, the same constants as used here, so those two ranges follow by themselves.
// The clock range, the defaults, the -W sizes and the serial widths are typed out and do not
// follow. The exit codes at the end must match main: it returns kBadInput for a bad command line
// and also hands kBadInput to checkOutput for this text, which is why one entry covers both.
std::string helpText() {
  // Raw strings keep line breaks and columns as typed, so indenting these lines with the code
  // would shift the output. Such a string ends at the first closing parenthesis directly followed
  // by a double quote; the wording must not contain that pair, while the reverse order, as after
  // "Verify failed!", does no harm. Each number is put in by closing the string, adding
  // std::to_string and opening the next string in mid line, so the space that opens that next
  // piece has to stay. The first piece is a bare literal, and adding works because its right-hand
  // side is already a std::string.
  return R"(tarnelc - Vantrel QM4870 flash programmer for scripts and consoles

Usage: tarnelc -p|-v [-R] [-W val] [-l port] [-c freq] [-y] [-q] [-F] hex-file
       tarnelc -p --serial addr:len:fmt --serial-file file [options] hex-file
       tarnelc -r [--format fmt] [--offset addr] [--trim] [-l port] [-c freq]
                  [-y] [-q] [-F] hex-file
       tarnelc -e [-R] [-W val] [-l port] [-c freq] [-q] [-F]
       tarnelc -t [-n passes] [-l port] [-c freq] [-q]
       tarnelc -i [-l port] [-c freq] [-q]
       tarnelc --loop -p|-e|-v|-t|-i [-l port | -l 1,2,3] [options] [hex-file]
       tarnelc --store URL [--series NAME [--series-start N]] [--station NAME]
                  -p|-e|-v|-r|-t|-i [--loop] [options] [hex-file]
       tarnelc --store URL --report [--since TIME] [--station NAME] [--json]
       tarnelc --store URL --history SERIAL | --export csv [--since TIME]
       tarnelc --store URL --import-log FILE | --series NAME --series-reclaim
       tarnelc --check -p|-e|-v|-r|-t|-i [options] [hex-file]
       tarnelc -L
       tarnelc --doctor [-l port | -P port]    tarnelc --pinout

)" + optionHelp() + R"(
Status lines and the result go to standard output, progress to standard error.
The file - is standard input for -p and -v, and standard output for -r, which
then gets only the image: every other line goes to standard error (./- names a
file called -).
Without -y a question is asked on a terminal; with no terminal, with several
ports at once, or in a loop, the answer is no.
Options may come before or after the file, be grouped (-pR), take their values
joined or apart (-l2, -l 2, --port=2, --port 2); a long name may be shortened
while it stays unique; -- ends the options.
Port and clock are the defaults above unless given; nothing is remembered.
Ctrl-C stops a run at its next step and leaves the device in an unknown state
(in a loop, the second Ctrl-C does).

Exit codes:
  0  success
  1  the device run failed (verify, no device, stopped, unknown error, port
     held), or its output could not be written
  2  bad command line or input file, a device of unknown kind without -F, or
     this text could not be written; the device was not changed
)";
}

// Ends in a newline of its own, as the usage does, because main hands either text to writeOutput
// as it is.
std::string versionText() {
  // TARNELC_VERSION has to be a macro that expands to a string literal: the three pieces stand
  // side by side and are joined at compile time, so a number or a std::string in its place would
  // not compile.
  return "tarnelc " TARNELC_VERSION "\n";
}

}  // namespace tarnelc
