#pragma once
// The movie maker's two steps on files held in memory, for the maker page in
// the browser: a movie made from a manifest's text and the pictures and
// sounds it names, through the writer of `gbx pack`, and a movie opened into
// a manifest and its files, through the reader of `gbx inspect`. So the page
// and the command line make the same bytes of the same manifest.
#include <cstdint>
#include <string>
#include <vector>

#include "apps/gbx/input_files.h"
#include "apps/gbx/project_writer.h"  // NamedFile
#include "engine/core/status.h"

struct MadeMovie {
  // A package when the manifest says "package", else a project.
  std::vector<uint8_t> bytes;
  // What `gbx pack` warns about the show, one line each naming the key.
  std::vector<std::string> warnings;
};

// Makes the movie that the manifest (JSON text; file paths relative names of
// `files`) describes. A failure, naming the key at fault, for a manifest
// `gbx pack` refuses, and for a project that names its files (they would
// have to be written beside it: a package holds them).
Status MakeMovie(const std::string& manifestText, const InputFiles& files, MadeMovie& movie);

struct OpenedMovie {
  // The manifest as `gbx inspect` prints it; its file paths name `files`.
  std::string manifestText;
  std::vector<NamedFile> files;
  // What does not stop the reading (a file a project names is missing).
  std::vector<std::string> notes;
};

// Opens a project, actor or package file's bytes; `label` names it in
// messages. A failure with the reason for a damaged file.
Status OpenMovie(const std::vector<uint8_t>& bytes, const std::string& label, OpenedMovie& movie);
