// The power source as the kernel's power-supply folder tells it, read from
// fake folders laid out as the kernel lays out its own.
#include "platform/posix/power_supply.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "shell/show_fixture.h"

namespace fs = std::filesystem;

namespace {

// A supply: its folder's files by name; a value of "<dir>" makes a folder
// where the file should be (a file that cannot be read as text), "<none>"
// leaves it out.
using Supply = std::map<std::string, std::string>;

// Each case builds its own power-supply folder and compares the one answer read from it. Battery
// is expected only if a battery of the machine is present and the other supplies all read as
// offline; whatever is missing or unreadable counts as Mains.
TEST(PowerSupplyTest, BatteryOnlyWhenEveryMainsSupplyIsOffLine) {
  struct Case {
    const char* name;
    std::map<std::string, Supply> supplies;
    PowerSource expected;
  };
  // Has no "scope" file, unlike the hidpp_battery_0 case, whose "Device" scope marks a battery
  // that does not count as the machine's own.
  const Supply laptopBattery = {
      {"type", "Battery"}, {"online", "<none>"}, {"status", "Discharging"}};
  // Just two rows expect Battery. With ADP0 at "0", a USB supply at "0" leaves Battery, but at "1"
  // it gives Mains. One row ends its "0" with a newline, which must still read as offline.
  const Case cases[] = {
      {"no supplies", {}, PowerSource::Mains},
      {"mains online",
       {{"AC", {{"type", "Mains"}, {"online", "1"}}}, {"BAT0", laptopBattery}},
       PowerSource::Mains},
      {"mains offline with battery",
       {{"AC", {{"type", "Mains"}, {"online", "0\n"}}}, {"BAT0", laptopBattery}},
       PowerSource::Battery},
      {"two mains, one online",
       {{"ADP0", {{"type", "Mains"}, {"online", "0"}}},
        {"ADP1", {{"type", "Mains"}, {"online", "1"}}},
        {"BAT0", laptopBattery}},
       PowerSource::Mains},
      {"usb-c charger offline too",
       {{"ADP0", {{"type", "Mains"}, {"online", "0"}}},
        {"ucsi-source-psy-1", {{"type", "USB"}, {"online", "0"}}},
        {"BAT0", laptopBattery}},
       PowerSource::Battery},
      {"usb-c charger feeding",
       {{"ADP0", {{"type", "Mains"}, {"online", "0"}}},
        {"ucsi-source-psy-1", {{"type", "USB"}, {"online", "1"}}},
        {"BAT0", laptopBattery}},
       PowerSource::Mains},
      {"battery without mains entry", {{"BAT0", laptopBattery}}, PowerSource::Mains},
      {"offline mains, no battery of the machine",
       {{"AC", {{"type", "Mains"}, {"online", "0"}}},
        {"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}}}},
       PowerSource::Mains},
      {"online unreadable",
       {{"AC", {{"type", "Mains"}, {"online", "<dir>"}}}, {"BAT0", laptopBattery}},
       PowerSource::Mains},
      {"online missing",
       {{"AC", {{"type", "Mains"}, {"online", "<none>"}}}, {"BAT0", laptopBattery}},
       PowerSource::Mains},
      {"type unreadable",
       {{"AC", {{"type", "<dir>"}, {"online", "0"}}}, {"BAT0", laptopBattery}},
       PowerSource::Mains},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show_fixture::TempDir dir;
    const fs::path root = dir.File("power_supply");
    // Made even when the case has no supplies, so "no supplies" reads an empty folder, not a
    // missing one.
    fs::create_directories(root);
    for (const auto& [name, files] : c.supplies) {
      fs::create_directories(root / name);
      for (const auto& [file, text] : files) {
        if (text == "<none>") continue;
        // A folder cannot be read as text even by root, whom cleared permission bits would not
        // stop.
        if (text == "<dir>") {
          fs::create_directories(root / name / file);
        } else {
          // The temporary stream closes at the end of this statement, so the text is in the file
          // before the folder is read.
          std::ofstream(root / name / file) << text;
        }
      }
    }
    EXPECT_EQ(ReadPowerSupplies(root.string()), c.expected);
  }
  // The folder itself is missing here, which also has to give Mains.
  EXPECT_EQ(ReadPowerSupplies("/nonexistent/power_supply"), PowerSource::Mains);
}

}  // namespace
