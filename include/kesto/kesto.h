/*
 * kesto: in-circuit flash programmer for the Vantrel QM4870 on a PC parallel port.
 *
 * The library's whole public interface: plain C functions and records. Memory
 * handed to the caller (images from kestoReadHexFile, device names) comes from
 * malloc and is released with free (an image after Mem8051Destroy).
 */
#ifndef KESTO_KESTO_H
#define KESTO_KESTO_H

#include <stddef.h>
#include <stdint.h>

#if defined(KESTO_BUILDING_LIBRARY)
#define KESTO_API __attribute__((visibility("default")))
#else
#define KESTO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes of a transaction or flash test ------------------------------ */

#define KESTO_RESULT_SUCCESS 0x80000000u       /* success */
#define KESTO_RESULT_STOPPED 0x80000001u       /* the progress callback answered 0 */
#define KESTO_RESULT_NO_MEMORY 0x80000002u     /* memory for the image could not be had */
#define KESTO_RESULT_PORT_BUSY 0x80000003u     /* another call of this process uses the port */
#define KESTO_RESULT_VERIFY_FAILED 0x80000004u /* a device byte differs from the image */
/* No answer to programming enable, or the device stopped answering during the run: its
 * reads did not agree, or it no longer answered programming enable at the end. */
#define KESTO_RESULT_NO_DEVICE 0x80000005u
/* Values below 256 are data: the signature byte (action 16) or the lock flags (action 8). */

/* ---- The device, and the bounds the programs drive it within --------------------- */

#define KESTO_PAGE_SHIFT 7       /* log2 of the QM4870's flash page, 128 bytes */
#define KESTO_FLASH_SIZE 0x8000u /* bytes of program memory */
#define KESTO_MIN_CLOCK_MHZ 3.0f /* the device clocks that are accepted, in MHz */
#define KESTO_MAX_CLOCK_MHZ 24.0f
#define KESTO_MAX_SPI_HZ 300000u /* the SPI clock bound the dialog and tarnelc run at */
#define KESTO_MAX_FLASH_TEST_PASSES 1000 /* the random passes a flash test run may ask for */

/* ---- Action codes -------------------------------------------------------------- */

#define KESTO_ACTION_PROGRAM 1     /* set write cycle time, erase, program the used pages */
#define KESTO_ACTION_VERIFY 2      /* verify the image's spans against the device */
#define KESTO_ACTION_READ 4        /* only as the whole code: read all 32768 bytes */
#define KESTO_ACTION_READ_LOCK 8   /* only as the whole code: read the lock bits */
#define KESTO_ACTION_SIGNATURE 16  /* read the signature byte; nothing else is done */
#define KESTO_ACTION_FLASH_TEST 32 /* the dialog's flash test; never a transaction's */

/* ---- Lock flags ---------------------------------------------------------------- */

#define KESTO_LOCK_READ 0x01            /* read protection of the whole memory */
#define KESTO_LOCK_WRITE_SIZE_MASK 0x0E /* write-protect size index k in bits 1..3 */
#define KESTO_LOCK_WRITE_SIZE_SHIFT 1   /* k = 1..6: upper 256 << k bytes; 7: all */
#define KESTO_LOCK_BOOT_BLOCK 0x10      /* write protection of the first page */

/* ---- Progress callback ----------------------------------------------------------
 * Called before each step with a status text (valid only during the call) and a
 * percentage 0..100. Answer nonzero to go on, 0 to stop the transaction. */
typedef int (*KestoProgressCallback)(const char* text, int percent);

/* ---- Memory image -------------------------------------------------------------- */

/* One loaded address range, inclusive at both ends. */
typedef struct Mem8051Span {
  uint32_t first;
  uint32_t last;
  struct Mem8051Span* next;
} Mem8051Span;

/* 128 KiB of 8051 code memory with its page map and span list. Other programs
 * read these fields directly: the layout is part of the interface. */
typedef struct Mem8051 {
  uint8_t data[0x20000]; /* 0xFF where nothing was loaded */
  int32_t pageShift;     /* log2 of the page size; KESTO_PAGE_SHIFT for the QM4870 */
  int32_t* pageMap;      /* one used flag (0 or 1) per page, see Mem8051Init */
  int32_t usedPages;     /* number of flags that are 1 */
  Mem8051Span spans;     /* head node: first = last = 0; next = lowest span or null */
} Mem8051;

/* Empties the image: data 0xFF, page shift (0..16) stored, zeroed page map, no spans.
 * The page map has one flag per page of the 16-bit space, 2^(16 - pageShift); bytes
 * above 0xFFFF have no flag. Returns mem, or null (and leaves mem owning nothing)
 * when memory runs out. */
KESTO_API Mem8051* Mem8051Init(Mem8051* mem, int32_t pageShift);
/* The span and copy operations take a 16-bit address and a length clipped at the
 * image's end, 0x1FFFF. Adding, removing and writing return mem, or null with the
 * image unchanged when memory for a span node runs out (removing needs one only to
 * split a span). */
KESTO_API Mem8051* Mem8051AddSpan(Mem8051* mem, uint16_t address, int32_t length);
KESTO_API Mem8051* Mem8051DeleteSpan(Mem8051* mem, uint16_t address, int32_t length);
/* Releases the page map and every span node; never the record itself. Null does nothing. */
KESTO_API void Mem8051Destroy(Mem8051* mem);
KESTO_API Mem8051* kestoWriteTo8051Mem(Mem8051* mem, const uint8_t* buffer, uint16_t address,
                                       int32_t length);
KESTO_API uint8_t* kestoReadFrom8051Mem(Mem8051* mem, uint8_t* buffer, uint16_t address,
                                        int32_t length);

/* ---- Intel HEX files ----------------------------------------------------------- */

/* A new image (malloc) holding the file's data records, or null after a message.
 * Records 02 (extended segment address) and 04 (extended linear address) set the base
 * that the addresses of the data records after them are added to; a file whose data
 * they put past 0xFFFF is refused with a message that says so. Records 03 and 05 are
 * checked and change nothing. Where and why a file was refused follows the message on
 * standard error ("f.hex: line 3: checksum mismatch (7A != 00)": the checksum the
 * record's bytes call for, then the one it holds). */
