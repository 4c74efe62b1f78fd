/* Answers a box on the X display as a user at the keyboard would: waits until a
 * window with the given title is shown, gives it the keyboard and presses a key, again
 * while the window stays (a box still setting itself up may miss the first press).
 *
 *   x_answer TITLE KEY    KEY is a keysym name: Return, Escape, ...
 *
 * Exits 0 once the window went away after a press, 1 when no such window came or it
 * stayed for a minute, 2 on a wrong command line or no display. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

enum { kTriesPerSecond = 20, kSeconds = 60 };

/* A window may go away while it is looked at or answered (a box closing, the dialog
 * redrawing): the request that names it fails, which is no fault here. Without this
 * handler Xlib would end the program on that error. */
static int ignoreError(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

static int hasTitle(Display* display, Window window, const char* title) {
  XTextProperty name;
  int found = 0;
  if (XGetWMName(display, window, &name) != 0 && name.value != NULL) {
    found = strcmp((const char*)name.value, title) == 0;
    XFree(name.value);
  }
  return found;
}

/* A shown window with the title, searched depth first below window; 0 when none. */
static Window findShown(Display* display, Window window, const char* title) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) != 0 &&
      attributes.map_state == IsViewable && hasTitle(display, window, title)) {
    return window;
  }
  Window root, parent, *children = NULL;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count && found == 0; ++i) {
      found = findShown(display, children[i], title);
    }
    if (children != NULL) XFree(children);
  }
  return found;
}

static void nextTry(void) {
  const struct timespec step = {0, 1000000000L / kTriesPerSecond};
  nanosleep(&step, NULL);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: x_answer TITLE KEY\n");
    return 2;
  }
  const KeySym key = XStringToKeysym(argv[2]);
  Display* display = XOpenDisplay(NULL);
  if (key == NoSymbol || display == NULL) {
    fprintf(stderr, "x_answer: %s\n", display == NULL ? "no display" : "no such key");
    return 2;
  }
  XSetErrorHandler(ignoreError);
  Window box = 0;
  for (int i = 0; i < kTriesPerSecond * kSeconds && box == 0; ++i) {
    box = findShown(display, DefaultRootWindow(display), argv[1]);
    if (box == 0) nextTry();
  }
  if (box == 0) {
    fprintf(stderr, "x_answer: no window \"%s\" was shown\n", argv[1]);
    XCloseDisplay(display);
    return 1;
  }
  const KeyCode code = XKeysymToKeycode(display, key);
  int gone = 0;
  for (int i = 0; i < kSeconds && !gone; ++i) {
    XSetInputFocus(display, box, RevertToParent, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    for (int j = 0; j < kTriesPerSecond && !gone; ++j) {
      nextTry();
      gone = findShown(display, DefaultRootWindow(display), argv[1]) != box;
    }
  }
  if (!gone) fprintf(stderr, "x_answer: the window \"%s\" stayed\n", argv[1]);
  XCloseDisplay(display);
  return gone ? 0 : 1;
}
