// A bad manifest is refused with the key at fault and what was expected, and
// nothing is written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "apps/gbx/inspect.h"
#include "apps/gbx/manifest.h"
#include "apps/gbx/project_writer.h"
#include "gbx_fixture.h"
#include "status_assert.h"

namespace {

using namespace gbxtest;

// Feeds broken manifests to the loader and packer in process, then drives the built gbx binary
// through the shell to check exit statuses, standard error and the files it leaves. Each table row
// becomes one test case: the fixture writes the row's JSON into a fresh scratch folder, the test
// loads and packs it, and the resulting message is compared with the row's text once the paths are
// filled in. The command tests share no state with the table or with each other, as each empties a
// folder of its own first. They need the gbx binary to be built beforehand under GBX_BINARY_DIR.
struct BadManifest {
  const char* label;
  const char* json;
  const char* expected;  // {manifest} and {dir} stand for the paths
  // Set for the two rows about actor file names. Rows are initialised by position, so a row that
  // sets only prefixOnly must still spell out false here.
  bool files = false;    // pack with --files
  // Compares just the start of the message, for rows where expected stops before a long key list
  // or the JSON parser's own wording.
  bool prefixOnly = false;
};

// A label serves both as the scratch folder's name and as the gtest case name, so it must be
// unique and hold only letters, digits and underscores. Where a row expects no {manifest} prefix,
// the message must begin directly with the key, since the comparison starts at the first
// character.
const BadManifest kBadManifests[] = {
    {"wrong_type", R"({"show": {"actorCount": "ten"}})",
     "{manifest}: show.actorCount: expected an integer from -2147483648 to 2147483647, got string "
     "\"ten\""},
    {"misspelt_show_key", R"({"show": {"actorcount": 3}})",
     "{manifest}: show.actorcount: unknown show parameter (expected one of: actorCount, "
     "sizePercent,",
     false, true},
    {"misspelt_top_key", R"({"actor_count": 3})",
     "{manifest}: actor_count: unknown key (expected one of: version, embedded,", false, true},
    {"out_of_range", R"({"version": 40000})",
     "{manifest}: version: expected an integer from -32768 to 32767, got 40000"},
    {"flag", R"({"embedded": "yes"})",
     "{manifest}: embedded: expected true, false or an integer, got string \"yes\""},
    {"colour", R"({"show": {"backdropColour": "#12345"}})",
     "{manifest}: show.backdropColour: expected \"#RRGGBB\" or a colour value 0x00BBGGRR, got "
     "\"#12345\""},
    {"key_colour", R"({"actors": [{"name": "a", "keyColour": "red", "frames": []}]})",
     "{manifest}: actors[0].keyColour: expected \"#RRGGBB\" or {\"red\": .., \"green\": .., "
     "\"blue\": ..}, got string \"red\""},
    {"nameless_actor", R"({"actors": [{"frames": []}]})",
     "{manifest}: actors[0]: expected \"name\" (or \"fileName\") for the actor"},
    {"frame_without_file", R"({"actors": [{"name": "a", "frames": [{"name": "x"}]}]})",
     "{manifest}: actors[0].frames[0]: expected \"file\" (a BMP, PNG, GIF or APNG), \"sheet\" or "
     "\"aseprite\""},
    {"actors_not_array", R"({"actors": {}})",
     "{manifest}: actors: expected an array of actors, got object {}"},
    {"name_not_text", R"({"sounds": {"effect1": {"name": 5}}})",
     "{manifest}: sounds.effect1.name: expected a string (or {\"hex\": ...}), got number 5"},
    {"name_too_long", nullptr,  // built below: a 256-byte name
     "{manifest}: sounds.effect2.name: expected at most 255 bytes, got 256"},
    {"not_json", R"({"show": })", "{manifest}: not valid JSON: ", false, true},
    {"missing_picture", R"({"backdrop": {"file": "missing.bmp"}})",
     "backdrop.file: cannot read the picture \"{dir}/missing.bmp\""},
    {"not_a_bmp", R"({"backdrop": "hello.bmp"})",
     "backdrop.file: \"{dir}/hello.bmp\": not a BMP picture (it does not start with \"BM\")"},
    {"sound_without_file", R"({"sounds": {"effect2": {"name": "x.wav", "emptyWord": 0}}})",
     "sounds.effect2: a sound \"file\" is needed (emptyWord is 0 in a project that embeds its "
     "files)"},
    {"sound_not_stored", R"({"sounds": {"present": false, "effect1": "hello.bmp"}})",
     "sounds.effect1.file: the sound would not be stored (sounds.present is false)"},
    {"embedded_reference", R"({"actors": [{"name": "a"}]})",
     "actors[0]: expected \"frames\" (an actor stored here needs its frames)"},
    {"escaping_name", R"({"actors": [{"name": "a", "fileName": "../evil.act", "frames": []}]})",
     "actors[0].fileName: \"../evil.act\" cannot be written beside the project (it must be a "
     "relative name that stays inside the project's directory)",
     true},
    {"one_name_two_files",
     R"({"actors": [{"name": "a", "fileName": "x.act", "frames": []}, {"name": "b", "fileName": "x.act", "frames": []}]})",
     "actors[1].fileName: \"x.act\" is already used for a different file", true},
};

// With dir "/t", "{dir}/hello.bmp" becomes "/t/hello.bmp". Text without placeholders comes back
// unchanged.
std::string Fill(std::string text, const fs::path& dir, const fs::path& manifest) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"{manifest}", manifest.string()},
                            {"{dir}", dir.string()}}) {
    // The search restarts from the beginning after every replacement, so a path that contained its
    // own placeholder would keep this loop running for ever.
    for (size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  }
  return text;
}

