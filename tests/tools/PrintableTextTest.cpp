/*
 * Runs a table of byte strings through PrintableText and compares the results. Valid UTF-8 text
 * must come back unchanged, while control characters, malformed sequences and characters that
 * break lines or change text direction must appear as \xNN, one escape for each byte.
 */
#include "tools/PrintableText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* what;
    std::string given;
    std::string shown;
};

TEST(PrintableTextTest, DeviceTextCannotBreakOrSteerALine) {
    // Some literals are split because a hex escape takes in all hex digits that follow: "\x9Bb"
    // would be one escape, not a byte and a letter. The NUL case gives its length of 3, since a
    // plain literal would end at the NUL. The last row holds the characters just outside the
    // escaped ranges, which must stay.
    const Case cases[] = {
        {"plain serial number", "005.000001", "005.000001"},
        {"German text stays", "Parit\xC3\xA4t \xE2\x82\xAC", "Parit\xC3\xA4t \xE2\x82\xAC"},
        {"four-byte character stays", "\xF0\x9F\x93\xA1", "\xF0\x9F\x93\xA1"},
        {"line break forges a record", "1\r\n[2026-01-01 00:00:00] S/N:2",
         "1\\x0D\\x0A[2026-01-01 00:00:00] S/N:2"},
        {"terminal escape", "\x1B[2J", "\\x1B[2J"},
        {"tab and delete", "a\tb\x7F", "a\\x09b\\x7F"},
        {"C1 control as UTF-8",
         "a\xC2\x9B"
         "b",
         "a\\xC2\\x9Bb"},
        {"lone continuation byte", "a\x80z", "a\\x80z"},
        {"truncated sequence at the end", "ok\xE2\x82", "ok\\xE2\\x82"},
        {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
        {"line separator",
         "a\xE2\x80\xA8"
         "b",
         "a\\xE2\\x80\\xA8b"},
        {"paragraph separator",
         "a\xE2\x80\xA9"
         "b",
         "a\\xE2\\x80\\xA9b"},
        {"right-to-left override",
         "1\xE2\x80\xAE"
         "gpj.exe",
         "1\\xE2\\x80\\xAEgpj.exe"},
        {"left-to-right embedding",
         "\xE2\x80\xAA"
         "x",
         "\\xE2\\x80\\xAAx"},
        {"pop directional isolate", "x\xE2\x81\xA9", "x\\xE2\\x81\\xA9"},
        {"first isolate",
         "\xE2\x81\xA6"
         "x",
         "\\xE2\\x81\\xA6x"},
        {"neighbours stay", "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
         "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintableText(c.given), c.shown) << c.what;
    }
}

}  // namespace
