// The application manifest of the Windows programs, read from the resource
// section of the built .scr and .exe as Windows reads it (type 24, id 1): it
// declares per-monitor DPI awareness, UTF-8 as the code page, long paths and
// common controls 6.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | (at + size_t(i) < b.size() ? b[at + i] : 0);
  return v;
}

// The data of resource `type`/`id` (its first language) in the PE file
// `image`; nothing when the file has none, or is no PE file.
std::optional<std::string> PeResource(const std::vector<uint8_t>& image, uint32_t type,
                                      uint32_t id) {
  if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z') return std::nullopt;
  const size_t pe = Le(image, 0x3C, 4);
  if (Le(image, pe, 4) != 0x00004550) return std::nullopt;  // "PE\0\0"
  const size_t sections = Le(image, pe + 6, 2), optional = pe + 24;
  const size_t tableAt = optional + Le(image, pe + 20, 2);
  const bool plus = Le(image, optional, 2) == 0x20B;
  const uint32_t resourceRva = Le(image, optional + (plus ? 112 : 96) + 2 * 8, 4);
  // A virtual address as an offset into the file.
  const auto offsetOf = [&](uint32_t rva) -> std::optional<size_t> {
    for (size_t s = 0; s < sections; ++s) {
      const size_t h = tableAt + s * 40;
      const uint32_t va = Le(image, h + 12, 4), size = Le(image, h + 8, 4);
      if (rva >= va && rva < va + size) return size_t(Le(image, h + 20, 4) + (rva - va));
    }
    return std::nullopt;
  };
  const std::optional<size_t> root = offsetOf(resourceRva);
  if (!resourceRva || !root) return std::nullopt;
  // One level of the tree: the entry named `wanted` (any, when unset).
  const auto entry = [&](size_t directory,
                         std::optional<uint32_t> wanted) -> std::optional<uint32_t> {
    const size_t count = Le(image, directory + 12, 2) + Le(image, directory + 14, 2);
    for (size_t i = 0; i < count; ++i) {
      const size_t e = directory + 16 + i * 8;
      if (!wanted || Le(image, e, 4) == *wanted) return Le(image, e + 4, 4);
    }
    return std::nullopt;
  };
  constexpr uint32_t kDirectory = 0x80000000u;
  std::optional<uint32_t> at = entry(*root, type);
  if (!at || !(*at & kDirectory)) return std::nullopt;
  at = entry(*root + (*at & ~kDirectory), id);
  if (!at || !(*at & kDirectory)) return std::nullopt;
  at = entry(*root + (*at & ~kDirectory), std::nullopt);
  if (!at || (*at & kDirectory)) return std::nullopt;
  const size_t data = *root + *at;
  const std::optional<size_t> bytes = offsetOf(Le(image, data, 4));
  const size_t size = Le(image, data + 4, 4);
  if (!bytes || *bytes + size > image.size()) return std::nullopt;
  return std::string(image.begin() + long(*bytes), image.begin() + long(*bytes + size));
}

std::vector<std::string> Programs() {
  std::vector<std::string> programs;
  std::stringstream dirs(GBX_WIN32_BUILD_DIRS);
  std::string dir;
  while (std::getline(dirs, dir, ',')) {
    if (dir.empty()) continue;
    programs.push_back(dir + "/src/apps/gambolix_win32/gambolix.scr");
    programs.push_back(dir + "/src/apps/gbx/gbx.exe");
  }
  return programs;
}

// The text of the first element named tag, trimmed; nullopt where there is none.
std::optional<std::string> ElementText(const std::string& xml, const std::string& tag) {
  size_t open = xml.find("<" + tag);
  while (open != std::string::npos) {
    const char after = xml[open + tag.size() + 1];
    if (after == '>' || after == ' ' || after == '\t' || after == '\n' || after == '\r') break;
    open = xml.find("<" + tag, open + 1);
  }
  if (open == std::string::npos) return std::nullopt;
  const size_t begin = xml.find('>', open);
  const size_t end = xml.find("</" + tag + ">", begin);
  if (begin == std::string::npos || end == std::string::npos) return std::nullopt;
  std::string text = xml.substr(begin + 1, end - begin - 1);
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Whether the manifest depends on common controls 6: the assembly's name
// followed by its version.
bool NamesCommonControls6(const std::string& xml) {
  const std::string name = "name=\"Microsoft.Windows.Common-Controls\"";
  const size_t at = xml.find(name);
  if (at == std::string::npos) return false;
  const size_t next = xml.find_first_not_of(" \t\r\n", at + name.size());
  return next != std::string::npos && xml.compare(next, 17, "version=\"6.0.0.0\"") == 0;
}

TEST(ProgramManifest, DeclaresDpiAwarenessUtf8LongPathsAndCommonControls) {
  if (Programs().empty()) GTEST_SKIP() << "no Windows build was given (GBX_WIN32_BUILD_DIRS)";
  for (const std::string& program : Programs()) {
    SCOPED_TRACE(program);
    std::ifstream in(program, std::ios::binary);
    ASSERT_TRUE(in) << "not built";
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), {}};
    const std::optional<std::string> manifest = PeResource(image, 24, 1);
    ASSERT_TRUE(manifest.has_value()) << "no manifest resource";
    const std::optional<std::string> awareness = ElementText(*manifest, "dpiAwareness");
    EXPECT_TRUE(awareness && awareness->rfind("PerMonitorV2", 0) == 0) << *manifest;
    EXPECT_EQ(ElementText(*manifest, "dpiAware"), "true/pm") << *manifest;
    EXPECT_EQ(ElementText(*manifest, "activeCodePage"), "UTF-8") << *manifest;
    EXPECT_EQ(ElementText(*manifest, "longPathAware"), "true") << *manifest;
    EXPECT_TRUE(NamesCommonControls6(*manifest)) << *manifest;
  }
}

}  // namespace
