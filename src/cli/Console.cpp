// Writing a command's result and its one-line failures.
#include "cli/Console.h"

namespace morvex::cli {

// The copy shares only the streams: it starts with no last failure, and its subject replaces any
// subject this console had.
Console Console::About(std::string_view subject) const {
    Console console(m_out, m_err);
    console.m_subject = std::string(subject) + ": ";
    return console;
}

int Console::Fail(ExitStatus status, std::string_view message) {
    m_lastFailure = message;
    m_err << "morvex-cli: " << m_subject << message << '\n' << std::flush;
    return status;
}

void Console::PrintError(std::string_view lines) {
    // Only one final line end is dropped, so "a\nb\n" is kept as "a\nb".
    m_lastFailure = lines.substr(0, lines.ends_with('\n') ? lines.size() - 1 : lines.size());
    m_err.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    m_err.flush();
}

bool Console::Print(std::string_view text) {
    m_out.write(text.data(), static_cast<std::streamsize>(text.size()));
    m_out.flush();
    // Checked after the flush, so a failed flush also yields false.
    return m_out.good();
}

}  // namespace morvex::cli
