/*
 * Shows boxes, records failures and exit requests, and writes the debug log. Boxes and report
 * lines go out through `messages_`, while the outcome is kept in fields that last until
 * ClearExitRequest. Nothing here ends the program: an exit is only noted as pending.
 */
#include "engine/core/services.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// "message (detail)", or the message alone.
std::string BoxText(const char* message, const char* detail) {
  std::string text = message ? message : "";
  if (detail) {
    text += " (";
    text += detail;
    text += ")";
  }
  return text;
}

// A box's text as one line for a console: its line ends dropped at the end
// and spaces inside.
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

// Hands `condition` back so that a caller can test and report in one expression. The failure is
// marked only after the box is dismissed.
bool Services::ErrorBox(bool condition, const char* message, const char* detail) {
  if (!condition) return condition;
  const std::string text = BoxText(message, detail);
  messages_.ShowMessageBox(BoxKind::Error, "Error", text + "\n");
  MarkFailed(text);
  return condition;
}

bool Services::InfoBox(bool condition, const char* message, const char* detail) const {
  if (condition)
    messages_.ShowMessageBox(BoxKind::Information, "Information", BoxText(message, detail) + "\n");
  return condition;
}

void Services::MarkFailed(const std::string& why) {
  failed_ = true;
  // The first reason is kept; later ones, often its consequences, don't replace it.
  if (failureMessage_.empty()) failureMessage_ = OneLine(why);
}

void Services::ExitWithCode(ExitCode code, ExitNote note) {
  char line[64];
  std::snprintf(line, sizeof line, "Exiting with code %ld\n", long(ToInt(code)));
  DebugLog(line);
  exitCode_ = code;
  exitPending_ = true;
  // A later Normal request replaces the code but leaves `failed_` set.
  if (code != ExitCode::Normal) failed_ = true;
  // The insert stands last so that a request whose note is Shown doesn't use up the code's one
  // report line.
  if (code == ExitCode::Normal || note == ExitNote::Shown || !reported_.insert(code).second) return;
  const char* meaning = ExitCodeMeaning(code);
  messages_.ReportLine("exit code " + std::to_string(ToInt(code)) + ": " +
                       (meaning ? meaning : "no such code"));
}

void Services::ClearExitRequest() {
  exitCode_ = ExitCode::Normal;
  exitPending_ = false;
  failed_ = false;
  // `reported_` is kept, so a code already reported stays silent after this.
  failureMessage_.clear();
}

bool DebugLogEnabled() {
  // Read once, at the first call; a value that starts with '0' counts as off.
  static const bool enabled = [] {
    const char* value = std::getenv("GBX_DEBUG");
    return value && *value && *value != '0';
  }();
  return enabled;
}

void Services::DebugLog(const char* text) const {
  if (!text) return;
  // The sink gets the text even when the environment leaves the log off.
  if (traceSink) traceSink(text);
  if (!DebugLogEnabled()) return;
  std::fputs(text, stderr);
  const size_t n = std::char_traits<char>::length(text);
  if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
}
