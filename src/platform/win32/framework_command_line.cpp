/*
 * Turns the argument list into one FrameworkCommand: the mode to run, the window it belongs to and
 * the test options. The list is walked once from left to right, and an option that needs a value
 * takes the next argument with it. One mode at most is accepted, with the test options before or
 * after it. The first bad argument ends the walk with a failure, and the command may then be
 * partly filled.
 */
#include "platform/win32/framework_command_line.h"

#include <cerrno>
#include <cstdlib>

namespace {

// The framework's letter of `arg` ("/s", "-P:123" ...), lower-cased, with
// what follows a ':' in `attached`; 0 when `arg` is none.
char FrameworkLetter(const std::string& arg, std::string& attached, bool& hasAttached) {
  hasAttached = false;
  if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return 0;
  // Setting bit 0x20 lower-cases an ASCII letter ('P', 0x50, becomes 'p', 0x70); the range test
  // then drops what is no letter.
  const char letter = char(arg[1] | 0x20);
  if (letter < 'a' || letter > 'z') return 0;
  if (arg.size() > 2) {
    if (arg[2] != ':') return 0;
    attached = arg.substr(3);
    hasAttached = true;
  }
  return letter;
}

// A window handle in decimal (as the system passes it) or 0x-hexadecimal.
[[nodiscard]] bool ParseHandle(const std::string& text, uint64_t& handle) {
  // strtoull accepts a minus sign and wraps the value round, so signs are refused beforehand.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  // errno shows an overflow, `end` short of the terminator shows trailing text ("12x"), and 0 is
  // refused because it stands for no window.
  if (errno != 0 || !end || *end != '\0' || value == 0) return false;
  handle = value;
  return true;
}

// Zero is refused as a count, since in the command's fields it means never.
[[nodiscard]] bool ParseCount(const std::string& text, int64_t& count) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || !end || *end != '\0' || value < 1) return false;
  count = value;
  return true;
}

}  // namespace

Status ParseFrameworkCommandLine(const std::vector<std::string>& args, FrameworkCommand& command) {
  // The reset makes an empty list succeed as the configuration dialog without an owner.
  command = FrameworkCommand{};
  bool modeSeen = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--hold-after-frames" || arg == "--lose-surfaces-at-frame" ||
        arg == "--cycle-after-frames") {
      int64_t& count = arg == "--hold-after-frames"        ? command.holdAfterFrames
                       : arg == "--lose-surfaces-at-frame" ? command.loseSurfacesAtFrame
                                                           : command.cycleAfterFrames;
      // `arg` stays bound to the option while `i` moves on to its value, so the failure names the
      // option.
      if (i + 1 >= args.size() || !ParseCount(args[++i], count)) {
        return Status::Failure(arg + " wants a positive number");
      }
      continue;
    }
    std::string attached;
    bool hasAttached = false;
    const char letter = FrameworkLetter(arg, attached, hasAttached);
    if (letter == 0 || modeSeen) {
      return Status::Failure(modeSeen && letter != 0
                                 ? "two modes given: " + command.modeArgument + " and " + arg
                                 : "unknown argument " + arg);
    }
    modeSeen = true;
    command.modeArgument = arg;
    // Inside this switch `continue` accepts the mode and goes on to the next argument, while
    // `break` falls through to the failure below: "/s:1" ends there.
    switch (letter) {
      case 's':
        if (hasAttached) break;
        command.mode = FrameworkMode::FullScreen;
        continue;
      case 'a':
        command.mode = FrameworkMode::ChangePassword;
        continue;
      case 'c':
        command.mode = FrameworkMode::Configure;
        // The owner of the dialog, when the settings name one.
        if (hasAttached && !ParseHandle(attached, command.parent)) {
          return Status::Failure("/c: wants the window that owns the dialog: " + attached);
        }
        continue;
      case 'p':
      case 'l': {
        std::string text = attached;
        if (!hasAttached) {
          if (i + 1 >= args.size()) {
            return Status::Failure(arg + " needs the window to draw into");
          }
          text = args[++i];
        }
        if (!ParseHandle(text, command.parent)) {
          return Status::Failure(arg + " wants the window to draw into: " + text);
        }
        // The saver procedure takes only a lower-case p for the preview.
        command.mode = arg[1] == 'p' ? FrameworkMode::Preview : FrameworkMode::ChildShow;
        continue;
      }
      default:
        break;
    }
    return Status::Failure("unknown argument " + arg);
  }
  return Status::Success();
}
