#pragma once
// What every fuzz target shares: a headless host whose boxes are recorded
// (never shown) and the services reporting to it. A target makes one per
// input, so each input starts without an exit request or boxes of the last.
#include "engine/core/services.h"
#include "platform/headless/headless_host.h"

struct FuzzHost {
  HeadlessHost host;
  Services services{host};
};
