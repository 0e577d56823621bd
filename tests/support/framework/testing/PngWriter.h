// A PNG file from 24-bit RGB rows, for drivers that read pixels from the window system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvex::fw::testing {

// `rgb` holds `height` rows of `width` pixels, three bytes each, top row first. False when
// the file could not be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace morvex::fw::testing
