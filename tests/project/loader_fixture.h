#pragma once
// A test base that loads project files into a fresh Viewer over the headless
// host, in a temporary directory of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/platform.h"
#include "engine/shell/process_state.h"
#include "engine/shell/services.h"
#include "engine/shell/viewer.h"
#include "platform/headless/headless_host.h"
#include "project/fixture_writer.h"

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindServiceHost(&host);
    ClearExitRequest();
    bPreviewMode = 0;
    bRotateActors = 0;
    nSurfaceBits = 24;
    ASSERT_FALSE(dir.Path().empty());
  }
  void TearDown() override {
    viewer.reset();
    BindServiceHost(nullptr);
    ClearExitRequest();
    bPreviewMode = 0;
    bRotateActors = 0;
  }

  // A fresh viewer with a 640 x 480 screen of `displayBits` and the input
  // snapshot taken, set to load `path`.
  Viewer& FreshViewer(const std::string& path, int32_t displayBits = 24) {
    viewer = std::make_unique<Viewer>(platform);
    std::snprintf(viewer->szProjectPath, sizeof viewer->szProjectPath, "%s", path.c_str());
    viewer->nScreenWidth = 640;
    viewer->nScreenHeight = 480;
    viewer->nDisplayBits = displayBits;
    viewer->SnapshotInput();
    return *viewer;
  }

  // Writes `bytes` as "show.apj" and loads it.
  bool LoadBytes(const fixture::Bytes& bytes, int32_t displayBits = 24) {
    path = dir.Write("show.apj", bytes);
    return FreshViewer(path, displayBits).LoadProject();
  }
  bool Load(const fixture::Project& project, int32_t displayBits = 24) {
    return LoadBytes(fixture::ProjectBytes(project), displayBits);
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const RecordedBox& box : host.boxes) texts.push_back(box.title + ": " + box.text);
    return texts;
  }

  // The catalogue frames in list order.
  std::vector<Image*> Catalogue() const {
    std::vector<Image*> frames;
    for (Image* f = viewer->pActorCatalogue; f; f = f->next) frames.push_back(f);
    return frames;
  }

  HeadlessHost host;
  Platform platform{host};
  fixture::TempDir dir;
  std::unique_ptr<Viewer> viewer;
  std::string path;
};
