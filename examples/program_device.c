/*
 * kesto-program: programs an Intel HEX file into a QM4870, verifies it, shows the
 * device and its lock state and reads the whole device back into a second HEX file
 * (refused for a read-protected device, which reads as 0x00).
 *
 *   kesto-program [-c MHZ] [-p PORT] [-l FLAGS] [-s HZ] INPUT.hex OUTPUT.hex
 *
 * It uses nothing but the public interface in kesto/kesto.h: two runs of the library,
 * program-and-verify and read, which check the inputs, load the HEX file, query the
 * device, ask, run the transaction and write the read-back; this program only answers
 * and shows what they report. Both runs are prepared before the device is touched, so
 * that a bad INPUT.hex or an OUTPUT.hex that cannot be written stops it first. Ctrl-C
 * stops the running transaction cleanly: the device is released before the program
 * ends.
 */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <kesto/kesto.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define PROGRAM "kesto-program"
#define BAR_WIDTH 30
#define LOCK_FLAGS_ALL (KESTO_LOCK_READ | KESTO_LOCK_WRITE_SIZE_MASK | KESTO_LOCK_BOOT_BLOCK)

typedef struct Options {
  float clockMHz;
  int port;
  int lockFlags;
  uint32_t maxSpiHz; /* 0: the device's bound */
  const char* input;
  const char* output;
} Options;

/* What the runs reported, for the sink's callbacks and the summary. */
typedef struct View {
  const Options* options;
  int terminal;           /* stderr is a terminal: the bar is redrawn in place */
  int barShown;
  int percent;            /* the bar's percentage in this run, which never goes back */
  char step[64];          /* the step the bar shows, to tell a new one off a pipe */
  int reports;            /* device reports so far */
  int problemInput;       /* KESTO_INPUT_* of the last problem told */
  char lockStatus[2][64]; /* the lock state of the last device report */
} View;

static volatile sig_atomic_t stopRequested = 0;

static void onInterrupt(int signal) {
  (void)signal;
  stopRequested = 1;
}

/* Draws the progress bar: on a terminal one line redrawn over the last one, else one
 * line for each new step. The bar never goes back within a run. */
static void drawBar(View* view, const char* text, int percent) {
  char bar[BAR_WIDTH + 1];
  if (percent < view->percent) percent = view->percent;
  view->percent = percent;
  int newStep = strcmp(text, view->step) != 0;
  snprintf(view->step, sizeof view->step, "%s", text);
  if (!view->terminal && !newStep) return;
  int filled = percent * BAR_WIDTH / 100;
  memset(bar, '#', (size_t)filled);
  memset(bar + filled, '.', (size_t)(BAR_WIDTH - filled));
  bar[BAR_WIDTH] = '\0';
  if (view->terminal) {
    fprintf(stderr, "\r[%s] %3d%% %-36s", bar, percent, text);
    view->barShown = 1;
  } else {
    fprintf(stderr, "[%s] %3d%% %s\n", bar, percent, text);
  }
  fflush(stderr);
}

/* A run starts with an empty bar. */
static void startBar(View* view) {
  view->percent = 0;
  view->step[0] = '\0';
}

/* Ends the bar's line, so that other output starts on a line of its own. */
static void endBar(View* view) {
  if (view->barShown) fputc('\n', stderr);
  view->barShown = 0;
}

/* ---- The sink: how this program shows a run and answers it ------------------------ */

/* Answering 0 stops the transaction at its next step. */
static int onProgress(void* context, const char* text, int percent) {
  drawBar(context, text, percent);
  return !stopRequested;
}

/* OUTPUT.hex is always written; an empty INPUT.hex is not programmed, and a
 * read-protected device is not read (it would give zeros). A no ends the run: say why. */
static int onQuestion(void* context, int question, const char* caption, const char* text) {
  int yes = question == KESTO_QUESTION_OVERWRITE;
  endBar(context);
  if (!yes) fprintf(stderr, "%s: %s no\n", caption, text);
  return yes;
}

static void onProblem(void* context, int input, const char* caption, const char* text) {
  View* view = context;
  endBar(view);
  fprintf(stderr, "%s: %s\n", caption, text);
  view->problemInput = input;
}

/* The device's name when it is first seen; its lock state as last seen (the run asks
 * the device before and after each transaction). */
static void onDevice(void* context, const KestoDeviceReport* report) {
  View* view = context;
  if (view->reports++ == 0) {
    endBar(view);
    printf("Device: %s, signature 0x%02X, on LPT%d at 0x%X\n", report->name,
           (unsigned)report->signature, report->portNumber, (unsigned)report->portBase);
  }
  for (int i = 0; i < 2; ++i) {
    snprintf(view->lockStatus[i], sizeof view->lockStatus[i], "%s", report->lockStatus[i]);
  }
}

static void onSkippedText(void* context, long characters, long line) {
  View* view = context;
  endBar(view);
  fprintf(stderr, "%s: warning: %s: %ld %s between records skipped, from line %ld\n", PROGRAM,
          view->options->input, characters, characters == 1 ? "character" : "characters", line);
}

/* A run's end: a success fills the bar with the result, a failure says why (a refusal
 * has been told as a problem or a question already). */
static void onFinished(void* context, int outcome, uint32_t code, const char* message) {
  View* view = context;
  (void)code;
  if (outcome == KESTO_RUN_SUCCEEDED) drawBar(view, message, 100);
  endBar(view);
  if (outcome != KESTO_RUN_SUCCEEDED && *message != '\0')
    fprintf(stderr, "%s: %s\n", PROGRAM, message);
}

