#pragma once
// What every fuzz target shares: a headless host whose boxes are recorded
// (never shown), bound for the services, and a fresh exit request per input.
#include "engine/shell/services.h"
#include "platform/headless/headless_host.h"

struct FuzzHost {
  FuzzHost() {
    BindServiceHost(&host);
    ClearExitRequest();
  }
  ~FuzzHost() {
    BindServiceHost(nullptr);
    ClearExitRequest();
  }
  HeadlessHost host;
};