// Every case works in a folder named after its label, so cases do not see each other's files, even
// when run in parallel.
class ManifestErrorTest : public ::testing::TestWithParam<BadManifest> {
 protected:
  void SetUp() override {
    dir = fs::path(GBX_BINARY_DIR) / "tests" / "gbx-scratch" /
          (std::string("bad-") + GetParam().label);
    // An out.apj left by an earlier run would make the final "nothing was written" check fail, so
    // the folder is emptied before the case starts.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Five bytes of plain text under a picture's name: the file exists and can be read, but does
    // not begin with "BM". The not_a_bmp and sound_not_stored rows refer to it.
    WriteBytes(dir / "hello.bmp", {'h', 'e', 'l', 'l', 'o'});
    const char* json = GetParam().json;
    // A null json stands for the name_too_long row. The raw string stops just after the opening
    // quote of the name, 256 letters follow, one more than the 255 allowed, and the tail closes
    // the string and the three open objects.
    const std::string text =
        json ? json : R"({"sounds": {"effect2": {"name": ")" + std::string(256, 'n') + "\"}}}";
    WriteBytes(dir / "manifest.json", std::vector<uint8_t>(text.begin(), text.end()));
  }
  fs::path dir;
};

TEST_P(ManifestErrorTest, RefusedWithKeyAndExpectation) {
  const BadManifest& bad = GetParam();
  const fs::path manifestPath = dir / "manifest.json";
  const fs::path out = dir / "out.apj";
  Manifest manifest;
  PackOptions options;
  options.files = bad.files;
  Status done = LoadManifestFile(manifestPath.string(), manifest);
  // Packing runs only after a successful load, so done keeps the first failure whichever stage
  // raised it. A row passes the same way whether its fault is found while parsing or while
  // packing.
  if (done.Ok()) done = PackManifest(manifest, out.string(), options);
  EXPECT_FALSE(done.Ok());
  const std::string& error = done.Message();
  const std::string expected = Fill(bad.expected, dir, manifestPath);
  // substr clamps to the length of the message, so an error shorter than the expected prefix shows
  // up as a mismatch instead of an exception. The full error is printed because the comparison
  // shows only its start.
  if (bad.prefixOnly)
    EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
  else
    EXPECT_EQ(error, expected);
  EXPECT_FALSE(fs::exists(out));
}

