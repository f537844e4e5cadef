#pragma once
// What `gbx pack` says about a movie before writing it: the show parameters
// that leave the screen empty (or nearly) are warned about, and a show type
// the saver cannot play at all is refused.
#include <string>
#include <vector>

#include "engine/core/status.h"

struct Manifest;

// Warnings, one line each naming the key, for a project manifest; none for an
// actor file. A failure, with the reason, when the movie must not be
// written.
Status CheckShow(const Manifest& manifest, std::vector<std::string>& warnings);
