#include "platform/posix/power_supply.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// The first word of the file at `path`; empty when it cannot be read.
std::string FirstWord(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string word;
  if (!(in >> word)) return {};
  return word;
}

}  // namespace

PowerSource ReadPowerSupplies(const std::string& root) {
  std::error_code ec;
  std::filesystem::directory_iterator it(root, ec);
  if (ec) return PowerSource::Mains;
  bool external = false;
  bool battery = false;
  for (const std::filesystem::directory_entry& entry : it) {
    const std::string type = FirstWord(entry.path() / "type");
    if (type == "Battery") {
      // A mouse's or a headset's battery says so in its scope.
      battery = battery || FirstWord(entry.path() / "scope") != "Device";
      continue;
    }
    if (type != "Mains" && type != "USB") continue;
    external = true;
    // An unreadable state is no proof of a battery.
    if (FirstWord(entry.path() / "online") != "0") return PowerSource::Mains;
  }
  return external && battery ? PowerSource::Battery : PowerSource::Mains;
}
