#pragma once
// Whether the machine runs on its battery, from the kernel's power-supply
// class (/sys/class/power_supply): each supply is a folder whose `type` file
// names its kind and whose `online` file says 1 while it feeds the machine.
#include <string>

#include "engine/shell/battery_pacing.h"

inline constexpr const char* kPowerSupplyRoot = "/sys/class/power_supply";

// On battery when `root` lists the machine's own battery (type "Battery",
// scope not "Device") and at least one external supply (type "Mains", or
// "USB", the kind a USB-C charger shows as), and every external supply
// reads 0 in `online`. Anything else is mains: no external supply or no
// battery listed (a desktop, a container), a folder or a file that cannot
// be read, an `online` that is not 0. Reads two or three small files per
// supply.
[[nodiscard]] PowerSource ReadPowerSupplies(const std::string& root = kPowerSupplyRoot);
