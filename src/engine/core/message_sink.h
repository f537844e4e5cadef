#pragma once
// Where the Services send what the user is to read: the modal boxes and the
// report line. The Host seam is one (engine/platform/host.h); core names only
// this part of it, so that the floor of the engine needs no seam.
#include <string>

enum class BoxKind { Error, Information };

class MessageSink {
 public:
  virtual ~MessageSink() = default;

  // A modal box; returns when the user has dismissed it.
  virtual void ShowMessageBox(BoxKind kind, const std::string& title, const std::string& text) = 0;
  // One line for whoever runs the program (standard error on a desktop): why
  // the show ends where no box says it. Dropped by default.
  virtual void ReportLine(const std::string& line) { (void)line; }
};
