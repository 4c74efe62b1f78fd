/* Every function the library's interface names, as a C program links it from
 * libkesto.so: each one is exported by its own name (the dynamic linker finds it by
 * name) and comes from libkesto.so itself. Prints each one that does not and exits 1;
 * exits 0 when all do. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "kesto/kesto.h"

typedef void (*Function)(void);

#define EXPORT(name) {#name, (Function)name}

static const struct {
  const char* name;
  Function linked;
} kExports[] = {
    /* library start and stop, port access, waits, simulation flag */
    EXPORT(kestoInit), EXPORT(kestoRelease), EXPORT(kestoRead), EXPORT(kestoWrite),
    EXPORT(kestoGetNumParPorts), EXPORT(kestoGetParPortBaseAdr), EXPORT(kestoGetClaimedPortBase),
    EXPORT(kestoWaitAtLeast), EXPORT(kestoSetSimulationMode),
    /* the transaction and the flash test */
    EXPORT(kestoQM4870SPItransaction), EXPORT(kestoQM4870PerformFlashTest),
    /* the memory image and its HEX files */
    EXPORT(Mem8051Init), EXPORT(Mem8051AddSpan), EXPORT(Mem8051DeleteSpan),
    EXPORT(Mem8051Destroy), EXPORT(kestoWriteTo8051Mem), EXPORT(kestoReadFrom8051Mem),
    EXPORT(kestoReadHexFile), EXPORT(kestoWriteHexFile),
    /* the dialog, and the boxes */
    EXPORT(kestoProgramDialog), EXPORT(kestoMessageBox), EXPORT(kestoMessageBeep),
    EXPORT(kestoSetMessageBoxes),
};

int main(void) {
  int failures = 0;
  for (size_t i = 0; i < sizeof kExports / sizeof kExports[0]; ++i) {
    void* found = dlsym(RTLD_DEFAULT, kExports[i].name);
    Function function = NULL;
    Dl_info where;
    memcpy(&function, &found, sizeof function); /* POSIX: dlsym's object pointer is one */
    if (found == NULL || function != kExports[i].linked) {
      printf("%s is not exported by name\n", kExports[i].name);
      ++failures;
    } else if (dladdr(found, &where) == 0 || where.dli_fname == NULL ||
               strstr(where.dli_fname, "libkesto.so") == NULL) {
      printf("%s does not come from libkesto.so\n", kExports[i].name);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
