#pragma once
// One stage shown over several screens: each monitor shows its rectangle of
// the stage through a presenter of its own, at coordinates relative to that
// monitor; what no monitor shows is not drawn. Platform-free, so that the
// desktop saver's windows and `gbx render` share it; the show behind it runs
// on the memory back-end, since no one device surface spans several windows.
#include <cstdint>
#include <vector>

#include "engine/core/rect.h"
#include "engine/platform/screen_presenter.h"

class SpanPresenter : public ScreenPresenter {
 public:
  struct Monitor {
    Rect area;                   // the monitor's part of the stage, in stage coordinates
    ScreenPresenter* presenter;  // shows it; not owned
  };
  explicit SpanPresenter(std::vector<Monitor> monitors) : monitors_(std::move(monitors)) {}

  void Present(const Image& picture, const Rect& source, int32_t x, int32_t y) override;
  void SetPixel(int32_t x, int32_t y, uint32_t colour) override;
  void RealisePalette(const uint8_t* entries) override;
  // Asks every monitor (each answer is given once), true if any was replaced.
  [[nodiscard]] bool ScreenReplaced() override;

 private:
  std::vector<Monitor> monitors_;
};
