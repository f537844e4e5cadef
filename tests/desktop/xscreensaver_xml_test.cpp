// The settings description XScreenSaver reads (installed as it stands in the
// sources; the package test compares the two): the framework's conventions,
// and every command line it can make is one the saver takes as meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>

#include "apps/gambolix/command_line.h"
#include "engine/shell/settings.h"
#include "status_assert.h"

namespace {

struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
};

std::string ReadXml() {
  std::ifstream in(GBX_SOURCE_DIR "/src/apps/gambolix/gambolix.xml", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The opening tags of the document (comments, declarations and closing tags
// left out), with their attributes.
std::vector<Element> Elements(const std::string& xml) {
  std::vector<Element> elements;
  size_t at = 0;
  auto isName = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  };
  while ((at = xml.find('<', at)) != std::string::npos) {
    if (xml.compare(at, 4, "<!--") == 0) {
      at = xml.find("-->", at);
      continue;
    }
    if (xml[at + 1] == '/' || xml[at + 1] == '?') {
      ++at;
      continue;
    }
    size_t p = at + 1;
    Element e;
    while (p < xml.size() && isName(xml[p])) e.name += xml[p++];
    for (;;) {
      while (p < xml.size() && std::isspace(static_cast<unsigned char>(xml[p]))) ++p;
      if (p >= xml.size() || xml[p] == '/' || xml[p] == '>') break;
      std::string key;
      while (p < xml.size() && isName(xml[p])) key += xml[p++];
      if (key.empty() || xml.compare(p, 2, "=\"") != 0) break;
      const size_t end = xml.find('"', p + 2);
      if (end == std::string::npos) break;
      e.attributes[key] = xml.substr(p + 2, end - p - 2);
      p = end + 1;
    }
    elements.push_back(std::move(e));
    at = p;
  }
  return elements;
}

const Element* Find(const std::vector<Element>& all, const std::string& name,
                    const std::string& id = "") {
  for (const Element& e : all) {
    if (e.name != name) continue;
    if (id.empty() || (e.attributes.count("id") && e.attributes.at("id") == id)) return &e;
  }
  return nullptr;
}

TEST(XScreenSaverXmlTest, FollowsTheFrameworksConventions) {
  const std::string xml = ReadXml();
  ASSERT_FALSE(xml.empty());
  const std::vector<Element> all = Elements(xml);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0].name, "screensaver");
  EXPECT_EQ(all[0].attributes.at("name"), "gambolix");

  // Every switch is hyphenated: no movie path on the command line.
  int switches = 0;
  for (const Element& e : all) {
    for (const char* key : {"arg", "arg-set", "arg-unset"}) {
      if (!e.attributes.count(key)) continue;
      EXPECT_EQ(e.attributes.at(key).rfind("--", 0), 0u) << e.name << " " << key;
      ++switches;
    }
    if (e.name == "command") {
      EXPECT_EQ(e.attributes.at("arg"), "--root");
    }
  }
  EXPECT_GE(switches, 6);

  const Element* movie = Find(all, "file", "movie");
  ASSERT_TRUE(movie);
  EXPECT_EQ(movie->attributes.at("arg"), "--movie %");
  const Element* fps = Find(all, "boolean", "showfps");
  ASSERT_TRUE(fps);
  EXPECT_EQ(fps->attributes.at("arg-set"), "--fps");
  const Element* delay = Find(all, "number", "delay");
  ASSERT_TRUE(delay);
  EXPECT_EQ(delay->attributes.at("type"), "slider");
  EXPECT_EQ(delay->attributes.at("arg"), "--delay %");
  EXPECT_EQ(delay->attributes.at("low"), "0");
  EXPECT_EQ(delay->attributes.at("default"), "16667");
  EXPECT_EQ(delay->attributes.at("convert"), "invert");
  // The rate on battery: the saver's own default, so that the host passes
  // nothing unless it was changed.
  const Element* battery = Find(all, "number", "batteryfps");
  ASSERT_TRUE(battery);
  EXPECT_EQ(battery->attributes.at("arg"), "--battery-fps %");
  EXPECT_EQ(battery->attributes.at("low"), "0");
  EXPECT_EQ(battery->attributes.at("default"), std::to_string(kDefaultBatteryFramesPerSecond));
  // The sound choice passes an option either way.
  ASSERT_TRUE(Find(all, "select", "sound"));
  const Element* on = Find(all, "option", "sound-on");
  const Element* off = Find(all, "option", "sound-off");
  ASSERT_TRUE(on && off);
  EXPECT_EQ(on->attributes.at("arg-set"), "--sound");
  EXPECT_EQ(off->attributes.at("arg-set"), "--no-sound");
  const Element* quiet = Find(all, "number", "quietafter");
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->attributes.at("arg"), "--quiet-after %");
  EXPECT_EQ(quiet->attributes.at("low"), "0");
  EXPECT_EQ(quiet->attributes.at("high"), std::to_string(kMaxSessionMinutes));
  EXPECT_EQ(quiet->attributes.at("default"), "0");
  EXPECT_TRUE(Find(all, "xscreensaver-updater"));
  // The backdrop choice passes its fit either way, each as the saver takes it.
  ASSERT_TRUE(Find(all, "select", "backdropfit"));
  const std::pair<const char*, BackdropFit> fits[] = {{"backdrop-fill", BackdropFit::Fill},
                                                      {"backdrop-fit", BackdropFit::Fit},
                                                      {"backdrop-stretch", BackdropFit::Stretch}};
  for (const auto& [id, fit] : fits) {
    const Element* option = Find(all, "option", id);
    ASSERT_TRUE(option) << id;
    const std::string arg = option->attributes.at("arg-set");
    const size_t space = arg.find(' ');
    ASSERT_NE(space, std::string::npos) << arg;
    SaverOptions options;
    ASSERT_TRUE(Succeeded(ParseSaverCommandLine(
        {"--root", arg.substr(0, space), arg.substr(space + 1)}, nullptr, options)));
    EXPECT_EQ(options.backdropFit, fit) << arg;
  }
  // The scale is chosen like the sound: the first choice is the default.
  ASSERT_TRUE(Find(all, "select", "scale"));
  const Element* automatic = Find(all, "option", "scale-auto");
  ASSERT_TRUE(automatic);
  EXPECT_EQ(automatic->attributes.at("arg-set"), "--scale auto");

  // The description ends with the credit line and the year.
  const size_t open = xml.find("<_description>"), close = xml.find("</_description>");
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  std::string description = xml.substr(open, close - open);
  while (!description.empty() && std::isspace(static_cast<unsigned char>(description.back())))
    description.pop_back();
  const std::string credit = description.substr(description.rfind('\n') + 1);
  ASSERT_NE(credit.find("Written by "), std::string::npos) << credit;
  ASSERT_GE(credit.size(), 7u);
  const std::string year = credit.substr(credit.size() - 7);
  EXPECT_EQ(year.substr(0, 2), "; ") << credit;
  EXPECT_TRUE(std::all_of(year.begin() + 2, year.end() - 1, [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  })) << credit;
  EXPECT_EQ(year.back(), '.') << credit;
}

