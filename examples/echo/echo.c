/*
 * Serial echo for a QM4870 board: every byte received on the UART at 9600 baud,
 * 8N1, is sent back.
 *
 * Timer 1 in 8-bit auto-reload mode makes the baud rate: clock / 384 / (256 - TH1)
 * with SMOD = 0, so the 14.7456 MHz crystal gives 9600 baud with TH1 = 256 - 4.
 */
#include <8051.h>

#define CLOCK_HZ 14745600UL
#define BAUD 9600UL
#define TIMER1_RELOAD ((unsigned char)(256 - CLOCK_HZ / 384 / BAUD))

void main(void) {
  TMOD = (TMOD & 0x0F) | 0x20; /* timer 1: 8-bit auto-reload */
  TH1 = TIMER1_RELOAD;
  TL1 = TIMER1_RELOAD;
  TR1 = 1;
  SCON = 0x50; /* mode 1 (8-bit UART), receiver on */
  for (;;) {
    unsigned char c;
    while (!RI) {
    }
    c = SBUF;
    RI = 0;
    SBUF = c;
    while (!TI) {
    }
    TI = 0;
  }
}
