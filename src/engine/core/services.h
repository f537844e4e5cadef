#pragma once
// The services every layer reports through: the error and information boxes
// (shown by the host, through its MessageSink part), the exit request and the
// debug trace. The saver keeps
// one for its whole run and hands it to the engine by reference; a tool that
// only reads files makes its own.
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "engine/core/exit_codes.h"
#include "engine/core/message_sink.h"

// Whether the user has been told why the show is to end.
enum class ExitNote {
  Report,  // not yet: the request is reported on the host's report line
  Shown,   // a message box said it
};

class Services {
 public:
  explicit Services(MessageSink& messages) : messages_(messages) {}
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // When `condition` holds, shows a modal box titled "Error" (stop icon) whose
  // text is "message (detail)\n", or "message\n" without a detail. Returns the
  // condition, for `if (ErrorBox(fault, ...))`; a call made only to show the
  // box has no use for it, so it is not nodiscard. A show that has shown an
  // error box has failed, whether or not it plays on (a damaged picture
  // leaves the rest of the file unread): Failed() holds from here.
  bool ErrorBox(bool condition, const char* message, const char* detail = nullptr);
  // The same, titled "Information" with the information icon.
  bool InfoBox(bool condition, const char* message, const char* detail = nullptr) const;

  // Requests the end of the program with `code` (a later request replaces
  // the code). The caller goes on with its current step; the timing loop
  // ends at its next turn. A code other than Normal ends the show on an
  // error; unless a box has said why, the host reports the code and its
  // meaning in one line (once per code).
  void ExitWithCode(ExitCode code, ExitNote note = ExitNote::Report);
  [[nodiscard]] bool ExitPending() const { return exitPending_; }
  // The code of the last request; Normal while none is pending.
  ExitCode PendingExitCode() const { return exitCode_; }
  // Forgets any request (and that the show failed).
  void ClearExitRequest();

  // The show cannot go on and ends on an error even where the code it asks
  // for is Normal (a project that cannot be loaded, no room for its files);
  // the message has been shown. `why` is that message where it went past
  // ErrorBox (an information box of the host's own).
  void MarkFailed(const std::string& why = std::string());
  // Whether the show ends (or ended) on an error: it was marked so, an error
  // box was shown, or a code other than Normal was asked for (a later Normal
  // does not undo it).
  [[nodiscard]] bool Failed() const { return failed_; }
  // The first message that said why the show failed (an error box's text
  // without its line end, or MarkFailed's reason); empty when none did.
  const std::string& FailureMessage() const { return failureMessage_; }

  // The trace: off in normal use; GBX_DEBUG=1 in the environment sends it to
  // standard error, and every line also reaches `traceSink` when one is set
  // (tests watch the trace through it).
  void DebugLog(const char* text) const;
  std::function<void(const char* text)> traceSink;

 private:
  MessageSink& messages_;
  ExitCode exitCode_ = ExitCode::Normal;
  bool exitPending_ = false;
  bool failed_ = false;
  std::string failureMessage_;
  std::set<ExitCode> reported_;
};

// Whether GBX_DEBUG asks for the trace on standard error.
[[nodiscard]] bool DebugLogEnabled();
