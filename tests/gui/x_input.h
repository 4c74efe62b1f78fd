// A user's pointer and keyboard: events made by the X server's test extension on the
// toolkit's own connection, on the dialog's thread. Each call hands its events to the
// server and returns; the toolkit's loop handles them afterwards, as it handles a
// user's, never inside the step that sent them.
#pragma once

#include <string>

class wxWindow;

namespace kesto::test {

// The pointer moved to the point (screen pixels), the left button pressed and released.
void sendClick(int x, int y);
// The X server's keyboard focus given to the top-level window.
void sendKeyboardTo(wxWindow* topLevel);
// The key of this name ("Return", "Escape", "a") pressed and released; false when no
// key gives it without a modifier.
bool sendKey(const std::string& keyName);
// Each character's key pressed and released; false when one has no key of its own.
bool sendText(const std::string& text);
// Every event the server has made for the toolkit so far is in the toolkit's queue.
void fetchServerEvents();
// The toolkit has handled every event in its queue.
bool queuedEventsHandled();

}  // namespace kesto::test
