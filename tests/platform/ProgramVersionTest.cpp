/*
 * Matches the version text against a pattern: the program name, at least two dotted numbers, then
 * letters in parentheses.
 */
#include "platform/ProgramVersion.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(ProgramVersionTest, NamesTheProgramItsDottedVersionAndTheBuildType) {
    const std::string text = platform::VersionText("qdm05-sim");
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(qdm05-sim [0-9]+(\.[0-9]+)+ \([A-Za-z]+\))"))) << text;
}

}  // namespace
