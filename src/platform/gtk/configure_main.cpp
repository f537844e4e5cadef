// gambolix_configure: the saver's configuration dialog on its own, storing the
// sound setting in the user's profile file, for desktops that launch a
// settings program and for the dialog's tests.
#include <cstdio>

#include "platform/gtk/configure_dialog.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/ini_profile.h"

int main() {
  IniProfile profile(IniProfile::DefaultPath());
  HeadlessHost host;
  host.iniProfile = &profile;
  host.echoBoxes = true;
  // 0 from the dialog means no display could be opened.
  return RunConfigureDialog(host, IniProfile::DefaultPath()) == 1 ? 0 : 1;
}
