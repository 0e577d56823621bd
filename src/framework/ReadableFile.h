// Whether a path names a file the program could read: the help page, the font configuration.
#pragma once

#include <cstdio>
#include <string>

namespace morvex::fw {

// A file that opens and reads; a folder opens on some systems, but does not read.
inline bool IsReadableFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    const bool readable = std::fgetc(file) != EOF || std::ferror(file) == 0;
    std::fclose(file);
    return readable;
}

}  // namespace morvex::fw
