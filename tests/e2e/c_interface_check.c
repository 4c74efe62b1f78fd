/* The public header as a C program sees it: it compiles as C on its own, its records
 * have the interface's layout, and the port exports link and answer as they must
 * before kestoInit. Prints each check that fails and exits 1; exits 0 when all hold. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kesto/kesto.h"

/* Gives 1 if the field has exactly the named type. The null pointer is never followed, since
   _Generic does not evaluate its first operand. An array counts as a pointer to its elements here,
   so the size of an array needs a check of its own. */
#define FIELD_IS(record, field, type) _Generic(((record*)0)->field, type : 1, default : 0)

/* Fields in their order, with their types. */
_Static_assert(offsetof(Mem8051, data) == 0, "data comes first");
_Static_assert(sizeof(((Mem8051*)0)->data) == 0x20000, "data holds 131072 bytes");
_Static_assert(FIELD_IS(Mem8051, data, uint8_t*), "data is of unsigned 8-bit bytes");
_Static_assert(offsetof(Mem8051, pageShift) == 0x20000, "pageShift follows data");
_Static_assert(FIELD_IS(Mem8051, pageShift, int32_t), "pageShift is signed 32-bit");
/* From here on only the order is checked, because the exact offset depends on the size and
   alignment of pointers. After pageShift, pageMap typically lies at 0x20008 with 8-byte pointers
   and at 0x20004 with 4-byte ones. */
_Static_assert(offsetof(Mem8051, pageShift) < offsetof(Mem8051, pageMap), "pageMap next");
_Static_assert(FIELD_IS(Mem8051, pageMap, int32_t*), "pageMap points to 32-bit flags");
_Static_assert(offsetof(Mem8051, pageMap) < offsetof(Mem8051, usedPages), "usedPages next");
_Static_assert(FIELD_IS(Mem8051, usedPages, int32_t), "usedPages is signed 32-bit");
_Static_assert(offsetof(Mem8051, usedPages) < offsetof(Mem8051, spans), "spans last");
_Static_assert(FIELD_IS(Mem8051, spans, Mem8051Span), "spans is a node held inside");
_Static_assert(offsetof(Mem8051Span, first) == 0, "first comes first");
_Static_assert(FIELD_IS(Mem8051Span, first, uint32_t), "first is unsigned 32-bit");
_Static_assert(FIELD_IS(Mem8051Span, last, uint32_t), "last is unsigned 32-bit");
_Static_assert(offsetof(Mem8051Span, first) < offsetof(Mem8051Span, last), "last next");
_Static_assert(FIELD_IS(Mem8051Span, next, Mem8051Span*), "next points to a node");
_Static_assert(offsetof(Mem8051Span, last) < offsetof(Mem8051Span, next), "next last");

_Static_assert(KESTO_RESULT_SUCCESS == 0x80000000u && KESTO_RESULT_STOPPED == 0x80000001u &&
                   KESTO_RESULT_VERIFY_FAILED == 0x80000004u &&
                   KESTO_RESULT_NO_DEVICE == 0x80000005u,
               "result codes");
_Static_assert(KESTO_ACTION_PROGRAM == 1 && KESTO_ACTION_VERIFY == 2 && KESTO_ACTION_READ == 4 &&
                   KESTO_ACTION_READ_LOCK == 8 && KESTO_ACTION_SIGNATURE == 16,
               "action codes");
/* A protection size n is stored as n << 1, so 3 becomes 0x06 and the largest, 7, fills the mask
   0x0E. The three parts share no bit and together make 0x1F. */
_Static_assert(KESTO_LOCK_READ == 0x01 && KESTO_LOCK_WRITE_SIZE_MASK == 0x0E &&
                   KESTO_LOCK_WRITE_SIZE_SHIFT == 1 && KESTO_LOCK_BOOT_BLOCK == 0x10,
               "lock flags");

/* The start record is kestoProgramDialog's twelve arguments, in its order. */
_Static_assert(FIELD_IS(KestoStartParameters, startAction, int) &&
                   FIELD_IS(KestoStartParameters, hexFile, const char*) &&
                   FIELD_IS(KestoStartParameters, clockMHz, float) &&
                   FIELD_IS(KestoStartParameters, enableClock, int),
               "start parameters' types");
_Static_assert(
    offsetof(KestoStartParameters, startAction) == 0 &&
        offsetof(KestoStartParameters, lockFlags) < offsetof(KestoStartParameters, hexFile) &&
        offsetof(KestoStartParameters, hexFile) < offsetof(KestoStartParameters, portNumber) &&
        offsetof(KestoStartParameters, clockMHz) < offsetof(KestoStartParameters, unattended) &&
        offsetof(KestoStartParameters, enableFile) < offsetof(KestoStartParameters, enableClock),
    "start parameters in the dialog's order");

/* Whether the arguments are those of the record in main, each in its place. */
static int startArguments(int startAction, int lockFlags, const char* hexFile, int portNumber,
                          float clockMHz, int unattended, int enableFile, int enableAction,
                          int enableDeviceInfo, int enableLock, int enablePort, int enableClock) {
  return startAction == KESTO_START_READ && lockFlags == 0x12 &&
         strcmp(hexFile, "board.hex") == 0 && portNumber == 2 && clockMHz == 14.7456f &&
         unattended == 1 && enableFile == 0 && enableAction == 1 && enableDeviceInfo == 0 &&
         enableLock == 1 && enablePort == 1 && enableClock == 0;
}

/* Passes as a progress callback only if its signature matches the header's type. The library never
   receives it; main calls it directly. */
static int going(const char* text, int percent) {
  return text != NULL && percent >= 0;
}