KESTO_API Mem8051* kestoReadHexFile(const char* path, int32_t pageShift);
/* Writes the image's spans; 0 when the file was written completely, else non-zero
 * after a message. A file that was there before is kept when writing fails. An image
 * with a span above 0xFFFF, which 16-bit records cannot address, is not written. */
KESTO_API int kestoWriteHexFile(const Mem8051* mem, const char* path);

/* ---- Programming -------------------------------------------------------------------
 * Several ports at once: kestoQM4870SPItransaction and kestoQM4870PerformFlashTest may
 * run at the same time from different threads on different ports (different
 * portBase), each with its own callback and device-name slot; nothing of one call
 * reaches another. Program and verify only read their image, so such calls may share
 * one; a read writes its image and needs its own. The same port is never shared: a
 * call on a port that another call of the process is using returns
 * KESTO_RESULT_PORT_BUSY at once, without touching the port or the image, so two
 * conversations are never interleaved on the wire. A flash test holds its port from
 * its first pass to its last. kestoInit and kestoRelease must not run while any such
 * call runs. */

/* One blocking conversation with the device on the port at portBase. image is
 * required for actions with bit 0 or 1 set and for action 4; for program and verify
 * it must have page shift KESTO_PAGE_SHIFT, the device's 128-byte pages (an assertion stops the
 * program otherwise). When deviceName is given, the signature is read and a malloc'd
 * device name stored there. */
KESTO_API uint32_t kestoQM4870SPItransaction(Mem8051* image, int portBase, float clockHz,
                                             uint32_t maxSpiHz, int action, int lockFlags,
                                             KestoProgressCallback progress, char** deviceName);

/* Destructive test of the whole flash: randomPasses + 4 erase, program and verify
 * passes (a negative randomPasses runs the 4 fixed ones). progress is required. When
 * deviceName is given, every pass stores a new malloc'd name there and frees the one
 * the previous pass of this test stored; the caller frees the last one. A pointer the
 * slot held before the call is not freed. */
KESTO_API uint32_t kestoQM4870PerformFlashTest(int randomPasses, int portBase, float clockHz,
                                               uint32_t maxSpiHz, KestoProgressCallback progress,
                                               char** deviceName);

/* The priority transactions and flash tests run at (kestoSetRunPriority). */
#define KESTO_PRIORITY_NORMAL 0         /* the calling thread's own: the default */
#define KESTO_PRIORITY_REALTIME 1       /* real-time priority and locked memory, and the
                                           first run says on stderr what it got */
#define KESTO_PRIORITY_REALTIME_QUIET 2 /* the same without the line */

/* With KESTO_PRIORITY_REALTIME each kestoQM4870SPItransaction and
 * kestoQM4870PerformFlashTest raises its calling thread to a real-time priority
 * (SCHED_FIFO) and locks the process's memory for its duration, so that a loaded
 * machine does not deschedule it in the middle of an SPI bit, and gives both back at
 * its end. The process may (root, CAP_SYS_NICE or RLIMIT_RTPRIO for the priority;
 * CAP_IPC_LOCK or RLIMIT_MEMLOCK for the lock) or not: a refusal is no error, the run
 * goes on at the caller's priority. The first run after the call says on stderr what
 * it got ("kesto: runs take real-time priority (SCHED_FIFO 10) and lock their memory",
 * or why not), unless the mode is KESTO_PRIORITY_REALTIME_QUIET. Any other value is
 * KESTO_PRIORITY_NORMAL. Returns the mode before. */
KESTO_API int kestoSetRunPriority(int priority);

/* ---- The run -------------------------------------------------------------------
 * What the dialog's "Do It" does, for any program that is a front end of its own
 * (tarnelc is one): the inputs checked (clock, file, data above the flash), the image
 * file loaded and patched for the clock, the device information query, the questions,
 * the transaction or flash test, the image file written after a read, the device
 * information refreshed and the result in words. Everything it says goes through the
 * caller's sink, the image file's reading and writing problems too (caption "Vantrel SPI
 * Programmer Error", where and why on the text's last line). */

#define KESTO_ACTION_DEVICE_INFO 24 /* the run's device information query alone */
/* The run's chip erase alone (a programming transaction on an empty image, no verify,
 * no file), then the lock bits given. */
#define KESTO_ACTION_ERASE 64

/* How a run ended; the values suit a program's exit code. */
#define KESTO_RUN_SUCCEEDED 0 /* done as asked */
#define KESTO_RUN_FAILED 1    /* the device run failed, was stopped, or its file not written */
#define KESTO_RUN_REFUSED 2   /* an input or an answer refused it; the device was not changed */

/* What a question asks; a yes (OK) answer goes on. */
#define KESTO_QUESTION_OVERWRITE 1   /* a read would replace an existing file */
#define KESTO_QUESTION_READ_LOCKED 2 /* read or verify of a read-locked device */
#define KESTO_QUESTION_EMPTY_FILE 3  /* program or verify a HEX file that holds no data */

/* The input a problem is about, so that a front end can point at it. */
#define KESTO_INPUT_NONE 0
#define KESTO_INPUT_FILE 1
#define KESTO_INPUT_CLOCK 2
#define KESTO_INPUT_DEVICE 3 /* the device is not of a kind the request allows */
#define KESTO_INPUT_FORMAT 4 /* the file's format can be told neither from its name nor
                                its first bytes: the request must name it */

/* Request flags. */
#define KESTO_RUN_REFUSE_EMPTY_FILE 0x1u /* a file without data is refused, not asked about */
#define KESTO_RUN_KNOWN_DEVICE_ONLY 0x2u /* a signature that names no device kind is refused */
#define KESTO_RUN_DIAGNOSE 0x4u /* after a verify failure the image's spans are read back and
                                   the sink's diagnosis tells what differs; after no device
                                   answered, it tells what the silence looked like */
/* A read's file leaves out the erased (0xFF) bytes after the last byte that is not 0xFF;
 * a device erased throughout gives a file without data (Intel HEX: only the end record;
 * binary: empty). */
