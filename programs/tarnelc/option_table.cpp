#include "programs/tarnelc/option_table.h"

#include <algorithm>
#include <cstdio>

#include "kesto/kesto.h"
#include "programs/tarnelc/option_values.h"
#include "programs/tarnelc/station.h"

namespace tarnelc {
namespace {

std::string select(CommandLine& line, Action action) {
  line.options.action = action;
  return {};
}

std::string end(CommandLine& line, CommandLine::Kind kind) {
  line.kind = kind;
  return {};
}

std::string withValue(std::string_view name, std::string_view value, const std::string& why) {
  return std::string(name) + " " + std::string(value) + ": " + why;
}

std::string clockRange() {
  char range[40];
  std::snprintf(range, sizeof range, "%g to %g", static_cast<double>(KESTO_MIN_CLOCK_MHZ),
                static_cast<double>(KESTO_MAX_CLOCK_MHZ));
  return range;
}

std::string lastAddress() {
  char address[16];
  std::snprintf(address, sizeof address, "0x%X", KESTO_FLASH_SIZE - 1);
  return address;
}

std::vector<OptionRow> makeTable() {
  using C = CommandLine;
  using V = std::string_view;
  return {
      {"program",
       'p',
       {},
       [](C& l, V, V) { return select(l, Action::kProgram); },
       "Program hex-file into the device and verify it.",
       R"roff(Erase the device, program the HEX file and verify it.
)roff"},
      {"erase",
       'e',
       {},
       [](C& l, V, V) { return select(l, Action::kErase); },
       "Erase the whole device, then set the lock bits -R and -W give; no file.",
       R"roff(Erase the whole device (which clears its lock bits too), then set the lock
bits that
.B \-R
and
.B \-W
give.
It takes no file, asks nothing, even of a read-protected device, and verifies
nothing.
)roff"},
      {"verify",
       'v',
       {},
       [](C& l, V, V) { return select(l, Action::kVerify); },
       "Verify hex-file against the program memory in the device.",
       R"roff(Verify the HEX file against the device.
)roff"},
      {"read",
       'r',
       {},
       [](C& l, V, V) { return select(l, Action::kRead); },
       "Read the program memory in the device into hex-file, then show its size and CRC-32.",
       R"roff(Read the whole device into the file: Intel HEX, S-records or raw binary (see
.BR \-\-format ),
all 32768 bytes unless
.B \-\-trim
is given.
Then, as for program and verify, the size and CRC-32 of what the file holds
are printed
.RB (\(lq "Image: 141 bytes, CRC-32 0x6C72CDDA" \(rq).
)roff"},
      {"test",
       't',
       {},
       [](C& l, V, V) { return select(l, Action::kFlashTest); },
       "Flash memory test. It erases the device.",
       R"roff(Run the flash memory test: fixed patterns, then passes of random data.
It erases the device.
)roff"},
      {"passes",
       'n',
       {"passes"},
       [](C& l, V name, V value) {
         if (!readInteger(value, 0, kMaxRandomPasses, l.options.randomPasses)) {
           return withValue(name, value,
                            "the random passes are 0 to " + std::to_string(kMaxRandomPasses));
         }
         l.options.passesGiven = true;
         return std::string();
       },
       "Random passes of the flash test, 0 to " + std::to_string(kMaxRandomPasses) +
           " (default 16).",
       R"roff(The number of random passes of
.BR \-t ,
0 to 1000 (16 unless given).
)roff"},
      {"info",
       'i',
       {},
       [](C& l, V, V) { return select(l, Action::kDeviceInfo); },
       "Device information: signature, device name and lock state.",
       R"roff(Show the device's signature and name and its lock state.
)roff"},
      {"list-ports",
       'L',
       {},
       [](C& l, V, V) { return select(l, Action::kListPorts); },
       "List the parallel ports with their base addresses and device files, and the ports "
       "left out with who holds them.",
       R"roff(List the parallel ports with their base addresses and device files, then the
ports left out with who holds them and why.
)roff"},
      {"port",
       'l',
       {"port", ValueCompletion::kWords, portWords()},
       [](C& l, V name, V value) { return readPorts(l.options, name, value); },
       "Use parallel port LPT[port], 1 to " + std::to_string(KESTO_MAX_PAR_PORTS) +
           " (default 1). A list (-l 1,2,3, or -l all: every port found) runs on each port at "
           "once, one progress line and one result line per port and \"N of M boards "
           "passed\"; exit code 0 only when every port succeeded. Not with -r.",
       R"roff(Use the parallel port LPT\c
.IR port ,
1 to 3 (1 unless given): the library knows no fourth port.
A list such as
.B 1,2,3
(or
.BR all ,
every port found) runs the same job on each listed port at once, with one
progress line and one result line per port; the exit status is 0 only when
every port succeeded.
Not with
.BR \-r .
)roff"},
      {nullptr,
       'P',
       {"port", ValueCompletion::kPaths, "/dev/parport"},
       [](C& l, V, V value) {
         if (value.empty()) return std::string("-P needs a device file or a base address");
         l.options.portSpec = value;
         return std::string();
       },
       "Use the port with this device file (/dev/parport0) or base address (0x378) instead "
       "of -l.",
       R"roff(Use the port with this device file
.RB ( /dev/parport0 )
or base address
.RB ( 0x378 )
instead of an LPT number;
.B \-l
and
.B \-P
do not go together.
)roff"},
      {"cable",
       0,
       {"choice", ValueCompletion::kWords, "lpt lpt:1 lpt:2 lpt:3 gpio ftdi"},
       [](C& l, V name, V value) { return readCable(l.options, name, value); },
       "The cable the board hangs on: lpt[:N] (the parallel port LPTN, as -l N), "
       "gpio[:CHIP][:SCK=N,MOSI=N,MISO=N,RESET=N] (lines of a Linux gpiochip by offset or "
       "name; default gpiochip0 with a Raspberry Pi's SPI0 pins 11, 10, 9 and GPIO25), or "
       "ftdi[:VID:PID][:serial=S] (an FTDI MPSSE adapter, by default an FT232H, 0403:6014, "
       "with AD0, AD1, AD2 and AD4; also :interface=A to D and :SCK=N,... pins). "
       "Given more than once, each cable's board at once, as -l 1,2,3; two that reach one "
       "port, adapter interface or line are refused. Not with -l or -P.",
       R"roff(The cable the board hangs on:
.BR lpt [\fB:\fIN\fR]
is the parallel port LPT\fIN\fR (as
.BR "\-l \fIN" ),
.BR gpio [\fB:\fICHIP\fR][\fB:SCK=\fIN\fB,MOSI=\fIN\fB,MISO=\fIN\fB,RESET=\fIN\fR]
lines of a Linux gpiochip through libgpiod, each line by its offset or its name, the
chip by name, path, number or label; by default gpiochip0 with SCK 11, MOSI 10,
MISO 9 and RESET 25, a Raspberry Pi's SPI0 pins and GPIO25;
.BR ftdi [\fB:\fIVID\fB:\fIPID\fR][\fB:serial=\fIS\fR][\fB:interface=\fIA\fR|\fIB\fR|\fIC\fR|\fID\fR][\fB:SCK=\fIN\fB,MOSI=\fIN\fB,MISO=\fIN\fB,RESET=\fIN\fR]
an FTDI adapter whose MPSSE engine clocks the words itself, through libftdi1: by
default an FT232H (0403:6014; an FT2232H is 0403:6010, an FT4232H 0403:6011) with SCK
on AD0, MOSI on AD1, MISO on AD2 and RESET on AD4, each pin settable as 0 to 7;
.BI serial= S
picks one of several adapters by its USB serial number, and is needed when more than
one is plugged in.
Given more than once, the job runs on each cable's board at once, as with a list of
ports, and may mix the kinds; two cables that reach one port, one adapter's interface
or one line of a chip, however they are spelled, are refused before any board is
touched. Not with
.B \-l
or
.BR \-P .
)roff"},
      {"list-cables",
       0,
       {},
       [](C& l, V, V) { return select(l, Action::kListCables); },
       "List the cable kinds, what each needs, and which of them this machine has.",
       R"roff(List the cable kinds the library knows, the form of each one's
.B \-\-cable
text, what it needs, and what this machine has of it; exit status 0 when it has any.
)roff"},
      {"doctor",
       'D',
       {},
       [](C& l, V, V) { return select(l, Action::kDoctor); },
       "Check the machine (kernel modules, ports and their modes, device files and rights, "
       "holders, direct I/O) and the lines to the device on the port, each finding with the "
       "command that mends it; exit code 0 when a device answered. With --cable gpio: "
       "libgpiod, the gpiochips, this user's access, who holds the cable's lines, and the "
       "line check through the cable; with --cable ftdi: libftdi1, the adapters, this user's "
       "access to each, whether ftdi_sio holds it, and the line check through the adapter.",
       R"roff(Check the machine for a real bench, in order: the kernel modules parport,
parport_pc, ppdev and lp, the ports the kernel lists with their modes, the
device files and whether this user may open them, the printer driver or another
program holding a port, direct port I/O rights, real-time rights and the virtual
target's variables; then reset the device on the port and send programming enable,
and tell which picture the answer fits: the echo (ready), no answer with MISO
always 1 (no power, or the cable not on the target), always 0 (MISO shorted, or
no cable), or answers out of step (clock or reset wiring). Each finding comes with
the command that mends it. The exit status is 0 when a device answered.
With
.BR "\-\-cable gpio" ...
the checks are the gpio cable's: libgpiod, the gpiochips with their labels and
line counts, whether this user may open the cable's chip, who holds each of its
lines, then the same line check through the cable.
With
.BR "\-\-cable ftdi" ...
the checks are the FTDI cable's: libftdi1, the adapters there (VID:PID, serial
number, description), whether this user may open each one's USB device file and
whether the kernel's ftdi_sio driver holds it, then the same line check through
the cable's adapter.
)roff"},
      {"pinout",
       0,
       {},
       [](C& l, V, V) { return select(l, Action::kPinout); },
       "The cable from the parallel port to the programming header; with --cable gpio, from "
       "a Raspberry Pi's header.",
       R"roff(Print the cable from the 25-pin connector to the target's programming header as a
table (docs/wiring.md draws it); with
.BR "\-\-cable gpio" ,
the gpio cable from a Raspberry Pi's 40-pin header, with the warning that its GPIO
is 3.3 V only (docs/wiring-gpio.md).
)roff"},
      {"spi-hz",
       0,
       {"hz"},
       [](C& l, V name, V value) {
         int hz = 0;
         if (readInteger(value, 1, 30000000, hz)) {
           l.options.maxSpiHz = static_cast<uint32_t>(hz);
           return std::string();
         }
         return withValue(name, value, "the SPI clock is 1 to 30000000 Hz");
       },
       "The SPI clock's bound in Hz (default 300000); above it only on a cable that clocks "
       "words itself (ftdi, up to 30000000), and never above an eighth of the device clock.",
       R"roff(The bound of the SPI clock in Hz, 300000 unless given. A faster clock is taken
only on a cable that clocks the words itself (the ftdi cable, up to 30000000) and never
above an eighth of the device clock
.RB ( \-c );
otherwise the run is refused before the device is touched.
)roff"},
      {"clock",
       'c',
       {"freq"},
       [](C& l, V name, V value) {
         if (readClock(value, l.options.clockMHz)) return std::string();
         return withValue(name, value, "the device clock is " + clockRange() + " MHz");
       },
       "The target device clock frequency in MHz, " + clockRange() + " (default 14.7456).",
       R"roff(The device's clock frequency in MHz, 3 to 24.
)roff"},
      {"write-protect",
       'W',
       {"val", ValueCompletion::kWords, "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"},
       [](C& l, V name, V value) {
         int n = 0;
         if (!readInteger(value, 0, 15, n)) {
           return withValue(name, value,
                            "the value is 0 to 15 (size 1 to 7, plus 8 for the boot block)");
         }
         l.options.lockFlags |= n << KESTO_LOCK_WRITE_SIZE_SHIFT;
         l.options.lockGiven = true;
         return std::string();
       },
       "Write protect the upper part of the memory after -p or -e: val 1 to 7 protects the "
       "upper 512, 1024, 2048, 4096, 8192 or 16384 bytes or all of it; adding 8 protects the "
       "boot block (the first page) as well.",
       R"roff(Write-protect the upper part of the memory after programming or erasing: 1 for 512
bytes, 2 for 1024, 3 for 2048, 4 for 4096, 5 for 8192, 6 for 16384 and 7
for all of it; adding 8 also write-protects the boot block.
)roff"},
      {"read-protect",
       'R',
       {},
       [](C& l, V, V) {
         l.options.lockFlags |= KESTO_LOCK_READ;
         l.options.lockGiven = true;
         return std::string();
       },
       "Read protect the whole memory after -p or -e.",
       R"roff(Read-protect the whole memory after programming or erasing.
)roff"},
      {"format",
       0,
       {"fmt", ValueCompletion::kWords, formatWords()},
       [](C& l, V name, V value) {
         if (readFormat(value, l.options.format)) return std::string();
         return withValue(name, value, "the format is " + formatNames());
       },
       formatHelp(),
       R"roff(The format of the file that
.B \-p
or
.B \-v
reads, or that
.B \-r
writes:
.B hex
(Intel HEX),
.B srec
(Motorola S-record: S1, S2 or S3 data, an S9, S8 or S7 end, which may be left
out after the data) or
.B bin
(raw binary).
Without it the format comes from the file's name
(\&.hex, \&.ihx; \&.srec, \&.s19, \&.s28, \&.s37, \&.mot; \&.bin),
else from its first bytes after white space and a UTF-8 byte-order mark (a
colon: HEX; S and a digit: S-record).
A file is raw binary only when named .bin or given so; an ELF object, or a
file whose format cannot be told, is refused (exit status 2), and a .bin file
whose bytes read as HEX or S-record text is programmed with a warning, as is
a read whose format its file's name does not tell.
Every format goes through the same checks: data above the flash is refused.
A read without it writes the format the file's name tells, else Intel HEX;
its S-records are an S0 header, S1 records of 16 bytes, an S5 count and an S9
end.
)roff"},
      {"offset",
       0,
       {"addr"},
       [](C& l, V name, V value) {
         if (!readAddress(value, KESTO_FLASH_SIZE - 1, l.options.offset)) {
           return withValue(name, value, "the address is 0 to " + lastAddress());
         }
         l.options.offsetGiven = true;
         return std::string();
       },
       "Where a binary file's first byte goes, or for -r where a binary file starts (default "
       "0; 0x for hexadecimal). A file of another format, which names its addresses, is "
       "refused with an offset.",
       R"roff(Where the first byte of a binary file goes, 0 to 0x7FFF (0 unless given;
decimal, or hexadecimal after 0x); for
.BR \-r ,
where a binary file starts: it holds the bytes from
.I addr
to the end of the flash, so that the same
.B \-\-offset
programs it back to where it was read.
The other formats name each byte's address and take no offset: a file of
another format, named or found, is refused with one (exit status 2).
)roff"},
      {"trim",
       0,
       {},
       [](C& l, V, V) {
         l.options.trim = true;
         return std::string();
       },
       "With -r: leave out the erased (0xFF) bytes at the end; an erased device gives a file "
       "without data.",
       R"roff(With
.BR \-r :
leave out the erased (0xFF) bytes after the last byte that is not 0xFF, so
that a device holding 1 KiB of program gives a 1 KiB binary file and a HEX or
S-record file without the erased records; 0xFF bytes before that byte stay.
A device erased throughout gives a file without data: a HEX file of only the
end record, S-records of only the header, count and end, an empty binary
file.
)roff"},
      {"log",
       0,
       {"file", ValueCompletion::kFiles},
       [](C& l, V name, V value) {
         if (value.empty()) return std::string(name) + " needs a file name";
         l.options.logFile = value;
         return std::string();
       },
       "Append one JSON object a line per board and run to file: time (UTC), program, "
       "version, station, host, port, base, signature, device, action, file, format, "
       "bytes, crc32, serial, lock_flags, spi_hz, seconds, result (ok, refused, no_device, "
       "verify_failed, stopped, ...), code, message, exit. A log that cannot be opened for "
       "appending ends the run before the device is touched (exit 2).",
       R"roff(Append one JSON object a line to
.I file
for every board and run:
.B time
(UTC, ISO 8601),
.B program
and
.B version
("tarnelc", "1.0.0"),
.B station
(the host's name),
.BR host ,
.BR port ,
.B base
(the port's address),
.BR signature ,
.BR device ,
.BR action ,
.BR file ,
.BR format ,
.B bytes
and
.B crc32
(of the image's bytes in address order; for a read, of the bytes its file
holds, null when it wrote none),
.B serial
(null without one),
.BR lock_flags ,
.B spi_hz
(the SPI clock the board's link gave its device run, in Hz, as
.B \-V
prints it; null when no device run took place),
.BR seconds ,
.B result
(how the run ended, by a name that stays: see below),
.B code
(the result code it ended with, "0x80000004"; null when no transaction ran),
.B message
(the result line; for a refused run, the problem) and
.B exit
(the board's exit status).
The names of
.BR result :
.B ok
(done as asked),
.B refused
(an input, an answer or the device's kind refused it; the device was not
changed),
.B no_port
(no such parallel port),
.B no_device
(no device answered, or it stopped answering),
.B verify_failed
(a byte differs from the image),
.B stopped
(a stop signal stopped it),
.B port_busy
(another run of the process held the port),
.B no_memory
(memory could not be had),
.B not_written
(the device run succeeded but what it read was not kept: the file was not
written, or a read-locked device read as zeros) and
.B failed
(otherwise, as the message says).
Each line is one write on the file opened for appending, so that programs
sharing a log never mix their lines.
A log that cannot be opened for appending ends the run before the device is
touched (exit status 2).
)roff"},
      {"trace",
       0,
       {"file", ValueCompletion::kFiles},
       [](C& l, V name, V value) {
         if (value.empty()) return std::string(name) + " needs a file name";
         l.options.traceFile = value;
         return std::string();
       },
       "Append every access of the board's lines to file, one a line as the virtual "
       "target's trace (KESTO_VIRTUAL_TRACE) writes them: \"123456 W0 C9\" (nanoseconds, "
       "register written or read, value), so that a real cable's run can be read and "
       "replayed (vtarget replay). One board at a time. A file that cannot be opened for "
       "appending ends the run before the device is touched (exit 2).",
       R"roff(Append every access of the board's lines to
.IR file ,
one a line in the format of the virtual target's trace
.RB ( KESTO_VIRTUAL_TRACE ):
the nanoseconds since the run began,
.B W
(written) or
.B R
(read) with the register's offset (0 data, 1 status, 2 control), and the value
in two hexadecimal digits, as in
.RB \(lq "123456 W0 C9" \(rq.
On the parallel port these are its register accesses themselves; on the gpio
cable the values the parallel port would take for the same lines; on the ftdi
cable, whose adapter clocks the bits itself, each word, reset and extra pulse as
the parallel port's lines would carry it, timed at the cable's SPI clock from
when it was handed to the adapter, with status reads only for the bits the
adapter read (a data word's last eight).
A station loop appends board after board, timed from its start; boards at once
would mix their lines, so a list of ports or several cables is refused with it.
.B "vtarget replay"
plays a trace into a virtual device.
A file that cannot be opened for appending ends the run before the device is
touched (exit status 2).
)roff"},
      {"serial",
       0,
       {"addr:len:fmt"},
       [](C& l, V name, V value) { return readSerial(l.options, name, value); },
       "Write each board's serial number into len bytes at addr before -p programs it. fmt: "
       "le or be (binary, 1 to 8 bytes), ascii (decimal digits, zero-padded, 1 to 20) or hex "
       "(hex digits, zero-padded, 1 to 16). Where the file holds data there, only with -F.",
       R"roff(Write each board's own serial number into its
.I len
bytes at
.I addr
(decimal, or hexadecimal after 0x) before
.B \-p
programs it, and verify it with the rest.
.I fmt
is
.B le
or
.B be
(binary, least or most significant byte first, 1 to 8 bytes),
.B ascii
(decimal digits, zero-padded to
.IR len ,
1 to 20 bytes) or
.B hex
(hexadecimal digits 0\-9 A\-F, zero-padded, 1 to 16 bytes).
The bytes must lie in the flash; where the file holds data there, only with
.BR \-F .
A number that does not fit in its bytes is refused before the device is touched.
The number is shown (even with
.BR \-q )
and logged for every board.
Needs
.BR \-\-serial\-file .
)roff"},
      {"serial-file",
       0,
       {"file", ValueCompletion::kFiles},
       [](C& l, V name, V value) {
         if (value.empty()) return std::string(name) + " needs a file name";
         l.options.serialFile = value;
         return std::string();
       },
       "The text file that hands out the serial numbers: the next one on its first line. A "
       "board that fails gives its number back for the next one.",
       R"roff(The text file that hands out the serial numbers: the next number on its
first line (make it with
.BR "echo 1000 > serial.txt" ).
A board takes its number once its device has answered, under an exclusive
lock of the file, which is then replaced whole; so several tarnelc processes,
and the ports of a gang, never get the same number.
A board whose run fails gives its number back: it is written on a line of
its own below the next number and handed out first, lowest first, so that a
number is used up only by a board that passed.
A program that dies between the two loses its number, never shares it.
A file with a number given back at or above the next one is refused, since
that number would be handed out twice.
The file must exist and be a regular file this user may write, in a folder
this user may write.
)roff"},
      {"store",
       0,
       {"url"},
       [](C& l, V name, V value) {
         if (value.empty()) return std::string(name) + " needs sqlite:PATH or a PostgreSQL URI";
         l.options.store = value;
         return std::string();
       },
       "The production store: sqlite:PATH (one PC; refused on a network file system) or a "
       "PostgreSQL URI or conninfo (postgresql://user@host:port/db) for the stations of a "
       "line. Every board run is one record there; a record the store cannot take waits in "
       "FILE.spool beside --log (else ~/.local/state/kesto/spool) and is written later. A "
       "password is shown masked.",
       R"roff(The production store: every board run becomes one record there (time,
station, cable and port, action, outcome, exit status and result text, series
and serial number, file and its CRC-32, the board's bytes and their CRC-32,
signature, seconds, a failed verify's first difference).
.BI sqlite: path
is a file on this PC, refused on a network file system (NFS, SMB/CIFS, FUSE
network mounts); a PostgreSQL URI
.RB ( postgresql://user@host:port/db )
or conninfo serves the stations of a line on several PCs.
A password in it is always shown masked.
A record the store cannot take waits in
.IB file .spool
beside the
.B \-\-log
file (else in ~/.local/state/kesto/spool) and is written before the next one;
a record that can be kept nowhere fails the board.
)roff"},
      {"series",
       0,
       {"name"},
       [](C& l, V name, V value) {
         if (value.empty()) return std::string(name) + " needs the series' name";
         l.options.series = value;
         return std::string();
       },
       "With --serial and --store: the store's series hands out the numbers, under the "
       "serial file's rules; a run that cannot reach the store is refused (exit 2). At its "
       "start a station decides the numbers it left taken.",
       R"roff(With
.B \-\-serial
and
.BR \-\-store :
the store's series hands out the numbers, under the rules of the serial file:
the lowest number given back first, else the next; used with the record of the
board that passed, given back with the record of one that did not.
A run that cannot reach the store is refused before the device (exit status 2).
A station that died holding a number leaves it taken with its station, host
and process; its next start decides it from the records.
)roff"},
      {"series-start",
       0,
       {"n"},
       [](C& l, V name, V value) {
         uint64_t start = 0;
         if (!readDecimal(value, kLastSerial, start)) {
           return withValue(name, value, "the first number is 0 to " + std::to_string(kLastSerial));
         }
         l.options.seriesStart = start;
         return std::string();
       },
       "Make the series with first number n when it is missing; refused when it exists with "
       "another start.",
       R"roff(Make the series with first number
.I n
when it is missing; refused when it exists with another start.
)roff"},
      {"series-reclaim",
       0,
       {},
       [](C& l, V, V) { return select(l, Action::kReclaim); },
       "Decide the numbers of --series that --station left taken, from the records: used "
       "where the board passed, else given back.",
       R"roff(Decide the numbers of
.B \-\-series
that
.B \-\-station
(default: this host's name) left taken, from the records: used where the
board passed, else given back with a record of the interrupted board.
)roff"},
      {"station",
       0,
       {"name"},
       [](C& l, V name, V value) {
         if (value.empty()) return std::string(name) + " needs the station's name";
         l.options.station = value;
         return std::string();
       },
       "The station's name in the store's records and the log (default: the host's).",
       R"roff(The station's name in the store's records and in the log (default: the
host's name).
)roff"},
      {"report",
       0,
       {},
       [](C& l, V, V) { return select(l, Action::kReport); },
       "With --store: boards, passed, failed by kind, first-pass yield, mean and "
       "95th-percentile cycle time per station and in total; --since and --station take part "
       "of the records, --json prints JSON.",
       R"roff(With
.BR \-\-store :
boards, passed, failed by kind, first-pass yield, mean and 95th-percentile
cycle time, per station and in total;
.B \-\-since
and
.B \-\-station
take part of the records,
.B \-\-json
prints JSON.
)roff"},
      {"since",
       0,
       {"time"},
       [](C& l, V name, V value) {
         if (value.empty()) return std::string(name) + " needs a UTC time (2026-12-31T08:00)";
         l.options.since = value;
         return std::string();
       },
       "With --report and --export: the records from this UTC time on (2026-12-31, "
       "2026-12-31T08:00, ...).",
       R"roff(With
.B \-\-report
and
.BR \-\-export :
the records from this UTC time on (2026\-12\-31, 2026\-12\-31T08:00, up to
2026\-12\-31T08:00:00.000Z).
)roff"},
      {"json",
       0,
       {},
       [](C& l, V, V) {
         l.options.json = true;
         return std::string();
       },
       "With --report: the figures as JSON.",
       R"roff(With
.BR \-\-report :
the figures as JSON.
)roff"},
      {"history",
       0,
       {"serial"},
       [](C& l, V name, V value) {
         if (!readDecimal(value, UINT64_MAX, l.options.historySerial)) {
           return withValue(name, value, "the serial number is decimal");
         }
         return select(l, Action::kHistory);
       },
       "With --store: every run that touched the serial number, in order.",
       R"roff(With
.BR \-\-store :
every run that touched the serial number, in order.
)roff"},
      {"export",
       0,
       {"format", ValueCompletion::kWords, "csv"},
       [](C& l, V name, V value) {
         if (value != "csv") return withValue(name, value, "the export is csv");
         return select(l, Action::kExport);
       },
       "With --store: every board record as CSV on standard output.",
       R"roff(With
.BR \-\-store :
every board record as CSV (RFC 4180) on standard output.
)roff"},
      {"import-log",
       0,
       {"file", ValueCompletion::kFiles},
       [](C& l, V name, V value) {
         if (value.empty()) return std::string(name) + " needs the log's file name";
         l.options.importLog = value;
         return select(l, Action::kImportLog);
       },
       "With --store: load a --log file's records into the store, each line once.",
       R"roff(With
.BR \-\-store :
load a
.B \-\-log
file's records into the store, each line once however often it is imported.
)roff"},
      {"loop",
       0,
       {},
       [](C& l, V, V) {
         l.options.loop = true;
         return std::string();
       },
       "Station mode: the job board after board. Waits, saying nothing, until a device "
       "answers (a query every " +
           std::to_string(kProbePeriodMs) +
           " ms), runs the board "
           "and shows one line for it (\"Board 3: Verify failed!\"), rings the bell on a "
           "terminal when it failed, waits until the board is taken off and starts again; with "
           "a list of ports, a station on each. Ctrl-C ends it after the board in progress (a "
           "second one stops that board) and shows the totals (\"Boards: 5 passed, 1 "
           "failed\"). Exit code 0 only when every board passed. Questions are answered no "
           "unless -y. Not with -r.",
       R"roff(Station mode, for a production line: the job board after board.
A station waits, printing nothing, until a device answers on its port (it
asks every 300 ms), runs the board as a run without
.B \-\-loop
would (with its record in the
.B \-\-log
file) and prints one line for it,
.RB \(lq "Board 3: Verify failed!" \(rq:
its number on the station (and with
.B \-\-serial
the serial number it took:
.RB \(lq "Board 3, serial number 1042: ..." \(rq)
and the run's result, or for a board the run refused, the problem it told.
After a board that failed it rings the terminal's bell (a BEL on standard
error when that is a terminal).
Then it waits until the device no longer answers (the board was taken off)
and starts again.
With a list of ports
.RB ( "\-l 1,2,3" " or " "\-l all" )
a station runs on each port on its own, its lines prefixed with the port
.RB (\(lq "LPT2: Board 3: ..." \(rq).
The first Ctrl-C (or hang-up, or termination request) ends every station
after the board in progress and ends a wait at once; a second one stops the
board in progress as Ctrl-C does without a loop.
Then the totals:
.RB \(lq "Boards: 5 passed, 1 failed" \(rq,
with several ports one such line per port first.
The exit status is 0 when every board passed, 1 when a board failed or a
port listed is missing.
No question is asked:
.B \-y
answers yes, else the answer is no.
On a terminal a single station shows each board's progress bar; otherwise
nothing beyond the lines.
With
.B \-q
standard output holds only the boards' lines and the totals.
.B \-r
does not loop.
)roff"},
      {"job",
       0,
       {"file", ValueCompletion::kFiles},
       [](C& l, V name, V value) {
         if (value.empty()) return std::string(name) + " needs a file name";
         l.options.jobFile = value;
         return std::string();
       },
       "The station's settings from a TOML file: each key an option's long name without its "
       "dashes (port = \"1,2,3\", clock = 24, serial-file = \"serial.txt\", read-protect = "
       "true) or file for the image file, files beside the job file unless absolute; options "
       "on the command line override it. An unknown key is refused (exit 2).",
       R"roff(Read a station's settings from a TOML file: each key is the long name of an
option without its dashes, its value what the option takes (a string, a number, a
list of port numbers, or
.B true
for an option that takes no value), and the key
.B file
names the image file.
For example:
.PP
.EX
port = [1, 2, 3]
clock = 24
file = "board.hex"
serial = "0x7FF0:4:le"
serial\-file = "serial.txt"
log = "line.log"
write\-protect = 3
.EE
.IP
A file's name that is not absolute (the image, the log, the serial number file) is
taken from the job file's folder, so that a station's folder can move whole.
The job's settings come first and the command line's options override them, so that
.B "tarnelc \-\-job station.toml \-p \-l 2"
runs the station's job on LPT2 only.
The action is the command line's.
A key that is no such option, a value of the wrong kind or out of its range, and a
file that is not TOML are refused with the file, its line and the reason
(exit status 2).
)roff"},
      {"check",
       0,
       {},
       [](C& l, V, V) {
         l.options.check = true;
         return std::string();
       },
       "Check everything the run would refuse (the file and its format, the serial number "
       "and its file, the log, the ports) and stop there, the device untouched: exit code 0 "
       "when nothing is refused, else 2.",
       R"roff(Check, before a shift or in a script, everything the run would refuse, and
stop there: the file and its format (read, or for
.B \-r
whether its output can be written), the serial number's place and its file, the
.B \-\-log
file (opened for appending when it exists, else its folder), and that each
port named is there.
No device is touched and no file is changed.
The exit status is 0 when nothing is refused
.RB (\(lq "Check passed: nothing refused, the device was not touched" \(rq),
else 2 with the problem on standard error.
)roff"},
      {"serve",
       0,
       {"addr:port"},
       [](C& l, V name, V value) { return readServe(l.options, name, value); },
       "With --loop: serve the station's live page at http://ADDR:PORT/ (default address "
       "127.0.0.1, this machine only; PORT 0 takes a free one), a tile per port, the totals "
       "and the last 20 boards. A port that cannot be had ends the run before any board "
       "(exit 2).",
       R"roff(With
.BR \-\-loop :
serve the station's live page at
.BI http:// addr : port /
while the stations run: a tile per port with its state (waiting, programming
with its step and a progress bar, verifying, passed, failed with the reason
and the first difference, stopped), the board's number, serial number and
time; the totals (boards, passed, failed, yield, with
.B \-\-store
the first-pass yield, mean cycle time) and the last 20 boards.
Each state has a word and a symbol beside its colour.
The page follows the station through server-sent events
.RB ( /events ),
reconnects by itself and says when it has lost the station; it is read-only
and loads nothing from elsewhere.
The address is 127.0.0.1 (this machine only) unless given; another is told
on standard error as open to its network.
An IPv6 address goes in brackets
.RB ( "[::1]:8080" ).
Port 0 takes a free one; the page's address is told on standard error.
A port that cannot be had ends the run before any board is touched (exit
status 2).
A browser that does not keep up loses its stream (and reconnects); it never
slows a station.
The terminal's lines and the exit status are those without
.BR \-\-serve .
)roff"},
      {"yes",
       'y',
       {},
       [](C& l, V, V) {
         l.options.yes = true;
         return std::string();
       },
       "Answer yes to every question: overwrite the HEX file, read or verify a read-locked "
       "device, program or verify a HEX file with no data.",
       R"roff(Answer yes to the questions: overwrite an existing output file, read or
verify a read-protected device; and program or verify a HEX file that holds
no data.
Without
.BR \-y ,
a question is asked on the terminal, and is answered no when standard
input is not one, when several ports run at once, or in a loop.
)roff"},
      {"quiet",
       'q',
       {},
       [](C& l, V, V) {
         l.options.quiet = true;
         return std::string();
       },
       "Quiet: no progress and no status lines, only the result.",
       R"roff(Quiet: no progress and no status lines, only the result.
)roff"},
      {"verbose",
       'V',
       {},
       [](C& l, V, V) {
         l.options.verbose = std::min(l.options.verbose + 1, kMostVerbose);
         return std::string();
       },
       "More lines, given once or twice (-VV): once, the SPI clock the board's link gave "
       "its run (\"SPI clock: 296812 Hz, bound 300000 Hz\"); twice, each step of the run "
       "on its own line in place of the progress bar as well. -q leaves them out.",
       R"roff(More lines about the run; given twice
.RB ( \-VV ),
more still.
Once: after the device run, the SPI clock the board's link gave it
.RB (\(lq "SPI clock: 296812 Hz, bound 300000 Hz" \(rq):
on the parallel port and the gpio cable what the SCK periods of its words
took, on the ftdi cable the clock its divisor sets.
Twice: as well, each step of the run (each page programmed, verified or read)
on a line of its own in place of the progress bar.
.B \-q
leaves these lines out.
)roff"},
      {"force",
       'F',
       {},
       [](C& l, V, V) {
         l.options.force = true;
         return std::string();
       },
       "Run on a device whose signature names no known device kind; without it such a "
       "device is left as it is (exit 2). Also lets --serial replace data of the file.",
       R"roff(Run on a device whose signature names no known device kind (the device ID then
reads
.RB \(lq "Unknown device" \(rq);
without it such a device is left as it is and the exit status is 2.
It also lets
.B \-\-serial
write over data of the file.
)roff"},
      // tarnel's -s, which only a dialog has a use for: refused, and shown nowhere.
      {nullptr,
       's',
       {},
       [](C&, V, V) {
         return std::string(
             "-s has no meaning here: it leaves only port and clock to the dialog's user");
       },
       "",
       ""},
      {"help",
       'h',
       {},
       [](C& l, V, V) { return end(l, CommandLine::Kind::kHelp); },
       "This text.",
       R"roff(Show the options and exit codes.
)roff"},
      {"version",
       0,
       {},
       [](C& l, V, V) { return end(l, CommandLine::Kind::kVersion); },
       "The program's version.",
       R"roff(Show the version.
)roff"},
  };
}

}  // namespace

const std::vector<OptionRow>& optionTable() {
  static const std::vector<OptionRow> table = makeTable();
  return table;
}

}  // namespace tarnelc
