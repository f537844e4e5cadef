#pragma once
// The preview picture of a movie, read for a chooser that shows it: from a
// project, or from the project inside a package read in memory (nothing is
// unpacked or written).
#include <memory>
#include <string>

class Image;
class Services;

// The picture as the project stores it; null when the movie has none or
// cannot be read (the reader's messages go through `services`).
std::unique_ptr<Image> LoadPreviewPicture(const std::string& path, Services& services);