static int failures = 0;

/* A failed check is counted and the program goes on, so one run reports all failures and main
   turns the count into the exit code. */
static void check(int holds, const char* what) {
  if (!holds) {
    printf("failed: %s\n", what);
    ++failures;
  }
}

int main(void) {
  /* The exports of the library start and port access, with their exact types. */
  int (*init)(void) = kestoInit;
  int (*release)(void) = kestoRelease;
  uint8_t (*readPort)(uint16_t) = kestoRead;
  void (*writePort)(uint16_t, uint8_t) = kestoWrite;
  void (*wait)(uint32_t) = kestoWaitAtLeast;
  int (*count)(void) = kestoGetNumParPorts;
  uint16_t (*base)(int) = kestoGetParPortBaseAdr;
  uint16_t (*claimedBase)(int) = kestoGetClaimedPortBase;
  int (*simulation)(int) = kestoSetSimulationMode;
  KestoProgressCallback progress = going;

  check(init != NULL && progress("", 0), "function pointers");
  writePort(0x378, 0xC8);
  check(readPort(0x379) == 0, "kestoRead before kestoInit gives 0");
  check(count() == 1, "one port counted before kestoInit");
  check(base(1) == 0, "no address before kestoInit");
  check(claimedBase(1) == 0, "no claimed port before kestoInit");
  wait(1);
  check(simulation(7) == 7 && simulation(0) == 0, "kestoSetSimulationMode answers its flag");
  check(release() == 1, "kestoRelease without kestoInit gives 1");

  /* The real bench's exports: the cable, the ports, the doctor, the run's priority. */
  KestoPortInfo info;
  const char* (*pinout)(void) = kestoPinoutText;
  int (*portInfo)(int, KestoPortInfo*) = kestoGetParPortInfo;
  int (*doctor)(int, KestoFindingCallback, void*) = kestoDoctor;
  int (*priority)(int) = kestoSetRunPriority;
  check(pinout() != NULL && pinout()[0] != '\0', "kestoPinoutText gives a text");
  check(portInfo(1, &info) == 0, "no port information before kestoInit");
  check(doctor(1, NULL, NULL) == KESTO_LINE_NOT_CHECKED, "no line check before kestoInit");
  check(priority(KESTO_PRIORITY_REALTIME_QUIET) == KESTO_PRIORITY_NORMAL &&
            priority(KESTO_PRIORITY_NORMAL) == KESTO_PRIORITY_REALTIME_QUIET,
        "kestoSetRunPriority answers the mode before");

  /* Cables of one gang: one port by two spellings is refused, with the later one named. */
  const char* const onePort[] = {"lpt", "lpt:1"};
  const char* const twoPorts[] = {"lpt:1", "lpt:2"};
  int (*checkCables)(const char* const*, int, int*, char*, size_t) = kestoCheckCables;
  char why[128];
  int clash = 7;
  check(checkCables(onePort, 2, &clash, why, sizeof why) == 0 && clash == 1 &&
            strcmp(why, "LPT1 is also the cable lpt") == 0,
        "kestoCheckCables refuses one port named twice");
  check(checkCables(twoPorts, 2, &clash, why, sizeof why) == 1 && clash == -1 && why[0] == '\0',
        "kestoCheckCables lets two ports be");

  /* The time as the store and the log write it: "2026-12-31T18:03:07.123Z". */
  char now[KESTO_UTC_TIME_SIZE];
  void (*utcTime)(char*) = kestoUtcTime;
  memset(now, 'x', sizeof now);
  utcTime(now);
  check(strlen(now) == 24 && now[4] == '-' && now[10] == 'T' && now[19] == '.' && now[23] == 'Z',
        "kestoUtcTime writes the time to the millisecond in UTC");

  /* The dialog's start record spelled as its call's arguments, and where boxes go. */
  const KestoStartParameters start = {
      KESTO_START_READ, 0x12, "board.hex", 2, 14.7456f, 1, 0, 1, 0, 1, 1, 0};
  int (*dialog)(int, int, const char*, int, float, int, int, int, int, int, int, int) =
      kestoProgramDialog;
  check(dialog != NULL, "kestoProgramDialog's arguments");
  dialog = startArguments; /* the same list */
  check(dialog(KESTO_START_ARGUMENTS(start)), "the record as kestoProgramDialog's arguments");
  check(kestoSetMessageBoxes(KESTO_BOXES_ON_STDERR) == KESTO_BOXES_ON_DISPLAY &&
            kestoSetMessageBoxes(7) == KESTO_BOXES_ON_STDERR &&
            kestoSetMessageBoxes(KESTO_BOXES_ON_DISPLAY) == KESTO_BOXES_ON_DISPLAY,
        "kestoSetMessageBoxes answers the choice before; other values are the display");

  /* The library fills the record; C reads it through the header's layout. */
  Mem8051* mem = malloc(sizeof *mem);
  check(mem != NULL && Mem8051Init(mem, 7) == mem, "Mem8051Init");
  if (mem != NULL) {
    check(mem->data[0] == 0xFF && mem->data[0x1FFFF] == 0xFF, "data erased");
    check(mem->pageShift == 7, "pageShift stored");
    check(mem->pageMap != NULL && mem->pageMap[0] == 0 && mem->pageMap[511] == 0,
          "page map of 512 clear flags");
    check(mem->usedPages == 0, "no used page");
    check(mem->spans.first == 0 && mem->spans.last == 0 && mem->spans.next == NULL,
          "empty span list");
    Mem8051Destroy(mem);
    free(mem);
  }
  return failures == 0 ? 0 : 1;
}