// The label names the case, as in Table/ManifestErrorTest.RefusedWithKeyAndExpectation/wrong_type,
// so a single row can be picked with a gtest filter.
INSTANTIATE_TEST_SUITE_P(Table, ManifestErrorTest, ::testing::ValuesIn(kBadManifests),
                         [](const auto& info) { return std::string(info.param.label); });

// The command line reports the same text and fails with a non-zero status.
TEST(GbxCommandTest, FailuresExitNonZeroWithTheMessage) {
  const fs::path dir = fs::path(GBX_BINARY_DIR) / "tests" / "gbx-scratch" / "command";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string bad = R"({"show": {"speed": 1.5}})";
  WriteBytes(dir / "bad.json", std::vector<uint8_t>(bad.begin(), bad.end()));
  // Seven bytes: three two-byte values take offsets 0 to 5, leaving one byte at offset 6 where
  // four are needed. That gives the "at byte 6" and "1 left" of the expected message.
  WriteBytes(dir / "damaged.apj", {0x34, 0x12, 1, 0, 1, 0, 1});
  const std::string gbx = std::string(GBX_BINARY_DIR) + "/src/apps/gbx/gbx";
  struct Run {
    std::string arguments;
    // Compared whole, including the final newline, so any extra line on standard error fails the
    // run.
    std::string message;
  } runs[] = {
      {"pack " + (dir / "bad.json").string() + " -o " + (dir / "out.apj").string(),
       "gbx pack: " + (dir / "bad.json").string() +
           ": show.speed: expected an integer from -2147483648 to 2147483647, got number 1.5\n"},
      {"inspect " + (dir / "damaged.apj").string(),
       "gbx inspect: " + (dir / "damaged.apj").string() +
           ": at byte 6: bFilesEmbedded: 4 bytes needed, 1 left (the file is truncated or "
           "damaged)\n"},
  };
  for (const Run& run : runs) {
    const fs::path err = dir / "stderr.txt";
    const std::string command = gbx + " " + run.arguments + " >/dev/null 2>" + err.string();
    const int status = std::system(command.c_str());
    // std::system returns a wait status, and WEXITSTATUS means something only if the process
    // exited normally, so this has to be checked first.
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_NE(WEXITSTATUS(status), 0) << command;
    const std::vector<uint8_t> text = ReadBytes(err);
    EXPECT_EQ(std::string(text.begin(), text.end()), run.message);
  }
  EXPECT_FALSE(fs::exists(dir / "out.apj"));
}

}  // namespace

