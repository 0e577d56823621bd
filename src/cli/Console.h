// Exit statuses and the two streams a command reports through.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace morvex::cli {

// 1 is the file or the table saying no; 2 is the command line being wrong. Scripts tell the
// two apart, so every refusal picks one of them deliberately. 3 is apply --check finding
// changes to make, as terraform and kubectl say it.
enum ExitStatus : int {
    kExitSuccess = 0,
    kExitRefused = 1,
    kExitUsage = 2,
    kExitPending = 3,
};

class Console {
  public:
    Console(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    // The same streams, with every failure said of `subject` ("morvex-cli: SUBJECT: ..."):
    // for a command that works on several drivers.
    Console About(std::string_view subject) const;

    // The one line "morvex-cli: MESSAGE" on the error stream; returns `status`.
    int Fail(ExitStatus status, std::string_view message);
    // What the last refusal said, for a result that repeats it (apply --json): the MESSAGE
    // of the last Fail, or the lines of the last PrintError without the final line end.
    const std::string& LastFailure() const { return m_lastFailure; }

    // Writes whole lines to the error stream as they are, without the program's name: a
    // refusal that is a list (the drivers a disk image holds), not one message.
    void PrintError(std::string_view lines);

    // Writes `text` to the output stream and flushes it; false when the stream did not take
    // it (a full disk, a closed pipe), so the caller can refuse instead of claiming success.
    bool Print(std::string_view text);

  private:
    std::ostream& m_out;
    std::ostream& m_err;
    std::string m_subject;
    std::string m_lastFailure;
};

}  // namespace morvex::cli
