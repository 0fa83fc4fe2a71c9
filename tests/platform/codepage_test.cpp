/*
 * Checks the case conversion of the active code page. With UTF-8 (65001), the default, only ASCII
 * letters change. After switching to 1252, the listed byte pairs change case in both directions,
 * while the listed other bytes stay as they are. ScopedCodePage puts the previous code page back
 * when it ends. SetActiveCodePage ignores 437 and keeps UTF-8.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

std::string Upper(std::string s) {
    return platform::AnsiUpperCase(s);
}
std::string Lower(std::string s) {
    return platform::AnsiLowerCase(s);
}

TEST(CodePage, Utf8IsTheDefaultAndCasesOnlyAscii) {
    EXPECT_EQ(platform::GetACP(), 65001u);
    // Bytes at 0x80 and above pass through unchanged under UTF-8.
    EXPECT_EQ(Upper("abc xyz \xC3\xA4\xFF"), "ABC XYZ \xC3\xA4\xFF");
    EXPECT_EQ(Lower("ABC \xC3\x84\x8A"), "abc \xC3\x84\x8A");
}

TEST(CodePage, Windows1252CasesAccentedLettersAndThePairsOutsideTheLatin1Block) {
    platform::ScopedCodePage cp(1252);
    EXPECT_EQ(platform::GetACP(), 1252u);
    struct Pair {
        unsigned char lower, upper;
    };
    const Pair pairs[] = {{'a', 'A'},   {'z', 'Z'},   {0xE4, 0xC4}, {0xF6, 0xD6},
                          {0xFC, 0xDC}, {0xE0, 0xC0}, {0xFE, 0xDE}, {0x9A, 0x8A},
                          {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};
    for (const auto& p : pairs) {
        EXPECT_EQ(Upper(std::string(1, char(p.lower))), std::string(1, char(p.upper)))
            << int(p.lower);
        EXPECT_EQ(Lower(std::string(1, char(p.upper))), std::string(1, char(p.lower)))
            << int(p.upper);
    }
    // Not letters, or no case partner in this code page.
    for (unsigned char b : {0xF7, 0xD7, 0xDF, 0xB5, 0x83, 0x00, 0x40, 0x5B}) {
        // These bytes must be left unchanged in both directions.
        EXPECT_EQ(Upper(std::string(1, char(b))), std::string(1, char(b))) << int(b);
        EXPECT_EQ(Lower(std::string(1, char(b))), std::string(1, char(b))) << int(b);
    }
}

TEST(CodePage, ScopedCodePageRestoresThePrevious) {
    { platform::ScopedCodePage cp(1252); }
    EXPECT_EQ(platform::GetACP(), 65001u);
    // The call is ignored, and UTF-8 stays the active code page.
    platform::SetActiveCodePage(437);  // unknown: UTF-8 stays
    EXPECT_EQ(platform::GetACP(), 65001u);
}

}  // namespace