#define KESTO_RUN_TRIM 0x8u
/* The file "-" is standard input for program and verify (read to its end first, at most
 * 64 MiB; the format from the request, else its first bytes) and standard output for a
 * read (written there whole: no overwrite question, no temporary file; Intel HEX unless
 * the request names a format). Without it "-" is a file of that name. */
#define KESTO_RUN_STANDARD_STREAMS 0x10u
#define KESTO_RUN_SERIAL_OVER_DATA 0x20u /* the serial number may replace data of the image */
/* The device information query before the device run reads the lock bits and the
 * signature in one transaction instead of one each: a board's probe at half the cost (a
 * station waiting for its board). The refresh after the device run keeps its two. */
#define KESTO_RUN_QUERY_AT_ONCE 0x40u

/* Image file formats of a request. */
#define KESTO_FORMAT_AUTO 0 /* from the file's name, else its first bytes */
#define KESTO_FORMAT_HEX 1  /* Intel HEX */
#define KESTO_FORMAT_BIN 2  /* raw binary, placed at the request's offset */
#define KESTO_FORMAT_SREC 3 /* Motorola S-record: S1/S2/S3 data, S9/S8/S7 end */

/* An image file format as the library knows it. */
typedef struct KestoImageFormat {
  int format;             /* KESTO_FORMAT_* */
  const char* name;       /* the word that names it: "hex", "srec", "bin" */
  const char* title;      /* "Intel HEX" */
  const char* noun;       /* what messages call a file of it: "HEX-file" */
  const char* extensions; /* the names that tell it, one space between: ".hex .ihx" */
  int takesOffset;        /* nonzero when a request's offset places its data */
} KestoImageFormat;
/* The formats, index 0 (Intel HEX) up; null past the last. */
KESTO_API const KestoImageFormat* kestoImageFormat(int index);

/* How a board's serial number is written into its copy of the image before it is
 * programmed; the number comes from the request's serial file. */
#define KESTO_SERIAL_NONE 0  /* no serial number */
#define KESTO_SERIAL_LE 1    /* binary, least significant byte first: 1 to 8 bytes */
#define KESTO_SERIAL_BE 2    /* binary, most significant byte first: 1 to 8 bytes */
#define KESTO_SERIAL_ASCII 3 /* decimal digits, zero-padded: 1 to 20 bytes */
#define KESTO_SERIAL_HEX 4   /* hexadecimal digits 0-9 A-F, zero-padded: 1 to 16 bytes */
/* The serial number forms, index 0 up: the word that names one ("le", "be", "ascii",
 * "hex"), with *format (when given) set to its KESTO_SERIAL_*; null past the last. */
KESTO_API const char* kestoSerialFormat(int index, int* format);

typedef struct KestoRunRequest {
  uint32_t size;        /* sizeof(KestoRunRequest) */
  int action;           /* KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, either alone,
                           KESTO_ACTION_READ, KESTO_ACTION_FLASH_TEST, KESTO_ACTION_DEVICE_INFO
                           or KESTO_ACTION_ERASE */
  const char* hexFile;  /* read for program and verify, written by a read */
  int portNumber;       /* 1 = LPT1 */
  float clockMHz;       /* the device's clock, KESTO_MIN_CLOCK_MHZ ... KESTO_MAX_CLOCK_MHZ */
  int lockFlags;        /* written after programming or erasing: KESTO_LOCK_* bits */
  int flashTestPasses;  /* random passes of the flash test, 0 to KESTO_MAX_FLASH_TEST_PASSES */
  uint32_t flags;       /* KESTO_RUN_* */
  uint32_t maxSpiHz;    /* the SPI clock bound; 0 for the device's, KESTO_MAX_SPI_HZ */
  int format;           /* KESTO_FORMAT_* of the file read for program and verify, or
                           written by a read; AUTO for a read: from the file's name
                           (.hex/.ihx, .bin, .srec/.s19/.s28/.s37/.mot), else Intel HEX */
  uint32_t offset;      /* where a binary file's first byte goes, or for a read where
                           a binary file starts (it ends at the end of the flash); below
                           KESTO_FLASH_SIZE */
  int serialFormat;     /* KESTO_SERIAL_*; with programming only */
  uint32_t serialAddress; /* where the serial number's first byte goes */
  uint32_t serialLength;  /* its bytes, all of them in the flash */
  /* The text file that hands out the numbers: the next one on its first line, then
   * one a line those that failed boards gave back, handed out first. A number is taken
   * under a lock when the board has answered and given back when its run fails. */
  const char* serialFile;
  /* The production store, or null for none: "sqlite:PATH" (one PC) or a PostgreSQL
   * connection URI or conninfo (a line of PCs). Every board run on it becomes one record
   * there; a record the store cannot take when its board ran waits in the spool and is
   * written later. With serialFormat the numbers come from the store's series, not from
   * serialFile: a run that cannot reach the store then is refused before the device. */
  const char* store;
  const char* series;      /* the store's series of serial numbers */
  int seriesStartGiven;    /* nonzero: the series is made with seriesStart when missing, and
                              refused when it exists with another start */
  uint64_t seriesStart;
  const char* station;     /* the station's name in the records; null for the host's name */
  const char* spool;       /* the spool's file; null for $XDG_STATE_HOME/kesto/spool */
  /* The cable the board hangs on (kestoCableKind): null or "" for the parallel port
   * portNumber names; "lpt:N" for LPTN; "gpio[:CHIP][:SCK=N,MOSI=N,MISO=N,RESET=N]" for
   * lines of a Linux gpiochip, by default gpiochip0's 11, 10, 9 and 25;
   * "ftdi[:VID:PID][:serial=S][:interface=A|B|C|D][:SCK=N,MOSI=N,MISO=N,RESET=N]" for an
   * FTDI MPSSE adapter, by default an FT232H with AD0, AD1, AD2 and AD4. A text that names
   * no cable is refused before anything is touched. */
  const char* cable;
  /* A file every board's line accesses are appended to, in the virtual port's trace
   * format (KESTO_VIRTUAL_TRACE), or null for none: "<ns> <W|R><register> <value>" a
   * line, the times from when the run was prepared. On the parallel port its register
   * accesses; on the gpio cable the parallel port's values for the same lines; on the
   * ftdi cable each word, reset and pulse as the parallel port's lines would carry it,
   * timed at the cable's SPI clock, with status reads only for the bits it read. A file
   * that cannot be opened for appending is refused before the device is touched. */
  const char* traceFile;
} KestoRunRequest;

