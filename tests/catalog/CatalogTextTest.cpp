/*
 * Pins down how catalog text becomes numbers, byte groups, addresses and type codes, and how type
 * codes turn back into names. The parsers are driven by tables of text and expected result, where
 * std::nullopt means the text is refused as a whole rather than read in part. Name lookups have no
 * such refusal: they fall back to an Unknown code or the name "unknown". The tests share no state
 * and can run in any order.
 */
#include "catalog/CatalogText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "catalog/FunctionType.h"
#include "catalog/ParamType.h"

namespace CUECP {
namespace {

TEST(ParseNumber, AcceptsUnsignedDecimalAndLowerCaseHexPrefix) {
    struct Case {
        const char* text;
        std::optional<uint32_t> expected;
    };
    // Blanks around a number are trimmed but blanks inside refuse it. 4294967295 is the largest
    // uint32_t, and one more is refused instead of wrapping to 0.
    const Case cases[] = {
        {"0", 0u},
        {"42", 42u},
        {"  42\t\n", 42u},
        {"007", 7u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1 2", std::nullopt},
        {"1,000", std::nullopt},
        {"12abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"0x1f", 31u},
        {"0x1F", 31u},
        {" 0xffffffff ", 4294967295u},
        {"0x00000000a", std::nullopt},  // more than 8 digits
        {"0x", std::nullopt},
        {"0xg", std::nullopt},
        {"0x-1", std::nullopt},
        {"0X1f", std::nullopt},  // only a lower-case x starts a hexadecimal number
        {"1e3", std::nullopt},
        {"3.5", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseNumber(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ParseByteTriple, NeedsExactlyThreeBytes) {
    using Triple = std::array<uint8_t, 3>;
    struct Case {
        const char* text;
        char separator;
        std::optional<Triple> expected;
    };
    // Empty text stands for three zeros, while an empty piece as in "1::3" is refused. Each piece
    // follows the number rules, so "255:0x10: 7" gives 255, 16 and 7.
    const Case cases[] = {
        {"", ':', Triple{0, 0, 0}},
        {"13:45:00", ':', Triple{13, 45, 0}},
        {"99:99:99", ':', Triple{99, 99, 99}},  // no clock check
        {"255:0x10: 7", ':', Triple{255, 16, 7}},
        {"1:2:300", ':', std::nullopt},
        {"1:2", ':', std::nullopt},
        {"1:2:3:4", ':', std::nullopt},
        {"1::3", ':', std::nullopt},
        {"1/:2:3", ':', std::nullopt},  // the escaped separator joins two pieces
        {"24-05-17", '-', Triple{24, 5, 17}},
        {"24-05-17", ':', std::nullopt},
        {"a-b-c", '-', std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseByteTriple(c.text, c.separator), c.expected) << '"' << c.text << '"';
    }
}

TEST(ParseDateTime, ReadsDateSpaceTime) {
    using Six = std::array<uint8_t, 6>;
    struct Case {
        const char* text;
        std::optional<Six> expected;
    };
    // Date and time are joined by exactly one space, and each half keeps its own separator.
    // "24-05-17 13:45:00" gives 24, 5, 17, 13, 45, 0, written here in hex.
    const Case cases[] = {
        {"", Six{}},
        {"24-05-17 13:45:00", Six{0x18, 0x05, 0x11, 0x0D, 0x2D, 0x00}},
        {"24-05-17", std::nullopt},
        {"24-05-17  13:45:00", std::nullopt},
        {"24-05-17 13:45:00 x", std::nullopt},
        {"24:05:17 13-45-00", std::nullopt},
        {"24-05-17 13:45:256", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDateTime(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ParseIpAddress, DottedDecimalOrOneNumber) {
    struct Case {
        const char* text;
        std::optional<uint32_t> expected;
    };
    // The first octet lands in the highest byte: 192, 168, 0, 1 become C0, A8, 00, 01. Text
    // without dots is read as one number, so 258 means 0.0.1.2. A component has at most three
    // digits, and a leading zero does not make it octal.
    const Case cases[] = {
        {"192.168.0.1", 0xC0A80001u}, {" 10.0.0.255 ", 0x0A0000FFu},
        {"010.0.0.1", 0x0A000001u},  // components are decimal
        {"258", 0x00000102u},         {"4294967295", 0xFFFFFFFFu},
        {"0x0a000001", 0x0A000001u},  {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},  {"1.2.3.256", std::nullopt},
        {"1..3.4", std::nullopt},     {"1.2.3.", std::nullopt},
        {".1.2.3", std::nullopt},     {"1.2.3.0x4", std::nullopt},
        {"1.2.3.-4", std::nullopt},   {"1.2.3.0004", std::nullopt},
        {"a.b.c.d", std::nullopt},    {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseIpAddress(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(CatalogText, NotAvailableInAnyCase) {
    EXPECT_TRUE(IsNotAvailable("n/a"));
    EXPECT_TRUE(IsNotAvailable("N/A"));
    // Unlike the number parser, this check does not trim blanks.
    EXPECT_FALSE(IsNotAvailable(" n/a"));
    EXPECT_FALSE(IsNotAvailable("na"));
}

TEST(ParamTypeNames, EveryNameInAnyCaseAndBack) {
    // The position in this array is the numeric code of the ParamType, so a new type needs its
    // name at the matching index and a higher loop bound below.
    const char* names[] = {"unknown", "byte",   "word", "long", "ip",
                           "string",  "binary", "hms",  "ymd",  "ymdhms"};
    for (int32_t code = 0; code < 10; ++code) {
        const auto type = static_cast<ParamType>(code);
        EXPECT_EQ(GetParamTypeName(type), names[code]);
        EXPECT_EQ(GetParamTypeCode(names[code]), type);
        std::string upper = names[code];
        for (char& c : upper) {
            // The cast to unsigned char is needed because std::toupper is undefined for negative
            // values other than EOF.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(GetParamTypeCode(upper), type) << upper;
    }
    // The lookup wants the whole name without added blanks; near misses yield Unknown, the same
    // code that "unknown" itself gives.
    for (const char* unknown : {"", "bytes", " byte", "int", "ymd hms"}) {
        EXPECT_EQ(GetParamTypeCode(unknown), ParamType::Unknown) << unknown;
    }
    // Codes just outside 0 to 9 must not index past the name table.
    EXPECT_EQ(GetParamTypeName(static_cast<ParamType>(10)), "unknown");
    EXPECT_EQ(GetParamTypeName(static_cast<ParamType>(-1)), "unknown");
}

TEST(FunctionTypeNames, ParseAndName) {
    // Function type text is trimmed and matched in any case, whereas parameter type names are not
    // trimmed.
    EXPECT_EQ(ParseFunctionType(" SET "), FunctionType::Set);
    EXPECT_EQ(ParseFunctionType("Get"), FunctionType::Get);
    EXPECT_EQ(ParseFunctionType("gets"), FunctionType::Unknown);
    EXPECT_EQ(ParseFunctionType(""), FunctionType::Unknown);
    EXPECT_EQ(GetFunctionTypeName(FunctionType::Set), "set");
    EXPECT_EQ(GetFunctionTypeName(FunctionType::Get), "get");
    EXPECT_EQ(GetFunctionTypeName(FunctionType::Unknown), "unknown");
    EXPECT_EQ(GetFunctionTypeName(static_cast<FunctionType>(3)), "unknown");
}

}  // namespace
}  // namespace CUECP
