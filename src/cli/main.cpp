// morvex-cli's entry point.
#include <iostream>

#include "cli/Commands.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace {
// "report DRIVER -" must deliver the report's own CR LF byte for byte; a text-mode stdout
// would add a second CR before every LF.
void UseBinaryStandardOutput() {
    _setmode(_fileno(stdout), _O_BINARY);
}
}  // namespace
#else
namespace {
void UseBinaryStandardOutput() {}
}  // namespace
#endif

int main(int argc, char** argv) {
    UseBinaryStandardOutput();
    return morvex::cli::RunCommandLine(argc, argv, std::cout, std::cerr,
                                       morvex::SystemFileSystem());
}
