#include "engine/core/services.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool ShowBox(MessageSink& messages, bool condition, BoxKind kind, const char* title,
             const char* message, const char* detail) {
  if (!condition) return condition;
  std::string text = message ? message : "";
  if (detail) {
    text += " (";
    text += detail;
    text += ")";
  }
  text += "\n";
  messages.ShowMessageBox(kind, title, text);
  return condition;
}

}  // namespace

bool Services::ErrorBox(bool condition, const char* message, const char* detail) const {
  return ShowBox(messages_, condition, BoxKind::Error, "Error", message, detail);
}

bool Services::InfoBox(bool condition, const char* message, const char* detail) const {
  return ShowBox(messages_, condition, BoxKind::Information, "Information", message, detail);
}

void Services::ExitWithCode(ExitCode code, ExitNote note) {
  char line[64];
  std::snprintf(line, sizeof line, "Exiting with code %ld\n", long(ToInt(code)));
  DebugLog(line);
  exitCode_ = code;
  exitPending_ = true;
  if (code != ExitCode::Normal) failed_ = true;
  if (code == ExitCode::Normal || note == ExitNote::Shown || !reported_.insert(code).second) return;
  const char* meaning = ExitCodeMeaning(code);
  messages_.ReportLine("exit code " + std::to_string(ToInt(code)) + ": " +
                       (meaning ? meaning : "no such code"));
}

void Services::ClearExitRequest() {
  exitCode_ = ExitCode::Normal;
  exitPending_ = false;
  failed_ = false;
}

bool DebugLogEnabled() {
  static const bool enabled = [] {
    const char* value = std::getenv("GBX_DEBUG");
    return value && *value && *value != '0';
  }();
  return enabled;
}

void Services::DebugLog(const char* text) const {
  if (!text) return;
  if (traceSink) traceSink(text);
  if (!DebugLogEnabled()) return;
  std::fputs(text, stderr);
  const size_t n = std::char_traits<char>::length(text);
  if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
}
