#pragma once
// The program keeps its text in UTF-8; the system's wide calls take UTF-16.
// Every name that meets the system goes through these, so that a folder
// outside the system's code page (C:\日本語\...) is the folder the user
// sees, on every Windows, whatever its code page.
#include <string>

// UTF-8 to UTF-16 and back; text that is not valid UTF-8 has its bad bytes
// replaced (the system's rule), never dropped silently as a whole.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::string Utf8(const wchar_t* wide);

// `utf8` as a path for the wide file calls: '/' made '\', and a path too long
// for the classic limit given in the "\\?\" form, which every Windows opens
// whether or not long paths are enabled for the system.
std::wstring WidePath(const std::string& utf8);
