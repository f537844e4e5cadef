#pragma once
// A test base that loads project files into a fresh Viewer over the headless
// host, in a temporary directory of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/process_state.h"
#include "engine/core/services.h"
#include "engine/platform/platform.h"
#include "engine/project/project_content.h"
#include "engine/project/project_loader.h"
#include "engine/shell/viewer.h"
#include "platform/headless/headless_host.h"
#include "project/fixture_writer.h"

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir.Path().empty()); }
  // The viewer holds the platform and services by reference: it goes first.
  void TearDown() override { viewer.reset(); }

  // A fresh viewer over `onPlatform` and `withServices` with a 640 x 480
  // screen of `displayBits`, the preview flag of `previewMode` and the input
  // snapshot taken, set to load `projectPath`.
  Viewer& MakeViewer(Platform& onPlatform, Services& withServices, const std::string& projectPath,
                     int32_t displayBits = 24) {
    viewer.reset();
    viewer = std::make_unique<Viewer>(onPlatform, withServices);
    std::snprintf(viewer->project.szProjectPath, sizeof viewer->project.szProjectPath, "%s",
                  projectPath.c_str());
    viewer->screen.nScreenWidth = 640;
    viewer->screen.nScreenHeight = 480;
    viewer->screen.nDisplayBits = displayBits;
    viewer->process.bPreviewMode = previewMode;
    viewer->SnapshotInput();
    return *viewer;
  }
  Viewer& FreshViewer(const std::string& projectPath, int32_t displayBits = 24) {
    return MakeViewer(platform, services, projectPath, displayBits);
  }

  // What Viewer::LoadProject hands the loader, for the tests that read a
  // stream of their own.
  ProjectLoad LoadOf(Viewer& v) {
    return ProjectLoad{.services = v.services,
                       .files = v.platform.files,
                       .host = &v.platform.host,
                       .process = v.process,
                       .show = v.show,
                       .project = v.project,
                       .nDisplayBits = v.screen.nDisplayBits,
                       .inputSinceSnapshot = [&v] { return v.InputSinceSnapshot(); }};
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
    for (Image* f = viewer->project.ActorCatalogue(); f; f = f->next) frames.push_back(f);
    return frames;
  }

  // No file system: a plain project is read without writing anything.
  HeadlessHost host;
  Platform platform{host};
  Services services{host};
  int32_t previewMode = 0;  // given to each fresh viewer
  fixture::TempDir dir;
  std::unique_ptr<Viewer> viewer;
  std::string path;
};
