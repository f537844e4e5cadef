/*
 * Keeps the process-wide reporting state: the bound host, the last exit request and the trace
 * sink. ErrorBox and InfoBox both go through ShowBox. ExitWithCode traces its code and then only
 * records it, so nothing ends until a caller polls ExitPending and acts on it.
 */
#include "engine/shell/services.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/platform/host.h"

namespace {

Host* theServiceHost = nullptr;

// The exit request is process-wide: the code of the last request, and whether
// one is pending.
struct ExitRequest {
  int32_t code = 0;
  bool pending = false;
};
ExitRequest theExitRequest;

int ShowBox(int condition, BoxKind kind, const char* title, const char* message,
            const char* detail) {
  // The caller's own value comes back either way, so a call can stand inside an if and show the
  // box on the same test.
  if (!condition) return condition;
  std::string text = message ? message : "";
  if (detail) {
    text += " (";
    text += detail;
    text += ")";
  }
  text += "\n";
  if (theServiceHost) {
    theServiceHost->ShowMessageBox(kind, title, text);
  } else {
    std::fprintf(stderr, "%s: %s", title, text.c_str());
  }
  return condition;
}

}  // namespace

void BindServiceHost(Host* host) { theServiceHost = host; }
Host* BoundServiceHost() { return theServiceHost; }

int ErrorBox(int condition, const char* message, const char* detail) {
  return ShowBox(condition, BoxKind::Error, "Error", message, detail);
}

int InfoBox(int condition, const char* message, const char* detail) {
  return ShowBox(condition, BoxKind::Information, "Information", message, detail);
}

void ExitWithCode(int32_t code) {
  char line[64];
  std::snprintf(line, sizeof line, "Exiting with code %ld\n", long(code));
  DebugLog(line);
  theExitRequest.code = code;
  theExitRequest.pending = true;
}

bool ExitPending() { return theExitRequest.pending; }
int32_t ExitCode() { return theExitRequest.code; }
void ClearExitRequest() { theExitRequest = ExitRequest{}; }

bool DebugLogEnabled() {
  // The environment is read once, on the first call, so a later change of GBX_DEBUG has no effect.
  // A value such as "01" also counts as off.
  static const bool enabled = [] {
    const char* value = std::getenv("GBX_DEBUG");
    return value && *value && *value != '0';
  }();
  return enabled;
}

namespace {
void (*theDebugSink)(const char*) = nullptr;
}  // namespace

void BindDebugSink(void (*sink)(const char* text)) { theDebugSink = sink; }

void DebugLog(const char* text) {
  // The sink gets the text even when the trace is off, and without the newline added below for
  // standard error.
  if (theDebugSink && text) theDebugSink(text);
  if (!DebugLogEnabled() || !text) return;
  std::fputs(text, stderr);
  const size_t n = std::char_traits<char>::length(text);
  if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
}

const char* FileExtension(const char* path) {
  if (!path) return nullptr;
  const char* dot = nullptr;
  const char* separator = nullptr;
  for (const char* p = path; *p; ++p) {
    if (*p == '.') dot = p;
    // Project files name their files Windows-style; paths on this system use '/'.
    if (*p == '\\' || *p == '/') separator = p;
  }
  // "dir.x/movie" gives null because its dot precedes the separator, while "movie." gives an empty
  // string, not null.
  if (!dot || dot == path || (separator && dot < separator)) return nullptr;
  return dot + 1;
}
