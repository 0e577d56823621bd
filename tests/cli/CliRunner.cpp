// The in-process runner: RunCommandLine on string streams, in the working folder asked for.
#include "CliRunner.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <streambuf>

#include "cli/Commands.h"
#include "image/FileSystem.h"
#include "support/DriverFixture.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

// A stream buffer that takes no byte, as a full disk does.
class RefusingBuffer final : public std::streambuf {
  protected:
    // Returning eof from overflow and 0 from xsputn reports every byte as unwritten, so the stream
    // sets badbit as on a real write failure.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// The working folder for one run, given back afterwards.
class InFolder {
  public:
    // An empty folder changes nothing and leaves m_previous empty, which the destructor reads as
    // nothing to restore. A missing folder makes current_path throw.
    explicit InFolder(const std::string& folder) {
        if (!folder.empty()) {
            m_previous = std::filesystem::current_path();
            std::filesystem::current_path(folder);
        }
    }
    ~InFolder() {
        if (!m_previous.empty()) {
            std::error_code ignored;
            // The error_code form, because a destructor must not throw.
            std::filesystem::current_path(m_previous, ignored);
        }
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    std::filesystem::path m_previous;
};

}  // namespace

CliResult RunCliInProcess(const std::vector<std::string>& args, const CliEnvironment& environment) {
    // Only the child-process runner can hand the program a descriptor as standard output.
    if (environment.standardOutput >= 0) {
        throw std::logic_error("a descriptor as standard output needs RunCliProcess");
    }
    std::vector<std::string> words{"morvex-cli"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const auto& word : words) {
        argv.push_back(word.c_str());
    }
    argv.push_back(nullptr);

    std::ostringstream captured;
    RefusingBuffer refusing;
    std::ostream refusingStream(&refusing);
    std::ostream& out = environment.outputFails ? refusingStream : captured;
    std::ostringstream err;
    FileSystem& files = environment.files != nullptr ? *environment.files : SystemFileSystem();

    devices::DeviceSource source = devices::SystemDeviceSource(words.front());
    // devicesFailure wins over devices; with neither, the system's lister stays.
    if (environment.devicesFailure) {
        source.list = [why = *environment.devicesFailure] {
            return devices::DeviceListing{why, {}};
        };
    } else if (environment.devices) {
        source.list = [devices = *environment.devices] {
            return devices::DeviceListing{std::nullopt, devices};
        };
    }
    // Lives to the end of the function, so the usb.ids file exists for the whole run; an empty
    // text makes an empty file.
    std::optional<TempDir> namesFolder;
    if (environment.usbIds) {
        namesFolder.emplace();
        const std::string file = namesFolder->file("usb.ids");
        WriteFileBytes(file, std::vector<std::uint8_t>(environment.usbIds->begin(),
                                                       environment.usbIds->end()));
        source.usbIds = {file};
    }

    CliResult result;
    {
        // The working folder is process-wide, so this block restores it before returning, even
        // when RunCommandLine throws.
        InFolder folder(environment.workingDirectory);
        std::istringstream in(environment.standardInput.value_or(""));
        result.status = cli::RunCommandLine(static_cast<int>(words.size()), argv.data(), in, out,
                                            err, files, source);
    }
    // With outputFails the captured stream is never written, so out is empty.
    result.out = captured.str();
    result.err = err.str();
    return result;
}

}  // namespace morvex::test
