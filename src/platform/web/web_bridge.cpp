/*
 * Carries calls from C++ to optional functions on the page's Module object. Each function in web::
 * unpacks its strings and vectors into pointers and plain numbers for an EM_JS body, which turns
 * them into JavaScript values and calls the hook if there is one. Pointers need to stay valid only
 * during the call, since text and bytes are copied.
 */
#include "platform/web/web_bridge.h"

#include <emscripten.h>

// The page's script may leave out any of these hooks: a player without a
// panel or without sound still plays.
// clang-format off
EM_JS(void, gbx_js_box, (int kind, const char* title, const char* text), {
  if (Module.gbxBox) Module.gbxBox(kind, UTF8ToString(title), UTF8ToString(text));
});
EM_JS(void, gbx_js_report, (const char* line), {
  if (Module.gbxReport) Module.gbxReport(UTF8ToString(line));
});
EM_JS(void, gbx_js_play_wave, (const char* name, const uint8_t* bytes, int size, int loop,
                               double frame), {
  if (Module.gbxPlayWave)
    Module.gbxPlayWave(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size), !!loop, frame);
});
EM_JS(void, gbx_js_stop_wave, (double frame), {
  if (Module.gbxStopWave) Module.gbxStopWave(frame);
});
EM_JS(void, gbx_js_play_midi, (unsigned device, const uint8_t* bytes, int size, double fromMs,
                               double toMs, double frame), {
  if (Module.gbxPlayMidi)
    Module.gbxPlayMidi(device, HEAPU8.slice(bytes, bytes + size), fromMs, toMs, frame);
});
EM_JS(void, gbx_js_stop_midi, (unsigned device, double frame), {
  if (Module.gbxStopMidi) Module.gbxStopMidi(device, frame);
});
// clang-format on

namespace web {

void ShowBox(int32_t kind, const std::string& title, const std::string& text) {
  gbx_js_box(kind, title.c_str(), text.c_str());
}

void Report(const std::string& line) { gbx_js_report(line.c_str()); }

void PlayWave(const std::string& name, const std::vector<uint8_t>& bytes, bool loop,
              int64_t frame) {
  // The frame travels as a double, exact up to 2^53, because a 64-bit integer does not reach
  // JavaScript as an ordinary number.
  gbx_js_play_wave(name.c_str(), bytes.data(), int(bytes.size()), loop ? 1 : 0, double(frame));
}

void StopWave(int64_t frame) { gbx_js_stop_wave(double(frame)); }

void PlayMidi(uint32_t device, const std::vector<uint8_t>& bytes, int64_t fromMs, int64_t toMs,
              int64_t frame) {
  // The times are passed on unchanged, a negative toMs included.
  gbx_js_play_midi(device, bytes.data(), int(bytes.size()), double(fromMs), double(toMs),
                   double(frame));
}

void StopMidi(uint32_t device, int64_t frame) { gbx_js_stop_midi(device, double(frame)); }

}  // namespace web
