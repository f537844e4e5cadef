// gambolix-configure: the saver's configuration dialog, which gambolix /c
// starts; it stores the settings in the user's profile file.
#include "platform/gtk/configure_dialog.h"
#include "platform/headless/ini_profile.h"
#include "platform/sdl/sdl_host.h"

int main() {
  SdlHost host(IniProfile::DefaultPath());
  // 0 from the dialog means no display could be opened; a cancelled dialog
  // is no failure.
  return RunConfigureDialog(host, IniProfile::DefaultPath()) == 0 ? 1 : 0;
}
