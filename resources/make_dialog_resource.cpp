// Writes dialog 2003 in the resource compiler's language from the dialog's
// one description (configure_dialog_template.h), so the Windows dialog and
// every other front-end's are laid out alike.
//
// Usage: make_dialog_resource OUTPUT_FILE
#include <cstdio>
#include <fstream>
#include <string>

#include "resources/configure_dialog_template.h"

namespace {

// A text as a resource-script string: quotes doubled.
std::string Quoted(const char* text) {
  // A null text gives the empty string "", so a control without text still fills its place in the
  // statement. For example, say "hi" comes out as "say ""hi""".
  std::string s = "\"";
  for (const char* p = text ? text : ""; *p; ++p)
    s += *p == '"' ? std::string("\"\"") : std::string(1, *p);
  return s + "\"";
}

// The place begins with a comma because a text comes before it in the statements that use it: the
// OK button becomes DEFPUSHBUTTON "OK", 1, 31, 108, 50, 14.
std::string ControlLine(const DialogControl& c) {
  const std::string place = ", " + std::to_string(c.id) + ", " + std::to_string(c.x) + ", " +
                            std::to_string(c.y) + ", " + std::to_string(c.width) + ", " +
                            std::to_string(c.height);
  switch (c.kind) {
    case DialogControlKind::DefaultPushButton:
      return "  DEFPUSHBUTTON " + Quoted(c.text) + place;
    case DialogControlKind::PushButton:
      return "  PUSHBUTTON " + Quoted(c.text) + place;
    case DialogControlKind::BlackFrame:
      // A CONTROL statement wants the class and style between the id and the coordinates, so the
      // ready-made place cannot be used here.
      return "  CONTROL " + Quoted(c.text) + ", " + std::to_string(c.id) +
             ", \"Static\", SS_BLACKFRAME, " + std::to_string(c.x) + ", " + std::to_string(c.y) +
             ", " + std::to_string(c.width) + ", " + std::to_string(c.height);
    case DialogControlKind::CentredText:
      return "  CTEXT " + Quoted(c.text) + place;
    case DialogControlKind::AutoCheckBox:
      return "  AUTOCHECKBOX " + Quoted(c.text) + place;
  }
  // Reached only by a value outside the enumeration. With no default case, a compiler can warn
  // when a new kind is not handled.
  return std::string();
}

// Here the place has no leading comma, since EDITTEXT takes no text and starts with the id.
std::string SessionLine(const SessionControl& c) {
  const std::string place = std::to_string(c.id) + ", " + std::to_string(c.x) + ", " +
                            std::to_string(c.y) + ", " + std::to_string(c.width) + ", " +
                            std::to_string(c.height);
  switch (c.kind) {
    case SessionControlKind::Label:
      return "  LTEXT " + Quoted(c.text) + ", " + place;
    case SessionControlKind::MinutesEdit:
      return "  EDITTEXT " + place + ", ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP";
    case SessionControlKind::ScheduleEdit:
      // ES_WANTRETURN lets Enter start a new line, and so a new rule, instead of pressing the
      // default button, OK.
      return "  EDITTEXT " + place +
             ", ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN | WS_VSCROLL | "
             "WS_TABSTOP";
  }
  return std::string();
}

// The movie chooser's column, without the preview picture (the Windows
// dialog names the movie by its path).
std::string MovieLine(const MovieControl& c) {
  const std::string place = std::to_string(c.id) + ", " + std::to_string(c.x) + ", " +
                            std::to_string(c.y) + ", " + std::to_string(c.width) + ", " +
                            std::to_string(c.height);
  switch (c.kind) {
    case MovieControlKind::PreviewFrame:
      // The empty line tells main to leave this control out.
      return std::string();
    case MovieControlKind::Caption:
      return "  CTEXT " + Quoted(c.text) + ", " + place;
    case MovieControlKind::PathEdit:
      return "  EDITTEXT " + place + ", ES_AUTOHSCROLL | WS_TABSTOP";
    case MovieControlKind::ChooseButton:
      return "  PUSHBUTTON " + Quoted(c.text) + ", " + place;
  }
  return std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_dialog_resource OUTPUT_FILE\n");
    return 2;
  }
  std::string text =
      "// Made by make_dialog_resource from resources/configure_dialog_template.h.\n"
      "#include <windows.h>\n\n";
  // The dialog grows by both added areas: 172 + 132 = 304 units wide and 129 + 88 = 217 high.
  text += std::to_string(kConfigureDialogId) + " DIALOG 0, 0, " +
          std::to_string(kConfigureDialogWidth + kMovieChooserWidth) + ", " +
          std::to_string(kConfigureDialogHeight + kSessionBandHeight) + "\n";
  text += "STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU\n";
  text += "CAPTION " + Quoted(kConfigureDialogCaption) + "\n";
  text += "FONT " + std::to_string(kConfigureDialogFontPoints) + ", " +
          Quoted(kConfigureDialogFont) + "\n";
  text += "BEGIN\n";
  // Windows takes the tab order from the order of these statements, so reordering an array or
  // these loops changes it.
  for (const DialogControl& c : kConfigureDialogControls) text += ControlLine(c) + "\n";
  for (const SessionControl& c : kSessionControls) text += SessionLine(c) + "\n";
  // Last in the focus order: the controls above keep their places in it.
  for (const MovieControl& c : kMovieChooserControls)
    if (const std::string line = MovieLine(c); !line.empty()) text += line + "\n";
  text += "END\n";
  // Binary mode keeps each line end a single newline on every platform.
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so the one test below catches a failed open, write or flush.
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_dialog_resource: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
