/*
 * kesto-program: programs an Intel HEX file into a QM4870, verifies it, shows the
 * device and its lock state and reads the whole device back into a second HEX file
 * (refused for a read-protected device, which reads as 0x00).
 *
 *   kesto-program [-c MHZ] [-p PORT] [-l FLAGS] [-s HZ] INPUT.hex OUTPUT.hex
 *
 * It uses nothing but the public interface in kesto/kesto.h. Ctrl-C stops the
 * running transaction cleanly: the device is released before the program ends.
 */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <kesto/kesto.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define PROGRAM "kesto-program"
#define PAGE_SHIFT 7      /* the QM4870's 128-byte flash pages */
#define FLASH_SIZE 0x8000 /* bytes of program memory on the device */
#define BAR_WIDTH 30

typedef struct Options {
  double clockMHz;
  int port;
  int lockFlags;
  unsigned long maxSpiHz;
  const char* input;
  const char* output;
} Options;

static volatile sig_atomic_t stopRequested = 0;
static int barShown = 0;

static void onInterrupt(int signal) {
  (void)signal;
  stopRequested = 1;
}

/* Draws one progress bar line over the last one; answering 0 stops the transaction. */
static int showProgress(const char* text, int percent) {
  char bar[BAR_WIDTH + 1];
  int filled = percent * BAR_WIDTH / 100;
  memset(bar, '#', (size_t)filled);
  memset(bar + filled, '.', (size_t)(BAR_WIDTH - filled));
  bar[BAR_WIDTH] = '\0';
  fprintf(stderr, "\r[%s] %3d%% %-36s", bar, percent, text);
  fflush(stderr);
  barShown = 1;
  return !stopRequested;
}

static void endProgress(void) {
  if (barShown) fputc('\n', stderr);
  barShown = 0;
}

/* A transaction's status code as a message; null for success. */
static const char* failureText(uint32_t result) {
  switch (result) {
    case KESTO_RESULT_SUCCESS:
      return NULL;
    case KESTO_RESULT_STOPPED:
      return "stopped by the user";
    case KESTO_RESULT_VERIFY_FAILED:
      return "verify failed: a device byte differs from the HEX file";
    case KESTO_RESULT_NO_DEVICE:
      return "no device answered: check the cable, the target's power and its clock";
    default:
      return "unexpected result from the library";
  }
}

/* Runs one transaction; prints what went wrong and returns 0 on failure. Actions 8
 * and 16 answer with data below 256, which counts as success. */
static int run(Mem8051* image, int portBase, const Options* o, int action, int lockFlags,
               KestoProgressCallback progress, char** deviceName, uint32_t* result) {
  *result =
      kestoQM4870SPItransaction(image, portBase, (float)(o->clockMHz * 1e6), (uint32_t)o->maxSpiHz,
                                action, lockFlags, progress, deviceName);
  if (progress != NULL && *result == KESTO_RESULT_SUCCESS) progress("Done.", 100);
  endProgress();
  if (*result < 256 && (action == KESTO_ACTION_SIGNATURE || action == KESTO_ACTION_READ_LOCK))
    return 1;
  const char* failure = failureText(*result);
  if (failure == NULL) return 1;
  fprintf(stderr, "%s: %s (0x%08lX)\n", PROGRAM, failure, (unsigned long)*result);
  return 0;
}

static void printLockState(int flags) {
  static const char* const kWriteProtection[] = {"none",
                                                 "upper 512 bytes",
                                                 "upper 1024 bytes",
                                                 "upper 2048 bytes",
                                                 "upper 4096 bytes",
                                                 "upper 8192 bytes",
                                                 "upper 16384 bytes",
                                                 "all memory"};
  int size = (flags & KESTO_LOCK_WRITE_SIZE_MASK) >> KESTO_LOCK_WRITE_SIZE_SHIFT;
  printf("Lock state: 0x%02X (read protection %s, write protection %s, boot block %s)\n", flags,
         (flags & KESTO_LOCK_READ) ? "on" : "off", kWriteProtection[size],
         (flags & KESTO_LOCK_BOOT_BLOCK) ? "protected" : "unprotected");
}

/* A new empty image for the read-back, or null. */
static Mem8051* newImage(void) {
  Mem8051* image = malloc(sizeof *image);
  if (image != NULL && Mem8051Init(image, PAGE_SHIFT) == NULL) {
    free(image);
    image = NULL;
  }
  return image;
}

static void freeImage(Mem8051* image) {
  if (image == NULL) return;
  Mem8051Destroy(image);
  free(image);
}

/* The transaction programs only the device's 32 KiB; more would be lost unseen. */
static int fitsFlash(const Mem8051* image) {
  const Mem8051Span* span = image->spans.next;
  while (span != NULL && span->next != NULL) span = span->next;
  return span == NULL || span->last < FLASH_SIZE;
}