/* What the device information query found; the texts are valid during the call. */
typedef struct KestoDeviceReport {
  uint32_t size; /* sizeof(KestoDeviceReport) */
  int portNumber;
  int portBase;
  uint32_t signature;        /* the signature byte */
  int knownKind;             /* nonzero when the signature names a device kind */
  const char* name;          /* "Vantrel QM4870 (Rev 1)" */
  const char* deviceId;      /* "01: Vantrel QM4870 (Rev 1)" */
  uint32_t lockBits;         /* lock flags as the device answered them */
  const char* lockStatus[2]; /* the lock state in two lines */
} KestoDeviceReport;

/* An image and its file: the image a prepared program or verify run writes or compares
 * (the boot loader's clock patched in), or the one a read wrote. */
typedef struct KestoImageFacts {
  uint32_t size;  /* sizeof(KestoImageFacts) */
  uint32_t bytes; /* the bytes the image holds (a read's: the bytes its file holds) */
  uint32_t crc32; /* of those bytes in address order, as zip computes it */
  int format;     /* KESTO_FORMAT_* the file was read or written in, never AUTO */
} KestoImageFacts;

/* The front end. Every callback gets context first and may be null: then a status,
 * port, device or skipped-text report is dropped, progress goes on, a question is
 * answered no, a problem goes to the library's message box and the end is not told.
 * Texts are valid during the call; in them "\n" breaks a line. */
typedef struct KestoRunSink {
  uint32_t size; /* sizeof(KestoRunSink) */
  void* context;
  /* The status line's new text. */
  void (*status)(void* context, const char* text);
  /* A report of the transaction or flash test; answer 0 to stop it. */
  int (*progress)(void* context, const char* text, int percent);
  /* A question (KESTO_QUESTION_*) with its caption; nonzero for yes. */
  int (*ask)(void* context, int question, const char* caption, const char* text);
  /* Why something failed or was refused, with its caption and KESTO_INPUT_*. */
  void (*problem)(void* context, int input, const char* caption, const char* text);
  /* The port the run drives, before the device is asked anything; (0, 0) for a board on
   * another cable, once its lines are had. */
  void (*port)(void* context, int number, int base);
  /* The device information, once before the device run and once after it. */
  void (*device)(void* context, const KestoDeviceReport* report);
  /* Text between the HEX file's records that the reader passed over (not white space):
   * how many characters, from which line on. */
  void (*skippedText)(void* context, long characters, long line);
  /* The end: KESTO_RUN_*, the transaction's result code (when the device information
   * query failed, its failing transaction's; 0 when none ran) and the text the status
   * line ends with (empty after a refusal, which problem has told). */
  void (*finished)(void* context, int outcome, uint32_t code, const char* message);
  /* The whole run's progress, after each report of the transaction or flash test: the
   * step's text, the share of the whole run done (0 to 100, never less than before, each
   * step weighted by what it costs: the erase, the pages programmed, the bytes verified
   * or read, the lock bits; 100 only once it has succeeded), the seconds gone and an
   * estimate of the seconds left (below zero while there is nothing to tell it from). */
  void (*runProgress)(void* context, const char* text, int percent, double elapsedSeconds,
                      double remainingSeconds);
  /* With KESTO_RUN_DIAGNOSE, after a verify failure and before finished: how many bytes
   * differ, up to 8 of them as "0xADDR: expected 0xEE, read 0xRR", and each bit that
   * reads the same wrong value at all of them ("bit 0 reads 1 at every difference");
   * after no device answered the query (no device report came), what its silence looked
   * like: no echo at all, an echo out of step, or answers without an echo. */
  void (*diagnosis)(void* context, const char* text);
  /* The serial number this board was given, before it is programmed. */
  void (*serial)(void* context, uint64_t number);
  /* After a read, once its file is written: the bytes written (after KESTO_RUN_TRIM),
   * their CRC-32 and the format, before the device information is refreshed. */
  void (*imageWritten)(void* context, const KestoImageFacts* facts);
  /* With a store: a board's record kept in the spool (with why, and how many wait), or
   * the serial numbers this station left taken when it stopped, decided at its start. */
  void (*storeNote)(void* context, const char* text);
  /* Something the run went on despite, worth the user's look: a .bin file that reads as
   * HEX or S-record text, a read written in a format its file's name does not tell. */
  void (*warning)(void* context, const char* text);
  /* Program and verify, before the device run: the image this board gets, its bytes and
   * CRC-32 as for kestoPreparedImage; with a serial number, those of its own copy that
   * holds the number. */
  void (*boardImage)(void* context, const KestoImageFacts* facts);
  /* Asked every 100 ms or so while the run waits on something outside it (standard input
   * not yet written, the serial file's lock held by another process): nonzero to wait
   * on, 0 to end the wait; the run then fails (KESTO_RESULT_STOPPED) with nothing taken
   * and the device not changed. Null: the run waits as long as it takes. */
  int (*waiting)(void* context);
  /* Once the device run (transaction or flash test) has ended: the SPI clock the board's
   * link gave it, in Hz. On a cable that clocks words itself (ftdi), the clock its
   * divisor sets; on one the host clocks bit by bit (lpt, gpio), what the rising-to-
   * rising SCK periods of its words took, read delays left out. */
  void (*spiClock)(void* context, uint32_t hz);
} KestoRunSink;

/* One run on request->portNumber; KESTO_RUN_*. Needs the library started (kestoInit). */
KESTO_API int kestoRun(const KestoRunRequest* request, const KestoRunSink* sink);

/* The same job on several ports: kestoPrepareRun checks the inputs, asks and loads the
 * image once (null, and *outcome set, when it ended there), touching no port, so it may
 * come before kestoInit; kestoRunOnPort, with the library started, then runs it
 * on one port, and may run at the same time on other ports from other threads, each
 * with its own sink; kestoReleaseRun frees it after the last. A read needs one port. */
