/*
 * Scans file names in one pass and compares ASCII texts without regard to case, allocating
 * nothing.
 */
#include "engine/core/file_names.h"

const char* FileExtension(const char* path) {
  if (!path) return nullptr;
  const char* dot = nullptr;
  const char* separator = nullptr;
  for (const char* p = path; *p; ++p) {
    if (*p == '.') dot = p;
    // Project files name their files Windows-style; paths on this system use '/'.
    if (*p == '\\' || *p == '/') separator = p;
  }
  // "a.b\c" has its last dot before the separator and gives null; "name." gives an empty text, not
  // null.
  if (!dot || dot == path || (separator && dot < separator)) return nullptr;
  return dot + 1;
}

bool EqualsIgnoringCase(const char* a, const char* b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  // At least one text has ended here, so "ab" and "abc" differ.
  return *a == *b;
}