// The lines the settings make, as the saver reads them: the preview's window
// appended at the end, the movie a file or a folder, the slider's range, the
// sound either way.
TEST(XScreenSaverXmlTest, EveryLineTheSettingsMakeIsTakenAsMeant) {
  struct Line {
    std::vector<std::string> args;
    std::string movie;
    int64_t delay;
    int32_t sound;
    bool fps;
    int32_t batteryFps = kDefaultBatteryFramesPerSecond;
    int32_t quietAfter = -1;
  };
  const Line lines[] = {
      {{"--root"}, "", 16667, -1, false},
      {{"--root", "--quiet-after", "1440"},
       "",
       16667,
       -1,
       false,
       kDefaultBatteryFramesPerSecond,
       1440},
      {{"--root", "--movie", "/home/u/Movies", "--delay", "0", "--sound", "--fps"},
       "/home/u/Movies",
       0,
       1,
       true},
      {{"--root", "--movie", "sea.apj", "--delay", "100000", "--no-sound", "--window-id", "0x2a"},
       "sea.apj",
       100000,
       0,
       false},
      {{"--root", "--battery-fps", "0", "--fps"}, "", 16667, -1, true, 0},
      {{"--root", "--battery-fps", "120"}, "", 16667, -1, false, 120},
  };
  for (const Line& line : lines) {
    SaverOptions options;
    ASSERT_TRUE(Succeeded(ParseSaverCommandLine(line.args, "0x400001", options)));
    EXPECT_EQ(options.mode, SaverMode::Foreign);
    EXPECT_EQ(options.project, line.movie);
    EXPECT_EQ(options.delayMicros, line.delay);
    EXPECT_EQ(options.sound, line.sound);
    EXPECT_EQ(options.showFps, line.fps);
    EXPECT_EQ(options.batteryFps, line.batteryFps);
    EXPECT_EQ(options.quietAfterMinutes, line.quietAfter);
  }
  // Each scale the settings offer is the one its name says: auto, or N.
  const std::vector<Element> all = Elements(ReadXml());
  int32_t scales = 0;
  for (const Element& e : all) {
    if (e.name != "option" || e.attributes.at("id").rfind("scale-", 0) != 0) continue;
    const std::string id = e.attributes.at("id"), arg = e.attributes.at("arg-set");
    SCOPED_TRACE(id);
    ASSERT_EQ(arg.rfind("--scale ", 0), 0u) << arg;
    SaverOptions options;
    ASSERT_TRUE(
        Succeeded(ParseSaverCommandLine({"--root", "--scale", arg.substr(8)}, nullptr, options)));
    const std::string name = id.substr(6);
    const ScaleChoice expected =
        name == "auto" ? ScaleChoice{true, 1} : ScaleChoice{false, std::stoi(name)};
    EXPECT_EQ(options.scale, expected);
    ++scales;
  }
  EXPECT_GE(scales, 3);
}

}  // namespace
