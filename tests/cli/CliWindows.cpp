// The runner on Windows: every run in this process (there is no child-process runner here).
#include <filesystem>

#include "CliRunner.h"

namespace morvex::test {

CliResult RunCli(const std::vector<std::string>& args, const CliEnvironment& environment) {
    // withoutWriteAccess needs nothing more: the read-only mark MakeReadOnly sets holds for
    // every user, and the file layer honours it even where Wine runs as root.
    return RunCliInProcess(args, environment);
}

bool RunsOnPosix() {
    return false;
}

void MakeReadOnly(const std::string&, const std::string& file) {
    // On Windows the write permissions are the one read-only attribute.
    using std::filesystem::perms;
    std::filesystem::permissions(file,
                                 perms::owner_write | perms::group_write | perms::others_write,
                                 std::filesystem::perm_options::remove);
}

}  // namespace morvex::test
