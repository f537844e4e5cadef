#pragma once
// The user's profile file in place of win.ini: an INI file in the user's
// configuration directory, read and written one value at a time. A write
// replaces the file atomically and keeps every other line as it was.
#include <optional>
#include <string>
#include <utility>

class IniProfile {
 public:
  explicit IniProfile(std::string path) : path_(std::move(path)) {}

  // "$XDG_CONFIG_HOME/gambolix/gambolix.ini", else
  // "$HOME/.config/gambolix/gambolix.ini"; empty when neither is known.
  static std::string DefaultPath();

  const std::string& Path() const { return path_; }

  // The value of `key` in `section` (both compared without regard to letter
  // case, surrounding blanks trimmed); nullopt when the file, the section or
  // the key is missing, or the file cannot be read.
  std::optional<std::string> Read(const std::string& section, const std::string& key) const;

  // Stores `value` under `key` in `section`, creating the directory, the file,
  // the section or the key as needed. False, with the file untouched, when the
  // file cannot be read or replaced or the names or value would not fit on one
  // line.
  [[nodiscard]] bool Write(const std::string& section, const std::string& key,
                           const std::string& value);

 private:
  std::string path_;
};