/* Identify, program and verify, read back, show the lock state. */
static int programDevice(const Options* o) {
  /* A number above the count would give the address of the port selected before. */
  int portBase = o->port <= kestoGetNumParPorts() ? kestoGetParPortBaseAdr(o->port) : 0;
  if (portBase == 0) {
    fprintf(stderr, "%s: there is no parallel port LPT%d\n", PROGRAM, o->port);
    return 0;
  }
  /* The library has shown why when it returns no image. */
  Mem8051* program = kestoReadHexFile(o->input, PAGE_SHIFT);
  if (program == NULL) return 0;
  if (!fitsFlash(program)) {
    fprintf(stderr, "%s: %s has data above 0x%04X, outside the device's flash\n", PROGRAM, o->input,
            FLASH_SIZE - 1);
    freeImage(program);
    return 0;
  }
  Mem8051* readBack = newImage();
  char* name = NULL;
  uint32_t result = 0;
  int ok = readBack != NULL;
  if (!ok) fprintf(stderr, "%s: out of memory\n", PROGRAM);

  ok = ok && run(NULL, portBase, o, KESTO_ACTION_SIGNATURE, 0, NULL, &name, &result);
  if (ok)
    printf("Device: %s, signature 0x%02X, on LPT%d at 0x%X\n", name, (unsigned)result, o->port,
           portBase);
  ok = ok && run(program, portBase, o, KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, o->lockFlags,
                 showProgress, NULL, &result);
  if (ok) printf("Programmed and verified %d pages from %s\n", program->usedPages, o->input);
  ok = ok && run(NULL, portBase, o, KESTO_ACTION_READ_LOCK, 0, NULL, NULL, &result);
  if (ok) printLockState((int)result);
  /* A read-protected device reads as 0x00 throughout: no read-back would show it. */
  if (ok && (result & KESTO_LOCK_READ)) {
    fprintf(stderr, "%s: the device is read-protected; it cannot be read back into %s\n", PROGRAM,
            o->output);
    ok = 0;
  }
  ok = ok && run(readBack, portBase, o, KESTO_ACTION_READ, 0, showProgress, NULL, &result);
  if (ok) {
    /* The library has shown why when writing fails. */
    ok = kestoWriteHexFile(readBack, o->output) == 0;
    if (ok) printf("Read the device back into %s\n", o->output);
  }

  free(name);
  freeImage(readBack);
  freeImage(program);
  return ok;
}

/* True when path can take the read-back: a regular file (a link to one counts) that
 * opens for writing, or a new file its folder lets us make; checked before the device
 * is touched, and nothing written. Says why not. */
static int outputWritable(const char* path) {
  struct stat st;
  int fd;
  if (stat(path, &st) == 0) {
    fd = S_ISREG(st.st_mode) ? open(path, O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
    if (!S_ISREG(st.st_mode)) errno = EINVAL;
  } else if (errno == ENOENT && lstat(path, &st) != 0) {
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) unlink(path);
  } else {
    fd = -1; /* also a link that points nowhere */
  }
  if (fd < 0) {
    fprintf(stderr, "%s: the read-back file %s cannot be written: %s\n", PROGRAM, path,
            errno == EINVAL ? "not a regular file" : strerror(errno));
    return 0;
  }
  close(fd);
  return 1;
}

static int usage(const char* problem) {
  fprintf(stderr,
          "%s: %s\n"
          "usage: %s [-c MHZ] [-p PORT] [-l FLAGS] [-s HZ] INPUT.hex OUTPUT.hex\n"
          "  -c MHZ    device clock, 3 to 24 MHz (default 14.7456)\n"
          "  -p PORT   parallel port number, 1 = LPT1 (default 1)\n"
          "  -l FLAGS  lock flags to write after verifying, 0 to 0x1F (default 0: unchanged)\n"
          "  -s HZ     highest SPI clock in Hz (default 300000)\n",
          PROGRAM, problem, PROGRAM);
  return 2;
}

/* Reads a whole number from text into [min, max]; 0 when it is not one. */
static int parseNumber(const char* text, unsigned long min, unsigned long max,
                       unsigned long* value) {
  char* end = NULL;
  errno = 0;
  *value = strtoul(text, &end, 0);
  return text[0] >= '0' && text[0] <= '9' && errno == 0 && *end == '\0' && *value >= min &&
         *value <= max;
}

static int parseOptions(int argc, char** argv, Options* o) {
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-' && strlen(argv[i]) == 2; i += 2) {
    const char* value = argv[i + 1];
    unsigned long number = 0;
    char* end = NULL;
    switch (argv[i][1]) {
      case 'c':
        o->clockMHz = strtod(value, &end);
        if (end == value || *end != '\0' || !(o->clockMHz >= 3.0 && o->clockMHz <= 24.0))
          return usage("the clock must be 3 to 24 MHz");
        break;
      case 'p':
        if (!parseNumber(value, 1, 3, &number)) return usage("the port must be 1, 2 or 3");
        o->port = (int)number;
        break;
      case 'l':
        if (!parseNumber(value, 0, 0x1F, &number)) return usage("lock flags are 0 to 0x1F");
        o->lockFlags = (int)number;
        break;
      case 's':
        if (!parseNumber(value, 1, 0xFFFFFFFFul, &number))
          return usage("the SPI clock must be a positive number of Hz");
        o->maxSpiHz = number;
        break;
      default:
        return usage("unknown option");
    }
  }
  if (argc - i != 2) return usage("give an input and an output HEX file");
  o->input = argv[i];
  o->output = argv[i + 1];
  return 0;
}

int main(int argc, char** argv) {
  Options options = {.clockMHz = 14.7456, .port = 1, .lockFlags = 0, .maxSpiHz = 300000};
  int problem = parseOptions(argc, argv, &options);
  if (problem != 0) return problem;
  signal(SIGINT, onInterrupt);
  setvbuf(stdout, NULL, _IOLBF, 0); /* results in order with the bar, also into a pipe */

  if (!outputWritable(options.output)) return 1;
  /* The library has shown why when the driver does not open. */
  if (!kestoInit()) return 1;
  int ok = programDevice(&options);
  /* Releasing can fail too (a device whose state was not kept): then nothing holds. */
  if (!kestoRelease()) {
    fprintf(stderr, "%s: the port could not be released cleanly\n", PROGRAM);
    ok = 0;
  }
  return ok ? 0 : 1;
}
