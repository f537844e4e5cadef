#pragma once
// File names as project files store them (Windows-style) and as this system
// spells them.

// The text after the last '.' of `path`, provided that '.' lies after the last
// path separator ('\' or '/') and is not the first character; else null.
const char* FileExtension(const char* path);

// Whether two texts are equal ignoring the case of ASCII letters.
[[nodiscard]] bool EqualsIgnoringCase(const char* a, const char* b);
