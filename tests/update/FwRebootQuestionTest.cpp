#include "update/FwOperator.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// Operators know the question by its words; a changed byte (an umlaut saved in another
// encoding, a "ß" turned into "ss") would go unnoticed in any test that compares it with
// the constant itself.
TEST(FwRebootQuestion, IsTheGermanTextByteForByteInUtf8) {
    // ä = C3 A4, ß = C3 9F, ü = C3 BC
    constexpr std::string_view kUtf8Bytes =
        "Das Ger\xC3\xA4t mu\xC3\x9F neu gestartet werden, soll der Reboot jetzt ausgef\xC3\xBChrt werden?";
    EXPECT_EQ(kRebootQuestion, kUtf8Bytes);
}

}  // namespace
