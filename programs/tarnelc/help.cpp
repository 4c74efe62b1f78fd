/*
 * Builds the two texts that tarnelc prints without going to a device: the usage with its exit
 * codes, and one line with the version. main writes either one out as soon as parseCommandLine
 * reports kHelp or kVersion, before it catches stop signals or opens a port, so nothing here
 * depends on the machine. Both texts are put together anew on each call and share no state. Three
 * numbers in the usage are taken from constants shared with the rest of the program; the rest is
 * plain text that has to be kept in step by hand.
 */
#include "programs/tarnelc/help.h"

#include "kesto/kesto.h"
#include "programs/tarnelc/options.h"
#include "programs/tarnelc/station.h"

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
       tarnelc -p --serial ADDR:LEN:FMT --serial-file FILE [options] hex-file
       tarnelc -r [--format FMT] [--offset ADDR] [--trim] [-l port] [-c freq]
                  [-y] [-q] [-F] hex-file
       tarnelc -e [-R] [-W val] [-l port] [-c freq] [-q] [-F]
       tarnelc -t [-n passes] [-l port] [-c freq] [-q]
       tarnelc -i [-l port] [-c freq] [-q]
       tarnelc --loop -p|-e|-v|-t|-i [-l port | -l 1,2,3] [options] [hex-file]
       tarnelc -L
       tarnelc --doctor [-l port | -P port]    tarnelc --pinout

  -p, --program         Program hex-file into the device and verify it.
  -e, --erase           Erase the whole device, then set the lock bits -R and -W
                        give; no file.
  -v, --verify          Verify hex-file against the program memory in the device.
  -r, --read            Read the program memory in the device into hex-file,
                        then show its size and CRC-32.
  -t, --test            Flash memory test. It erases the device.
  -n, --passes passes   Random passes of the flash test, 0 to )" +
         std::to_string(kMaxRandomPasses) + R"( (default 16).
  -i, --info            Device information: signature, device name and lock state.
  -L, --list-ports      List the parallel ports with their base addresses and
                        device files, and the ports left out with who holds them.
  -P port               Use the port with this device file (/dev/parport0) or
                        base address (0x378) instead of -l.
  -D, --doctor          Check the machine (kernel modules, ports and their
                        modes, device files and rights, holders, direct I/O) and
                        the lines to the device on the port, each finding with
                        the command that mends it; exit code 0 when a device
                        answered.
      --pinout          The cable from the parallel port to the programming
                        header.
  -l, --port port       Use parallel port LPT[port], 1 to )" +
         std::to_string(KESTO_MAX_PAR_PORTS) + R"( (default 1).
  -l 1,2,3              Run on each listed port at once (-l all: every port found),
                        one progress line per port, one result line per port at
                        the end and "N of M boards passed". Exit code 0 only when
                        every port succeeded. Not with -r.
  -c, --clock freq      The target device clock frequency in MHz, 3 to 24
                        (default 14.7456).
  -W, --write-protect val  Write protect the upper part of the memory after -p
                        or -e: val 1 to 7 protects the upper 512, 1024, 2048,
                        4096, 8192 or 16384 bytes or all of it; adding 8 protects
                        the boot block (the first page) as well.
  -R, --read-protect    Read protect the whole memory after -p or -e.
  --format FMT          The file's format: hex (Intel HEX), bin (raw binary) or
                        srec (Motorola S-record); else found from its name
                        (.hex/.ihx, .bin, .srec/.s19/.s28/.s37/.mot) or, for -p
                        and -v, its first bytes; a read writes Intel HEX when
                        the name tells nothing.
  --offset ADDR         Where a binary file's first byte goes, or for -r where a
                        binary file starts (default 0; 0x for hexadecimal). A
                        file of another format, which names its addresses, is
                        refused with an offset.
  --trim                With -r: leave out the erased (0xFF) bytes at the end;
                        an erased device gives a file without data.
  --log FILE            Append one JSON object a line per board and run to FILE:
                        time (UTC), host, port, base, signature, device, action,
                        file, format, bytes, crc32, serial, lock_flags, seconds,
                        result (the result code), message, exit. A log that
                        cannot be opened for appending ends the run before the
                        device is touched (exit 2).
  --serial ADDR:LEN:FMT
                        Write each board's serial number into LEN bytes at
                        ADDR before -p programs it. FMT: le or be (binary, 1 to
                        8 bytes), ascii (decimal digits, zero-padded, 1 to 20)
                        or hex (hex digits, zero-padded, 1 to 16). Where the
                        file holds data there, only with -F.
  --serial-file FILE    The text file that hands out the serial numbers: the
                        next one on its first line. A board that fails gives
                        its number back for the next one.
      --loop            Station mode: the job board after board. Waits, saying
                        nothing, until a device answers (a query every )" +
         std::to_string(kProbePeriodMs) + R"( ms),
                        runs the board and shows one line for it ("Board 3:
                        Verify failed!"), rings the bell on a terminal when it
                        failed, waits until the board is taken off and starts
                        again; with a list of ports, a station on each. Ctrl-C
                        ends it after the board in progress (a second one stops
                        that board) and shows the totals ("Boards: 5 passed, 1
                        failed"). Exit code 0 only when every board passed.
                        Questions are answered no unless -y. Not with -r.
  -y, --yes             Answer yes to every question: overwrite the HEX file, read
                        or verify a read-locked device, program or verify a HEX
                        file with no data.
  -q, --quiet           Quiet: no progress and no status lines, only the result.
  -F, --force           Run on a device whose signature names no known device
                        kind; without it such a device is left as it is (exit 2).
                        Also lets --serial replace data of the file.
  -h, --help            This text.
  --version             The program's version.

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
  1  the device run failed (verify, no device, stopped, unknown error, port held),
     or its output could not be written
  2  bad command line or input file, a device of unknown kind without -F, or this
     text could not be written; the device was not changed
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
