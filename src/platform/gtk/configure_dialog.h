#pragma once
// The saver's configuration dialog on GTK 3: caption "About Gambolix
// Screensavers", bitmap 102 stretched into a black frame, the centred text
// "A Gambolix Screensaver" and the "Sound Effects" check box; the movie
// chooser; the session's minutes and schedule below. Every control opens
// with its stored setting, and OK stores them all (minutes out of range or a
// bad schedule line are refused with the reason, nothing stored); Cancel, Esc and the close
// box close the dialog storing nothing. An OK that cannot store the setting
// says so and leaves the dialog open.
#include <string>

class Host;

// Shows the dialog modally and returns its result: 1 once OK has stored the
// box's state through `host`; 2 when it was cancelled, nothing stored; 0
// when no display could be opened (after a message box through `host`),
// with nothing stored. `settingsFile` names the
// file in the message shown when the setting cannot be stored.
[[nodiscard]] int RunConfigureDialog(Host& host, const std::string& settingsFile = "");
