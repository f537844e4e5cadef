#pragma once
// The "WxH" sizes that both programs take on their command lines.
#include <cstdint>
#include <string>

// Reads "WxH" (or "WXH"): two whole numbers of at most six digits joined by
// an x, nothing before, between or after. False for anything else.
[[nodiscard]] bool ParseSize(const std::string& text, int32_t& width, int32_t& height);