typedef struct KestoPreparedRun KestoPreparedRun;
KESTO_API KestoPreparedRun* kestoPrepareRun(const KestoRunRequest* request,
                                            const KestoRunSink* sink, int* outcome);
/* On the request's cable: with the parallel port's, on LPTn (portNumber); another cable's
 * board is the one its text names, and portNumber is not used. */
KESTO_API int kestoRunOnPort(const KestoPreparedRun* run, int portNumber, const KestoRunSink* sink);
/* The same on the board of another cable (a gang of boards on different cables): a cable
 * text as KestoRunRequest.cable takes it; one that names no cable is refused. */
KESTO_API int kestoRunOnCable(const KestoPreparedRun* run, const char* cable,
                              const KestoRunSink* sink);
/* A board for kestoRunOnBoard. */
typedef struct KestoBoardRun {
  uint32_t size;     /* sizeof(KestoBoardRun) */
  const char* cable; /* as kestoRunOnCable takes it */
  /* What a device information query of this board has just found (the sink's device
   * report of a KESTO_ACTION_DEVICE_INFO run), taken in place of the run's own query:
   * told to the sink as that query would tell it, with no transaction. Its signature and
   * lockBits are read (its texts need no longer be valid; port and texts are made
   * afresh); null, or a record too small to hold lockBits, and the run queries. */
  const KestoDeviceReport* found;
} KestoBoardRun;
/* kestoRunOnCable on board->cable, with what a probe of the board found. */
KESTO_API int kestoRunOnBoard(const KestoPreparedRun* run, const KestoBoardRun* board,
                              const KestoRunSink* sink);
KESTO_API void kestoReleaseRun(KestoPreparedRun* run);
/* Fills facts (its size set by the caller) and returns 1; 0 (facts left alone) when the
 * run has no file's image (read, flash test, device information, erase): a read tells
 * its image through the sink's imageWritten. */
KESTO_API int kestoPreparedImage(const KestoPreparedRun* run, KestoImageFacts* facts);

/* ---- The production store --------------------------------------------------------- */

/* The questions kestoStoreQuery answers (KestoStoreQuery.question). */
#define KESTO_STORE_REPORT 1     /* boards, passed, failed by kind, first-pass yield, mean and
                                    95th-percentile cycle time, per station and in total */
#define KESTO_STORE_HISTORY 2    /* every run that touched one serial number, in order */
#define KESTO_STORE_EXPORT_CSV 3 /* every board record as CSV (RFC 4180) */
#define KESTO_STORE_IMPORT_LOG 4 /* a JSON-lines log's records into the store, each once */
#define KESTO_STORE_RECLAIM 5    /* the numbers of a series a station left taken, decided from
                                    the records: used where its board passed, else given back */

typedef struct KestoStoreQuery {
  uint32_t size;       /* sizeof(KestoStoreQuery) */
  const char* store;   /* as KestoRunRequest.store */
  int question;        /* KESTO_STORE_* */
  const char* since;   /* report, export: records from this UTC time on ("2026-12-31",
                          "2026-12-31T08:00", ... "2026-12-31T08:00:00.000Z"); null for all */
  const char* station; /* report, export: that station's records only; reclaim: the
                          station; null for all (reclaim: the host's name) */
  const char* series;  /* history: the number's series, null for any; reclaim: the series */
  uint64_t serial;     /* history: the serial number */
  const char* file;    /* import: the log */
  int json;            /* report: as JSON instead of a table */
  const char* spool;   /* the spool whose pending records the report counts and reclaim
                          writes first; null for the default */
} KestoStoreQuery;

/* Answers the question, its text written whole to the descriptor out. KESTO_RUN_SUCCEEDED;
 * KESTO_RUN_REFUSED for a request that cannot be answered as given (the store's URL, the
 * time, the log file) and KESTO_RUN_FAILED when the store could not be read or written,
 * with *problem set to the cause in one line (passwords masked; free it). */
KESTO_API int kestoStoreQuery(const KestoStoreQuery* query, int out, char** problem);

/* The time now in UTC, to the millisecond, as the store's records and a run log write it
 * ("2026-12-31T18:03:07.123Z"), ended, in text. */
#define KESTO_UTC_TIME_SIZE 25
KESTO_API void kestoUtcTime(char text[KESTO_UTC_TIME_SIZE]);

/* ---- Station page ----------------------------------------------------------------- */

/* A live web page of a station loop, for the operator at the fixture: a tile per
 * station with its board's state, the totals, the mean cycle time and the last 20
 * boards. Served over HTTP (GET / the page, GET /events its server-sent events; nothing
 * else) by a module that the library opens on the first kestoOpenStationPage, so that
 * only a program that serves the page needs the HTTP library. */

/* What a station is doing, for its tile. */
#define KESTO_STATION_WAITING 0 /* waiting for a board */
#define KESTO_STATION_RUNNING 1 /* a board's run: programming or verifying, by its step */
#define KESTO_STATION_PASSED 2  /* the board's run succeeded; the board still on */
#define KESTO_STATION_FAILED 3  /* it failed (or was stopped); the board still on */
#define KESTO_STATION_STOPPED 4 /* the station has ended */

typedef struct KestoStationPageRequest {
  uint32_t size;        /* sizeof(KestoStationPageRequest) */
  const char* address;  /* the address listened on: "127.0.0.1", "0.0.0.0", "::1" */
  int port;             /* the TCP port; 0 for a free one (kestoStationPagePort tells it) */
  const int* stations;  /* the stations' numbers, in the page's order; events name them */
  const char* const* stationNames; /* their names ("LPT2"); null for "LPT" and the number */
  int stationCount;
  /* Nonzero when the boards are recorded in a production store: the totals then show the
   * first-pass yield, a number's runs on one station told apart as the store's report
   * does. Read only when size reaches it. */
  int store;
} KestoStationPageRequest;

