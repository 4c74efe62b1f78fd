#include "tests/gui/x_input.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/window.h>

namespace kesto::test {
namespace {

Display* toolkitDisplay() {
  return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

// No modifier is pressed here: a keysym only its shifted key gives is refused.
bool sendKeysym(KeySym keysym) {
  Display* display = toolkitDisplay();
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (code == 0 || XkbKeycodeToKeysym(display, code, 0, 0) != keysym) return false;
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
  return true;
}

}  // namespace

void sendClick(int x, int y) {
  Display* display = toolkitDisplay();
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, Button1, True, CurrentTime);
  XTestFakeButtonEvent(display, Button1, False, CurrentTime);
  XFlush(display);
}

void sendKeyboardTo(wxWindow* topLevel) {
  GdkWindow* window = gtk_widget_get_window(static_cast<GtkWidget*>(topLevel->GetHandle()));
  // A window gone from the screen meanwhile refuses the focus; that is no fault here.
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  XSetInputFocus(toolkitDisplay(), GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
  gdk_x11_display_error_trap_pop_ignored(display);
}

bool sendKey(const std::string& keyName) {
  const KeySym keysym = XStringToKeysym(keyName.c_str());
  return keysym != NoSymbol && sendKeysym(keysym);
}

bool sendText(const std::string& text) {
  for (const char c : text) {
    // The keysym of a Latin-1 character is its code.
    if (!sendKeysym(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

void fetchServerEvents() {
  // The server makes a test event while it serves the request and sends it before
  // the reply to any later request: a round trip brings every one in.
  gdk_display_sync(gdk_display_get_default());
}

bool queuedEventsHandled() {
  return !gdk_events_pending();
}

}  // namespace kesto::test
