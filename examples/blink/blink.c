/*
 * LED blinker for a QM4870 board: toggles P1.0 every 500 ms.
 *
 * Timer 0 runs in 16-bit mode on the machine cycle (clock / 12). At the usual
 * 14.7456 MHz crystal that is 1228800 counts a second, so 61440 counts make
 * exactly 50 ms and ten of them half a second.
 */
#include <8051.h>

#define CLOCK_HZ 14745600UL
#define TICK_COUNTS (CLOCK_HZ / 12 / 20) /* 50 ms */
#define TICK_RELOAD (0x10000UL - TICK_COUNTS)
#define TICKS_PER_TOGGLE 10

static void waitTick(void) {
  TH0 = TICK_RELOAD >> 8;
  TL0 = TICK_RELOAD & 0xFF;
  TF0 = 0;
  TR0 = 1;
  while (!TF0) {
  }
  TR0 = 0;
}

void main(void) {
  TMOD = (TMOD & 0xF0) | 0x01; /* timer 0: 16-bit timer, no gate */
  for (;;) {
    unsigned char tick;
    for (tick = 0; tick < TICKS_PER_TOGGLE; tick++) {
      waitTick();
    }
    P1_0 = !P1_0;
  }
}