/* One station's news. Texts are valid during the call and may be null for "". */
typedef struct KestoStationEvent {
  uint32_t size;    /* sizeof(KestoStationEvent) */
  int station;      /* its number, as the request gave it */
  int state;        /* KESTO_STATION_* */
  int board;        /* the board's number on the station; 0 before the first */
  int hasSerial;    /* nonzero when the board took a serial number */
  uint64_t serial;
  const char* step; /* running: the run's step text */
  int percent;      /* running: the share of the run done, 0 to 100 */
  double seconds;   /* the board's run so far, or the whole of it once it ended */
  const char* message;    /* passed or failed: what the run ended with */
  const char* difference; /* failed: a verify failure's first differing byte */
} KestoStationEvent;

/* Listens on the request's address and port and serves the page until it is closed;
 * null when the page's module cannot be loaded or the address not had (a port already
 * in use), with why in *failure (malloc'd; the caller frees it). */
typedef struct KestoStationPage KestoStationPage;
KESTO_API KestoStationPage* kestoOpenStationPage(const KestoStationPageRequest* request,
                                                 char** failure);
/* The TCP port the page listens on. */
KESTO_API int kestoStationPagePort(const KestoStationPage* page);
/* Tells every open page; never waits for a browser (one that does not keep up loses
 * its stream and reconnects). Safe from the stations' threads at once. */
KESTO_API void kestoStationPageEvent(KestoStationPage* page, const KestoStationEvent* event);
/* Sends what was told to the browsers, ends their streams, frees the port. */
KESTO_API void kestoCloseStationPage(KestoStationPage* page);

/* ---- Programming dialog ---------------------------------------------------------- */

/* The dialog's action button a start preselects (KestoStartParameters.startAction): a
 * button, not an action code. Any other value is KESTO_START_PROGRAM_VERIFY. */
#define KESTO_START_PROGRAM_VERIFY 1 /* erase, program and verify */
#define KESTO_START_PROGRAM 2        /* erase and program */
#define KESTO_START_VERIFY 3         /* verify the device against the file */
#define KESTO_START_READ 4           /* read the device into the file */

#ifdef __cplusplus
#define KESTO_START_DEFAULT(value) = value
#else
#define KESTO_START_DEFAULT(value)
#endif

/* What the dialog starts with: kestoProgramDialog's twelve arguments, in its order. A
 * C++ record starts with the defaults shown (tarnel's with no option); C sets every
 * field. A value not given (no file, port 0, clock 0.0) is the remembered setting. */
typedef struct KestoStartParameters {
  int startAction KESTO_START_DEFAULT(KESTO_START_PROGRAM_VERIFY); /* KESTO_START_... */
  int lockFlags KESTO_START_DEFAULT(0);           /* lock flags the lock group shows */
  const char* hexFile KESTO_START_DEFAULT(NULL);  /* null: the remembered file */
  int portNumber KESTO_START_DEFAULT(0);          /* LPT number from 1; 0: not given */
  float clockMHz KESTO_START_DEFAULT(0.0f);       /* 0.0: not given */
  int unattended KESTO_START_DEFAULT(0); /* nonzero: the action runs at once, then closes */
  int enableFile KESTO_START_DEFAULT(1); /* 0: the group is disabled */
  int enableAction KESTO_START_DEFAULT(1);
  int enableDeviceInfo KESTO_START_DEFAULT(1);
  int enableLock KESTO_START_DEFAULT(1);
  int enablePort KESTO_START_DEFAULT(1);
  int enableClock KESTO_START_DEFAULT(1);
} KestoStartParameters;

/* The record as kestoProgramDialog's arguments: kestoProgramDialog(KESTO_START_ARGUMENTS(p)). */
#define KESTO_START_ARGUMENTS(p)                                                             \
  (p).startAction, (p).lockFlags, (p).hexFile, (p).portNumber, (p).clockMHz, (p).unattended, \
      (p).enableFile, (p).enableAction, (p).enableDeviceInfo, (p).enableLock, (p).enablePort, \
      (p).enableClock

/* Runs the modal programming dialog; 1 when its last attempted action failed, else 0. */
KESTO_API int kestoProgramDialog(int startAction, int lockFlags, const char* hexFile,
                                 int portNumber, float clockMHz, int unattended, int enableFile,
                                 int enableAction, int enableDeviceInfo, int enableLock,
                                 int enablePort, int enableClock);

/* ---- Message boxes ---------------------------------------------------------------
 * The library's boxes (the port driver's errors at kestoInit and kestoRelease, a run's
 * problems with no sink to take them, the dialog's own) and a program's (tarnel's
 * usage): modal, with a caption. Outside the dialog a box is a window of its own on the
 * display when the dialog's toolkit can open one there, else a line "caption: text" on
 * standard error answered by its default button. A box is shown on the calling thread. */

/* A box's buttons, icon, default button and modality, combined with |. */
#define KESTO_MB_OK 0x0000u
#define KESTO_MB_OK_CANCEL 0x0001u
#define KESTO_MB_YES_NO 0x0004u
#define KESTO_MB_ICON_ERROR 0x0010u
#define KESTO_MB_ICON_QUESTION 0x0020u
#define KESTO_MB_DEFAULT_BUTTON_2 0x0100u
#define KESTO_MB_APPLICATION_MODAL 0x0000u
#define KESTO_MB_TASK_MODAL 0x2000u
/* The button a box was answered with. */
#define KESTO_ID_OK 1
#define KESTO_ID_CANCEL 2
#define KESTO_ID_YES 6
#define KESTO_ID_NO 7

/* Shows the box; the button pressed (KESTO_ID_...). */
KESTO_API int kestoMessageBox(const char* text, const char* caption, unsigned style);
/* The standard system beep (type 0xFFFFFFFF), or a bell on standard error. */
KESTO_API void kestoMessageBeep(unsigned type);

/* Where boxes outside the dialog go (kestoSetMessageBoxes). */
#define KESTO_BOXES_ON_DISPLAY 0 /* a window when there is a display, else stderr: the default */
#define KESTO_BOXES_ON_STDERR 1  /* always stderr, for a console program that a box would stall */
/* Returns the choice before; any other value is KESTO_BOXES_ON_DISPLAY. */
KESTO_API int kestoSetMessageBoxes(int where);

/* ---- The cable -------------------------------------------------------------------- */

