// The Windows program's own C++ library throw points: the library's messages, numbers filled in.
#include <gtest/gtest.h>

#include <bitset>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One fault to provoke: a name for the trace, a call that must throw, and the exact what() text it
// must give.
struct ThrowCase {
    const char* name;
    std::function<void()> fault;
    const char* message;
};

TEST(LibraryThrows, ReportTheLibraryMessageAsStdException) {
    const std::vector<ThrowCase> cases = {
        {"string substr past the end", [] { (void)std::string("abc").substr(5); },
         "basic_string::substr: __pos (which is 5) > this->size() (which is 3)"},
        {"vector at past the end", [] { (void)std::vector<int>(2).at(7); },
         "vector::_M_range_check: __n (which is 7) >= this->size() (which is 2)"},
        {"bitset test past the end", [] { (void)std::bitset<4>().test(9); },
         "bitset::test: __position (which is 9) >= _Nb (which is 4)"},
        {"string longer than it may be",
         [] {
             std::string text;
             // One more than max_size() is more than a string may hold; its expected message has
             // no numbers filled in, unlike the three range checks.
             text.reserve(text.max_size() + 1);
         },
         "basic_string::_M_create"},
    };
    for (const ThrowCase& c : cases) {
        // All cases run inside one test, so each failure is labelled with its case's name.
        SCOPED_TRACE(c.name);
        try {
            c.fault();
            // Reached only when the call returned without throwing.
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& error) {
            // STREQ compares the texts, not the pointers.
            EXPECT_STREQ(error.what(), c.message);
            // Our throw points, not the library's: no <stdexcept> type behind it.
            EXPECT_EQ(dynamic_cast<const std::logic_error*>(&error), nullptr);
        }
    }
}

}  // namespace
