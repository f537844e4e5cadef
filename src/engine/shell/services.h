#pragma once
// Services every folder uses to report failures: the error and information
// boxes, the exit request, the debug trace, and FileExtension.
#include <cstdint>

class Host;

// Message boxes go to the host bound here (the front-end binds the host it
// drives the engine with); with none bound they go to standard error.
void BindServiceHost(Host* host);
Host* BoundServiceHost();

// When `condition` holds, shows a modal box titled "Error" (stop icon) whose
// text is "message (detail)\n", or "message\n" without a detail. Returns the
// condition.
int ErrorBox(int condition, const char* message, const char* detail = nullptr);
// The same, titled "Information" with the information icon.
int InfoBox(int condition, const char* message, const char* detail = nullptr);

// Requests the end of the program with `code` (a later request replaces the
// code). The caller goes on with its current step; the timing loop ends at its
// next turn.
void ExitWithCode(int32_t code);
bool ExitPending();
int32_t ExitCode();
// Forgets any request: the start of a new show (and of each test).
void ClearExitRequest();

// A trace that is off in normal use; GBX_DEBUG=1 in the environment sends it to
// standard error.
void DebugLog(const char* text);
bool DebugLogEnabled();
// Every trace also goes to the sink bound here (tests watch the trace through
// it); null unbinds it.
void BindDebugSink(void (*sink)(const char* text));

// The text after the last '.' of `path`, provided that '.' lies after the last
// path separator and is not the first character; else null.
const char* FileExtension(const char* path);