/* The cable from the PC's 25-pin parallel-port connector to the target's 6-pin
 * programming header as a text table, one row a line ending in "\n": each signal with
 * its connector pins, the port register bit behind it, its header pin, its series
 * resistor and its role, then the data lines the programmer drives that the cable
 * leaves open. docs/wiring.md draws the same cable. A static text. */
KESTO_API const char* kestoPinoutText(void);

/* The pinout of a kind of cable (KestoCableKind.name) in the same form, its own columns
 * after a heading: "lpt" is kestoPinoutText; "gpio" a Raspberry Pi's 40-pin header to the
 * same 6-pin header (each signal's BCM line, Pi pin, header pin, way and role, after the
 * warning that the Pi's GPIO is 3.3 V only; docs/wiring-gpio.md draws it); "ftdi" an
 * FT232H adapter's ADBUS pins to it (each signal's adapter pin, ADBUS bit, header pin,
 * way and role, after the same warning for the adapter; docs/wiring-ftdi.md draws it).
 * A static text; null for a kind that is not one. */
KESTO_API const char* kestoCablePinoutText(const char* kind);

/* ---- Cable kinds ------------------------------------------------------------------ */

/* A kind of cable a board can hang on (see KestoRunRequest.cable). */
typedef struct KestoCableKind {
  uint32_t size;      /* sizeof(KestoCableKind) */
  const char* name;   /* "lpt", "gpio", "ftdi": what its cable texts start with */
  const char* syntax; /* the form of its cable texts */
  const char* needs;  /* what the machine and the user need for it */
  int present;        /* nonzero when this machine has one */
  char found[512];    /* what this machine has of it, or why it has none */
} KestoCableKind;

/* Kind index (from 0, the parallel port first) into kind, whose size the caller sets;
 * 1, or 0 past the last kind. Looks at the machine (the parallel ports the kernel lists,
 * the gpiochips through libgpiod when it can be loaded) and drives nothing. */
KESTO_API int kestoCableKind(int index, KestoCableKind* kind);

/* 1 when text names a cable; 0 with the reason in error (size bytes at most, ended;
 * error may be null). Looks at the text only. */
KESTO_API int kestoCheckCable(const char* text, char* error, size_t size);

/* 1 when no two of the count cable texts reach the same parallel port, FTDI adapter
 * interface or gpiochip line, whatever their spellings ("gpio" and
 * "gpio:SCK=GPIO11,MOSI=10,MISO=9,RESET=25" reach the same four lines). 0 when two do, with
 * the later one's index in *clash (-1 on 1; clash may be null) and, in error (size bytes at most,
 * ended; error may be null), what it shares with the earlier: "line 11 of gpiochip0, its
 * SCK, is also the SCK of the cable gpio"; also 0 for a text that names no cable, with
 * its index and kestoCheckCable's reason. Touches no line: a gpio cable's chip and line
 * names are looked up in the chip's line info, an FTDI adapter without serial= is looked
 * up on the bus; a cable whose chip cannot be looked at is left to its run. */
KESTO_API int kestoCheckCables(const char* const* cables, int count, int* clash, char* error,
                               size_t size);

/* 1 when a run on the cable text may ask for an SPI clock bound of hz at a device clock of
 * clockMHz: up to KESTO_MAX_SPI_HZ on every cable; above it only on a cable that clocks
 * words itself (ftdi, up to 30 MHz) and never above an eighth of the device clock. 0 with
 * the reason in error (size bytes at most, ended; error may be null), also for a text
 * that names no cable. Looks at the texts only. */
KESTO_API int kestoCheckSpiClock(const char* cable, uint32_t hz, float clockMHz, char* error,
                                 size_t size);

/* ---- The doctor ------------------------------------------------------------------- */

/* How a finding stands (KestoFinding.severity). */
#define KESTO_FINDING_OK 0      /* as it should be */
#define KESTO_FINDING_NOTE 1    /* worth knowing; nothing to mend */
#define KESTO_FINDING_PROBLEM 2 /* in the way of a run; fix, when not "", mends it */

/* Which check found it (KestoFinding.check), in the order they run. */
enum KestoCheck {
  KESTO_CHECK_MODULES = 1,  /* kernel modules parport, parport_pc, ppdev, lp (/proc/modules,
                               /sys/module) */
  KESTO_CHECK_PORTS,        /* the ports the kernel lists: base address, modes (a port
                               without PCSPP cannot set its lines one by one) */
  KESTO_CHECK_DEVICE_FILES, /* /dev/parportN and whether this user may open it: mode, group,
                               the user's groups */
  KESTO_CHECK_HOLDERS,      /* the printer driver or another program holding a port */
  KESTO_CHECK_DIRECT_IO,    /* without ppdev: direct port I/O rights (root, CAP_SYS_RAWIO) */
  KESTO_CHECK_PRIORITY,     /* whether a run may take real-time priority (kestoSetRunPriority) */
  KESTO_CHECK_VIRTUAL,      /* KESTO_VIRTUAL_TARGET, KESTO_VIRTUAL_OPTIONS, KESTO_VIRTUAL_TRACE */
  KESTO_CHECK_LINES,        /* the line check on the chosen port or cable */
  /* The gpio cable's checks (kestoDoctorCable), before its line check: */
  KESTO_CHECK_GPIO_LIBRARY, /* libgpiod can be loaded (or the virtual gpiochip answers) */
  KESTO_CHECK_GPIO_CHIPS,   /* the gpiochips, their labels and line counts */
  KESTO_CHECK_GPIO_ACCESS,  /* whether this user may open the cable's /dev/gpiochipN */
  KESTO_CHECK_GPIO_LINES,   /* the cable's lines: found, and who holds each */
  /* The FTDI cable's checks (kestoDoctorCable), before its line check: */
  KESTO_CHECK_FTDI_LIBRARY, /* libftdi1 can be loaded (or the virtual adapters answer) */
  KESTO_CHECK_FTDI_ADAPTERS, /* the adapters there: VID:PID, serial number, description */
  KESTO_CHECK_FTDI_ACCESS,  /* whether this user may open each adapter's USB device */
  KESTO_CHECK_FTDI_DRIVER   /* whether the kernel's ftdi_sio driver holds an adapter */
};

