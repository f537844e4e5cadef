// Several saver windows on one SDL event queue: each event reaches the
// window it belongs to, a window that hands its input on hands it to the one
// that plays, and focus passing between our windows ends nothing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/sdl_window.h"

namespace {

class EventPumpTest : public ::testing::Test {
 public:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    for (int i = 0; i < 3; ++i) {
      SdlWindowResult made = SdlSaverWindow::CreateOrdinary({"gambolix", "/s"}, 64, 48);
      ASSERT_TRUE(made.window) << made.error;
      windows.push_back(std::move(made.window));
    }
    // Windows 0 and 1 play; window 2 is black and hands its input to 0.
    pump.Add(*windows[0]);
    pump.Add(*windows[1]);
    pump.Add(*windows[2], windows[0].get());
    Drain();
  }
  void TearDown() override {
    windows.clear();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  }
  // The messages waiting in each window, by kind, as "K" (key), "B"
  // (button), "M" (movement), "A0"/"A1" (activation), "C" (close).
  std::vector<std::string> Drain() {
    std::vector<std::string> got;
    for (auto& window : windows) {
      std::string kinds;
      WindowMessage m;
      while (window->Peek(m)) {
        switch (m.message) {
          case SaverMessage::KeyDown:
            kinds += "K";
            break;
          case SaverMessage::MouseButton:
            kinds += "B";
            break;
          case SaverMessage::MouseMove:
            kinds += "M";
            break;
          case SaverMessage::ActivateApp:
            kinds += m.wParam ? "A1" : "A0";
            break;
          case SaverMessage::Close:
            kinds += "C";
            break;
          default:
            break;
        }
      }
      got.push_back(kinds);
    }
    return got;
  }
  uint32_t Id(int window) const { return SDL_GetWindowID(windows[size_t(window)]->Handle()); }
  void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  void Key(int window) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = Id(window);
    Push(e);
  }
  void Button(int window) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = Id(window);
    e.button.button = 1;
    Push(e);
  }
  void Move(int window) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = Id(window);
    Push(e);
  }
  void Focus(int window, SDL_WindowEventID what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = Uint8(what);
    e.window.windowID = Id(window);
    Push(e);
  }

  std::vector<std::unique_ptr<SdlSaverWindow>> windows;
  SdlEventPump pump;
};

TEST_F(EventPumpTest, InputReachesItsOwnWindowOrTheOneThatPlays) {
  struct Case {
    const char* what;
    std::function<void(EventPumpTest&)> push;
    std::vector<std::string> want;  // per window
  };
  const Case cases[] = {
      {"a key in the second", [](EventPumpTest& t) { t.Key(1); }, {"", "K", ""}},
      {"a key in the first", [](EventPumpTest& t) { t.Key(0); }, {"K", "", ""}},
      {"a click in the second", [](EventPumpTest& t) { t.Button(1); }, {"", "B", ""}},
      {"a movement in the second", [](EventPumpTest& t) { t.Move(1); }, {"", "M", ""}},
      {"input in the black window",
       [](EventPumpTest& t) {
         t.Key(2);
         t.Button(2);
         t.Move(2);
       },
       {"KBM", "", ""}},
      {"a quit, of no window",
       [](EventPumpTest& t) {
         SDL_Event e{};
         e.type = SDL_QUIT;
         t.Push(e);
       },
       {"C", "", ""}},
      {"the black window's close box",
       [](EventPumpTest& t) { t.Focus(2, SDL_WINDOWEVENT_CLOSE); },
       {"C", "", ""}},
      {"focus from the first to the black one",
       [](EventPumpTest& t) {
         t.Focus(0, SDL_WINDOWEVENT_FOCUS_LOST);
         t.Focus(2, SDL_WINDOWEVENT_FOCUS_GAINED);
       },
       {"", "", ""}},
  };
  for (const Case& c : cases) {
    c.push(*this);
    // Any window's look at its messages pumps for all.
    WindowMessage none;
    EXPECT_FALSE(windows[2]->Peek(none)) << c.what;
    EXPECT_EQ(Drain(), c.want) << c.what;
  }
  // Focus lost to no window of ours is lost a moment later, and the first
  // window is told.
  ASSERT_EQ(SDL_GetKeyboardFocus(), nullptr);
  Focus(1, SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ(Drain(), (std::vector<std::string>{"", "", ""}));
  SDL_Delay(300);
  EXPECT_EQ(Drain(), (std::vector<std::string>{"A0", "", ""}));
}

}  // namespace