namespace {

// The command line's layout flags reach the writer.
TEST(GbxCommandTest, LayoutFlagsChooseTheFile) {
  const fs::path dir = fs::path(GBX_BINARY_DIR) / "tests" / "gbx-scratch" / "command-layout";
  fs::remove_all(dir);
  fs::create_directories(dir);
  WriteBytes(dir / "a.bmp", Make24BitBmp(2, 2, std::vector<uint8_t>(12, 40)));
  const std::string manifest =
      R"({"backdrop": "a.bmp", "actors": [{"name": "ant", "frames": ["a.bmp"]}]})";
  WriteBytes(dir / "m.json", std::vector<uint8_t>(manifest.begin(), manifest.end()));
  const std::string gbx = std::string(GBX_BINARY_DIR) + "/src/apps/gbx/gbx";
  struct Row {
    std::string flags;
    bool embedded;
    bool package;
    // Compared as a whole vector, so the order of the members counts too; it stays empty for the
    // rows that make no package.
    std::vector<std::string> members;  // of a package
  } rows[] = {
      {"", true, false, {}},
      {"--files", false, false, {}},
      {"--package", true, true, {"GBXxxx.apj"}},
      {"--package --files", false, true, {"GBXxxx.apj", "a.bmp", "ant.act"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.flags);
    // The pointer difference is the row's index, so the first row writes to 0/out.apj and the next
    // to 1/out.apj. These folders are not created here: pack has to make them itself.
    const fs::path out = dir / (std::to_string(&row - rows) + "/out.apj");
    const std::string command =
        gbx + " pack " + (dir / "m.json").string() + " " + row.flags + " -o " + out.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Inspection inspection;
    ASSERT_TRUE(Succeeded(InspectFile(out.string(), inspection)));
    EXPECT_EQ(inspection.manifest.embedded, row.embedded ? 1 : 0);
    EXPECT_EQ(inspection.manifest.package, row.package);
    EXPECT_EQ(inspection.manifest.packageMembers, row.members);
    // The actor file may lie beside the project only for plain --files. In the default layout it
    // is embedded, and with --package --files it is a member of the package instead.
    EXPECT_EQ(fs::exists(out.parent_path() / "ant.act"), !row.embedded && !row.package);
  }
}

}  // namespace

namespace {

// Usage errors end with status 2 and a hint at the help; a misspelt
// subcommand is named with the closest one; options and the file may come in
// any order, and -- ends the options.
TEST(GbxCommandTest, UsageErrorsExitTwoAndOptionsStandAnywhere) {
  const fs::path dir = fs::path(GBX_BINARY_DIR) / "tests" / "gbx-scratch" / "command-usage";
  fs::remove_all(dir);
  fs::create_directories(dir);
  WriteBytes(dir / "a.bmp", Make24BitBmp(2, 2, std::vector<uint8_t>(12, 40)));
  const std::string manifest = R"({"actors": [{"name": "ant", "frames": ["a.bmp"]}],
                                   "show": {"actorCount": 1, "speed": 3, "sizePercent": 100,
                                            "lifetime": 100, "resetInterval": 100}})";
  WriteBytes(dir / "m.json", std::vector<uint8_t>(manifest.begin(), manifest.end()));
  const std::string gbx = std::string(GBX_BINARY_DIR) + "/src/apps/gbx/gbx";
  const std::string d = dir.string();
  // The order of the rows matters: the "pack -o" row creates the out.apj that the inspect and
  // render rows after it read. The --frobnicate row comes before that, so it must be refused for
  // its option while out.apj does not yet exist.
  struct Run {
    std::string arguments;
    int status;
    std::string message;  // found in standard error
  } runs[] = {
      {"insepct " + d + "/m.json", 2,
       "gbx: there is no subcommand \"insepct\"; did you mean \"inspect\"?\n"
       "Run gbx --help for the subcommands.\n"},
      {"", 2, "Run gbx --help for the options."},
      {"pack", 2, "Run gbx pack --help for the options."},
      {"render --frobnicate " + d + "/out.apj", 2, "Run gbx render --help for the options."},
      {"--help", 0, ""},
      {"pack -o " + d + "/out.apj " + d + "/m.json", 0, ""},
      {"inspect --extract " + d + "/x " + d + "/out.apj", 0, ""},
      {"render " + d + "/out.apj --frames 2 --trace " + d + "/t.jsonl", 0, ""},
      {"render --frames 2 --trace " + d + "/t.jsonl -- " + d + "/out.apj", 0, ""},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.arguments);
    const fs::path err = dir / "stderr.txt";
    const std::string command = gbx + " " + run.arguments + " >/dev/null 2>" + err.string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), run.status);
    const std::vector<uint8_t> text = ReadBytes(err);
    const std::string said(text.begin(), text.end());
    // An empty message demands silence on standard error. It needs its own branch because
    // searching for an empty string always succeeds and would let any output through.
    if (run.message.empty())
      EXPECT_EQ(said, "");
    else
      EXPECT_NE(said.find(run.message), std::string::npos) << said;
  }
  // Standard output is discarded, so this file is the evidence that --extract took x as its folder
  // and the argument after it as the project.
  EXPECT_TRUE(fs::exists(dir / "x" / "manifest.json"));
}

}  // namespace