static KestoRunSink sinkOf(View* view) {
  KestoRunSink sink = {.size = sizeof sink,
                       .context = view,
                       .progress = onProgress,
                       .ask = onQuestion,
                       .problem = onProblem,
                       .device = onDevice,
                       .skippedText = onSkippedText,
                       .finished = onFinished};
  return sink;
}

static KestoRunRequest requestOf(const Options* o, int action, const char* hexFile) {
  KestoRunRequest request = {.size = sizeof request,
                             .action = action,
                             .hexFile = hexFile,
                             .portNumber = o->port,
                             .clockMHz = o->clockMHz,
                             .lockFlags = o->lockFlags,
                             .maxSpiHz = o->maxSpiHz};
  return request;
}

/* ---- The device ------------------------------------------------------------------ */

/* Programs and verifies, then reads back; the outcome of the first run that did not
 * succeed, else success. */
static int runOnDevice(const KestoPreparedRun* program, const KestoPreparedRun* read, View* view,
                       const KestoRunSink* sink) {
  const Options* o = view->options;
  /* The library has shown why when the driver does not open. */
  if (!kestoInit()) return KESTO_RUN_FAILED;
  startBar(view);
  int outcome = kestoRunOnPort(program, o->port, sink);
  if (outcome == KESTO_RUN_SUCCEEDED) {
    printf("Programmed and verified %s\n", o->input);
    /* The lock state programming left, when the device was asked again after it. */
    if (view->reports > 1)
      printf("Lock state: %s\n            %s\n", view->lockStatus[0], view->lockStatus[1]);
    startBar(view);
    outcome = kestoRunOnPort(read, o->port, sink);
    if (outcome == KESTO_RUN_SUCCEEDED) printf("Read the device back into %s\n", o->output);
  }
  /* Releasing can fail too (a device whose state was not kept): then nothing holds. */
  if (!kestoRelease()) {
    fprintf(stderr, "%s: the port could not be released cleanly\n", PROGRAM);
    outcome = KESTO_RUN_FAILED;
  }
  return outcome;
}

/* ---- Command line ------------------------------------------------------------------ */

static void printUsage(void) {
  fprintf(stderr,
          "usage: %s [-c MHZ] [-p PORT] [-l FLAGS] [-s HZ] INPUT.hex OUTPUT.hex\n"
          "  -c MHZ    device clock, %g to %g MHz (default 14.7456)\n"
          "  -p PORT   parallel port number, 1 = LPT1 (default 1)\n"
          "  -l FLAGS  lock flags to write after verifying, 0 to 0x%02X (default 0: unchanged)\n"
          "  -s HZ     highest SPI clock in Hz (default %u)\n",
          PROGRAM, KESTO_MIN_CLOCK_MHZ, KESTO_MAX_CLOCK_MHZ, LOCK_FLAGS_ALL,
          (unsigned)KESTO_MAX_SPI_HZ);
}

static int usage(const char* problem) {
  fprintf(stderr, "%s: %s\n", PROGRAM, problem);
  printUsage();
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

/* The options into o; 0, or the exit code after the usage message. The clock's range
 * is the run's to check. */
static int parseOptions(int argc, char** argv, Options* o) {
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-' && strlen(argv[i]) == 2; i += 2) {
    const char* value = argv[i + 1];
    unsigned long number = 0;
    char* end = NULL;
    switch (argv[i][1]) {
      case 'c':
        o->clockMHz = strtof(value, &end);
        if (end == value || *end != '\0') return usage("the clock must be a number of MHz");
        break;
      case 'p':
        if (!parseNumber(value, 1, 3, &number)) return usage("the port must be 1, 2 or 3");
        o->port = (int)number;
        break;
      case 'l':
        if (!parseNumber(value, 0, LOCK_FLAGS_ALL, &number))
          return usage("lock flags are 0 to 0x1F");
        o->lockFlags = (int)number;
        break;
      case 's':
        if (!parseNumber(value, 1, 0xFFFFFFFFul, &number))
          return usage("the SPI clock must be a positive number of Hz");
        o->maxSpiHz = (uint32_t)number;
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

/* The exit code of an outcome: a refusal is this run's failure, but a refused clock is
 * the command line's. */
static int exitCode(int outcome, const View* view) {
  if (outcome == KESTO_RUN_SUCCEEDED) return 0;
  if (outcome == KESTO_RUN_REFUSED && view->problemInput == KESTO_INPUT_CLOCK) {
    printUsage();
    return 2;
  }
  return 1;
}

int main(int argc, char** argv) {
  Options options = {.clockMHz = 14.7456f, .port = 1};
  int problem = parseOptions(argc, argv, &options);
  if (problem != 0) return problem;
  signal(SIGINT, onInterrupt);
  setvbuf(stdout, NULL, _IOLBF, 0); /* results in order with the bar, also into a pipe */

  View view = {.options = &options,
               .terminal = isatty(STDERR_FILENO),
               .problemInput = KESTO_INPUT_NONE};
  KestoRunSink sink = sinkOf(&view);
  KestoRunRequest programRequest =
      requestOf(&options, KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, options.input);
  KestoRunRequest readRequest = requestOf(&options, KESTO_ACTION_READ, options.output);
  /* Both prepared before the driver opens: the sink has been told why one is not. */
  int outcome = KESTO_RUN_SUCCEEDED;
  KestoPreparedRun* program = kestoPrepareRun(&programRequest, &sink, &outcome);
  KestoPreparedRun* read = program != NULL ? kestoPrepareRun(&readRequest, &sink, &outcome) : NULL;
  if (read != NULL) outcome = runOnDevice(program, read, &view, &sink);
  if (read != NULL) kestoReleaseRun(read);
  if (program != NULL) kestoReleaseRun(program);
  return exitCode(outcome, &view);
}
