/*
 * Reads a size such as 640x480 by splitting it at the first x.
 */
#include "engine/core/size_text.h"

namespace {

// Up to six decimal digits and nothing else.
[[nodiscard]] bool ParseDimension(const std::string& digits, int32_t& value) {
  // Six digits end at 999999, well inside int32_t.
  if (digits.empty() || digits.size() > 6) return false;
  value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

bool ParseSize(const std::string& text, int32_t& width, int32_t& height) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  // When the height is refused, width has already been overwritten.
  return ParseDimension(text.substr(0, x), width) && ParseDimension(text.substr(x + 1), height);
}
