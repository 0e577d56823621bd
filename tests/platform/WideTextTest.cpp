// The code page conversions of the platform layer: whole texts across, bad bytes refused or
// marked, and never a look-alike where the ANSI code page lacks a character.
#include "platform/WideText.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <gtest/gtest.h>
#include <windows.h>

namespace morvex::platform {
namespace {

// Whether the ANSI code page spells `wide` exactly, asked of the system directly.
bool AnsiSpells(const std::wstring& wide) {
    BOOL lossy = FALSE;
    const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1,
                                             nullptr, 0, nullptr, &lossy);
    return length > 0 && !lossy;
}

TEST(WideText, Utf8CrossesWholeBothWays) {
    const struct {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"KESTRIN.SYS", L"KESTRIN.SYS"},
        {"d\xC3\xA9j\xC3\xA0", L"d\u00E9j\u00E0"},
        {"\xE4\xB8\xAD\xF0\x9F\x98\x80", L"\u4E2D\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(ToUtf16(c.utf8, CodePage::utf8), c.wide);
        EXPECT_EQ(ToUtf16Exactly(c.utf8, CodePage::utf8), c.wide);
        bool lossy = true;
        EXPECT_EQ(FromUtf16(c.wide, CodePage::utf8, &lossy), c.utf8);
        EXPECT_FALSE(lossy);
        EXPECT_EQ(FromUtf16Exactly(c.wide, CodePage::utf8), c.utf8);
    }
}

TEST(WideText, ABadByteIsMarkedOrRefusedNeverDropped) {
    const std::string bad =
        "a\xFF"
        "b";
    EXPECT_EQ(ToUtf16(bad, CodePage::utf8), L"a\uFFFDb");
    EXPECT_EQ(ToUtf16Exactly(bad, CodePage::utf8), std::nullopt);
}

// As a file name, a best-fit 'a' for U+0101 would open another file; '?' opens none.
TEST(WideText, TheAnsiPageGivesQuestionMarksNotLookAlikes) {
    const std::wstring unspellable = L"x\u0101\u4E2D.sys";
    if (AnsiSpells(unspellable)) {
        GTEST_SKIP() << "the ANSI code page " << ::GetACP() << " spells every character";
    }
    bool lossy = false;
    EXPECT_EQ(FromUtf16(unspellable, CodePage::ansi, &lossy), "x??.sys");
    EXPECT_TRUE(lossy);
    EXPECT_EQ(FromUtf16Exactly(unspellable, CodePage::ansi), std::nullopt);
}

TEST(WideText, AnAnsiNameCrossesWholeBothWays) {
    const std::wstring name = L"d\u00E9j\u00E0 \u00FC.sys";
    if (!AnsiSpells(name)) {
        GTEST_SKIP() << "the ANSI code page " << ::GetACP() << " cannot spell the name";
    }
    const auto ansi = FromUtf16Exactly(name, CodePage::ansi);
    ASSERT_TRUE(ansi.has_value());
    EXPECT_EQ(ToUtf16Exactly(*ansi, CodePage::ansi), name);
    EXPECT_EQ(ToUtf16(*ansi, CodePage::ansi), name);
}

}  // namespace
}  // namespace morvex::platform