/* One finding: valid only during the callback. */
typedef struct KestoFinding {
  int check;        /* KESTO_CHECK_... */
  int severity;     /* KESTO_FINDING_... */
  const char* text; /* what was found, one line */
  const char* fix;  /* a shell command that mends it, or "" */
} KestoFinding;
typedef void (*KestoFindingCallback)(const KestoFinding* finding, void* context);

/* What the line check saw (kestoDoctor's result). A device answered with
 * KESTO_LINE_READY and KESTO_LINE_SHIFTED. */
enum KestoLinePicture {
  KESTO_LINE_NOT_CHECKED = 0, /* no check: no open driver, no such LPT, or the port in use */
  KESTO_LINE_READY,     /* the echo at the first programming enable: ready */
  KESTO_LINE_SHIFTED,   /* the echo only after extra clock pulses: out of step after reset */
  KESTO_LINE_MISO_HIGH, /* MISO always 1: no power, or the cable not on the target */
  KESTO_LINE_MISO_LOW,  /* MISO always 0: MISO shorted, or no cable */
  KESTO_LINE_GARBLED    /* bits that change but never the echo: clock or reset wiring, noise */
};

/* Runs the checks in the order of KestoCheck and hands each finding to found (which may
 * be null) with context: first the machine's (read from /proc, /sys, /dev and the
 * account files; nothing is written), then the line check on port portNumber (1 =
 * LPT1), which resets the device there, sends programming enable at a slow SPI clock
 * and releases it again. The line check needs the driver open (kestoInit); the
 * machine's checks run without it, also after kestoInit failed. A port that another
 * call of this process is using is not checked. Returns the line check's KESTO_LINE_.... */
KESTO_API int kestoDoctor(int portNumber, KestoFindingCallback found, void* context);

/* The doctor for the board of a cable (KestoRunRequest.cable): the parallel port's as
 * kestoDoctor; the gpio cable's checks are libgpiod, the gpiochips, this user's access to
 * the cable's chip and who holds its lines, then the line check through the cable, which
 * needs kestoInit only with KESTO_VIRTUAL_TARGET set. A text that names no cable is one
 * problem finding. Returns the line check's KESTO_LINE_.... */
KESTO_API int kestoDoctorCable(const char* cable, KestoFindingCallback found, void* context);

/* ---- Library start and port access ---------------------------------------------- */

/* 1 when the port driver is open and the library is ready; 0 after a message. */
KESTO_API int kestoInit(void);
/* 1 when released (or nothing was open); 0 when the driver stayed open. */
KESTO_API int kestoRelease(void);
/* One byte from a parallel-port register through the driver; 0 without an open driver. */
KESTO_API uint8_t kestoRead(uint16_t port);
KESTO_API void kestoWrite(uint16_t port, uint8_t value);
/* Spins on the high-resolution counter for at least the given microseconds. */
KESTO_API void kestoWaitAtLeast(uint32_t microseconds);
/* The parallel ports the library knows: LPT1 to LPT3, never a fourth. tarnel takes
 * -l 4 as a port the machine lacks, which means the highest one there is; tarnelc
 * takes only 1 to KESTO_MAX_PAR_PORTS. */
#define KESTO_MAX_PAR_PORTS 3
/* Number of parallel ports, 1 to KESTO_MAX_PAR_PORTS (1 also when none was found). */
KESTO_API int kestoGetNumParPorts(void);
/* Selects port n (1 = LPT1) and returns its base I/O address; 0 for n below 1. A
 * number above kestoGetNumParPorts() selects nothing and gives the base address of
 * the port selected before. */
KESTO_API uint16_t kestoGetParPortBaseAdr(int n);
/* The base I/O address of the port claimed as LPTn (n from 1) when the driver was last
 * opened; 0 when none was claimed as n: a number beyond the claimed ports, a port left
 * out, or before kestoInit. Selects nothing: the current port stays as it was. */
KESTO_API uint16_t kestoGetClaimedPortBase(int n);
/* How a port is reached (KestoPortInfo.access). */
#define KESTO_PORT_LEFT_OUT 0 /* not at all: the kernel lists it, but it was left out */
#define KESTO_PORT_PPDEV 1    /* through the kernel's ppdev driver and its device file */
#define KESTO_PORT_DIRECT 2   /* through the processor's port instructions (root, CAP_SYS_RAWIO) */
#define KESTO_PORT_VIRTUAL 3  /* a virtual target's port (KESTO_VIRTUAL_TARGET) */

/* One port as the library found it when the driver was last opened. */
typedef struct KestoPortInfo {
  int lpt;          /* its LPT number, 1 to 3; 0 for a port that was left out */
  int access;       /* KESTO_PORT_... */
  uint16_t base;    /* base I/O address; 0 when the kernel gives none usable */
  int parport;      /* N of the kernel's parportN (/proc/sys/dev/parport); -1 when virtual */
  char device[32];  /* "/dev/parportN" for a port reached through ppdev, else "" */
  char holder[64];  /* "this process" for LPTn; for a port left out, who holds it as
                       the kernel names it ("lp", the printer driver; "ppdev0", a program
                       with /dev/parport0 open), "another program", "another kesto
                       process", or "" when nobody holds it */
  char reason[192]; /* why a port was left out, as the library told it on stderr */
} KestoPortInfo;

/* Port n from 1 into info: first the ports the library claimed, LPT1 onwards (info.lpt
 * is n), then the ports the kernel lists that were left out (held by another program,
 * no rights, no usable base address; info.lpt is 0), in parportN order. LPTn is the
 * n-th port that could be claimed in parportN order, so a port left out moves the ones
 * after it up. After a failed kestoInit the ports left out are still there to tell
 * why. 1 when n names a port, 0 past the last (or with info null). */
KESTO_API int kestoGetParPortInfo(int n, KestoPortInfo* info);
/* While nonzero, programming mode never fails and verify never reports a difference. */
KESTO_API int kestoSetSimulationMode(int flag);

#ifdef __cplusplus
}
#endif

#endif /* KESTO_KESTO_H */
