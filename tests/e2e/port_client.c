/* A program that uses the library's port exports as any C caller would, and prints
 * what it sees, one "key value" line at a time.
 *
 *   port_client session  kestoInit, the port count and LPT1's address, a byte through
 *                        the data and status registers, programming enable to the
 *                        device on LPT1 and the echo it answers, kestoRelease
 *   port_client hold     kestoInit, then kestoRelease when standard input ends
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "kesto/kesto.h"

/* Data register lines SCK and MOSI, and MISO on the status register. */
enum { kSck = 0x10, kMosi = 0x20, kMiso = 0x20 };
/* Data register values: idle, reset line high, reset line low, SCK low while running. */
enum { kIdle = 0xC8, kSequence = 0xC9, kResetLow = 0x89, kClockLow = 0x49 };
/* Half a bit: slow enough for any device clock the target takes. */
enum { kHalfBitUs = 5 };

static uint16_t lpt1;

static void data(uint8_t value) {
  kestoWrite(lpt1, value);
}

static uint8_t status(void) {
  return kestoRead((uint16_t)(lpt1 + 1));
}

/* The device's serial logic reset by a low pulse on the reset line, then one 32-bit
 * word clocked in MSB first, MISO sampled before each rising SCK edge. */
static uint32_t exchange(uint32_t word) {
  uint32_t received = 0;
  for (int i = 0; i < 32; ++i) {
    const uint8_t mosi = ((word >> (31 - i)) & 1u) != 0 ? kMosi : 0;
    data((uint8_t)(kClockLow | mosi));
    kestoWaitAtLeast(kHalfBitUs);
    received = received << 1 | ((status() & kMiso) != 0 ? 1u : 0u);
    data((uint8_t)(kClockLow | kSck | mosi));
    kestoWaitAtLeast(kHalfBitUs);
  }
  data(kClockLow);
  return received;
}

static void resetPulse(void) {
  data(kSequence);
  kestoWaitAtLeast(20);
  data(kResetLow);
  kestoWaitAtLeast(250);
  data(kSequence);
}

static int session(void) {
  printf("before %u %d 0x%04X\n", (unsigned)kestoRead(0x379), kestoGetNumParPorts(),
         (unsigned)kestoGetParPortBaseAdr(1));
  printf("init %d\n", kestoInit());
  printf("ports %d\n", kestoGetNumParPorts());
  lpt1 = kestoGetParPortBaseAdr(1);
  printf("base 0x%04X\n", (unsigned)lpt1);

  data(kIdle);
  printf("data 0x%02X\n", (unsigned)kestoRead(lpt1));
  printf("status 0x%02X\n", (unsigned)status());

  /* Programming enable: 0xAC 0x53 xx yy; the device echoes 0x53 during the third byte. */
  resetPulse();
  data(kClockLow);
  kestoWaitAtLeast(kHalfBitUs);
  const uint32_t answer = exchange(0xAC530000u);
  printf("echo 0x%02X\n", (unsigned)((answer >> 8) & 0xFF));

  resetPulse();
  data(kIdle);
  kestoWrite((uint16_t)(lpt1 + 2), 0x00);
  printf("release %d\n", kestoRelease());
  return 0;
}

static int hold(void) {
  printf("init %d\n", kestoInit());
  fflush(stdout);
  while (getchar() != EOF) {
  }
  printf("release %d\n", kestoRelease());
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "session") == 0) return session();
  if (argc == 2 && strcmp(argv[1], "hold") == 0) return hold();
  fputs("usage: port_client session|hold\n", stderr);
  return 2;
}
