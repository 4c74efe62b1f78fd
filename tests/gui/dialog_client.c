/* A program of a user of the library: loads libkesto.so at run time, starts it and
 * runs the dialog unattended, then unloads it; as many times as asked.
 * dialog_client LIBRARY HEXFILE TIMES; the exit code is the last dialog's answer. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int (*Init)(void);
typedef int (*Dialog)(int, int, const char*, int, float, int, int, int, int, int, int, int);

/* A function of the library; C has no cast from dlsym's pointer to a function's. */
static void function(void* library, const char* name, void* function, size_t size) {
  void* address = dlsym(library, name);
  memcpy(function, &address, size);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: dialog_client LIBRARY HEXFILE TIMES\n");
    return 2;
  }
  int answer = 2;
  for (int i = 0; i < atoi(argv[3]); ++i) {
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
      fprintf(stderr, "%s\n", dlerror());
      return 2;
    }
    Init init, release;
    Dialog dialog;
    function(library, "kestoInit", &init, sizeof init);
    function(library, "kestoRelease", &release, sizeof release);
    function(library, "kestoProgramDialog", &dialog, sizeof dialog);
    if (init == NULL || release == NULL || dialog == NULL || !init()) return 2;
    answer = dialog(1, 0, argv[2], 1, 24.0f, 1, 1, 1, 1, 1, 1, 1);
    release();
    dlclose(library);
  }
  return answer;
}
