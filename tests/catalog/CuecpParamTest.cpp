/*
 * Covers a single parameter: its type and limits, the stored bytes, the flag that says whether
 * they count as a value, and the options and range that restrict them. Values enter through number
 * setters, SetBytes or text, and leave through number getters, GetText or FormatValue. Number
 * setters clamp what does not fit, while text input refuses it, and many tables here turn on that
 * difference. Bytes and flag are separate state: GetText prints "n/a" without the flag, whereas
 * FormatValue prints the bytes regardless. Limits are settled when the type is set, so options and
 * ranges are applied after construction.
 */
#include "catalog/CuecpParam.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "ParamTestUtil.h"

namespace CUECP {
namespace {

constexpr int32_t kNoLimit = CuecpParam::kNoLimit;

TEST(CuecpParam, SetTypeKeepsTheLimitInvariants) {
    struct Case {
        ParamType type;
        int32_t max_length;
        int32_t min_length;
        bool leading_length_byte;
        ParamType expected_type;
        int32_t expected_min;
        int32_t expected_max;
        bool expected_length_byte;
        int32_t expected_size;
    };
    // Fixed-size types ignore the given limits and drop the length byte. A string or binary keeps
    // its limits, but a string with 16 as both minimum and maximum loses the length byte, since
    // its size never varies. The initial size is the minimum, with -5 kept as the limit yet
    // counted as size 0. Codes outside the enum become Unknown with no room for data.
    const Case cases[] = {
        {ParamType::Byte, 10, 5, true, ParamType::Byte, 1, 1, false, 1},
        {ParamType::Word, 0, 0, false, ParamType::Word, 2, 2, false, 2},
        {ParamType::Long, 128, 1, true, ParamType::Long, 4, 4, false, 4},
        {ParamType::Ip, kNoLimit, 0, false, ParamType::Ip, 4, 4, false, 4},
        {ParamType::Hms, 9, 9, false, ParamType::Hms, 3, 3, false, 3},
        {ParamType::Ymd, 0, 0, false, ParamType::Ymd, 3, 3, false, 3},
        {ParamType::Ymdhms, 0, 0, true, ParamType::Ymdhms, 6, 6, false, 6},
        {ParamType::String, 31, 0, true, ParamType::String, 0, 31, true, 0},
        {ParamType::String, 16, 16, true, ParamType::String, 16, 16, false, 16},
        {ParamType::Binary, kNoLimit, 3, false, ParamType::Binary, 3, kNoLimit, false, 3},
        {ParamType::Binary, 10, -5, true, ParamType::Binary, -5, 10, true, 0},
        {ParamType::Unknown, 7, 7, true, ParamType::Unknown, 0, 0, false, 0},
        {static_cast<ParamType>(42), 7, 7, true, ParamType::Unknown, 0, 0, false, 0},
        {static_cast<ParamType>(-3), 7, 7, true, ParamType::Unknown, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        CuecpParam param("p", c.type, c.max_length, c.min_length, c.leading_length_byte);
        const std::string label = std::to_string(static_cast<int32_t>(c.type));
        EXPECT_EQ(param.GetType(), c.expected_type) << label;
        EXPECT_EQ(param.GetMinLength(), c.expected_min) << label;
        EXPECT_EQ(param.GetMaxLength(), c.expected_max) << label;
        EXPECT_EQ(param.HasLeadingLengthByte(), c.expected_length_byte) << label;
        EXPECT_EQ(param.GetSize(), c.expected_size) << label;
        // A new parameter holds as many zero bytes as its size, yet has no value.
        EXPECT_EQ(param.GetValue(), ByteBuffer(c.expected_size)) << label;
        EXPECT_FALSE(param.HasValue()) << label;
        // Asking for option names makes no difference while the flag is unset.
        EXPECT_EQ(param.GetText(true), "n/a") << label;
        EXPECT_EQ(param.GetRange(), kNoRange) << label;
    }
}

TEST(CuecpParam, NewLongIsZeroWithoutValue) {
    CuecpParam param("v", ParamType::Long, kNoLimit, 0, false);
    EXPECT_EQ(Hex(param), "00 00 00 00");
    EXPECT_FALSE(param.HasValue());
    EXPECT_EQ(param.GetText(false), "n/a");
    // FormatValue ignores the value flag, so the zero bytes print as 0 where GetText prints "n/a".
    EXPECT_EQ(param.FormatValue(), "0");
}

TEST(CuecpParam, SetTypeResizesAndKeepsTheValueFlag) {
    CuecpParam param("v", ParamType::Long, kNoLimit, 0, false);
    ASSERT_EQ(param.SetLong(258), ParamResult::Ok);
    EXPECT_EQ(param.SetType(ParamType::Binary, 10, 6, false), ParamType::Binary);
    // 258 is 00 00 01 02, and the growth to the minimum of 6 appends zeros at the end without
    // moving the existing bytes.
    EXPECT_EQ(Hex(param), "00 00 01 02 00 00");
    EXPECT_TRUE(param.HasValue());
    // Shrinking keeps the front bytes, so the word reads 00 00 and the 01 02 of the old number is
    // lost; the number is not converted.
    param.SetType(ParamType::Word, 0, 0, false);
    EXPECT_EQ(Hex(param), "00 00");
}

TEST(CuecpParam, NumberSettersCheckTypeClampAndEncodeBigEndian) {
    struct Case {
        const char* label;
        ParamType type;
        const char* options;
        ValueRange range;
        // Taking uint32_t in all three setters lets the table pass numbers wider than the target
        // type.
        ParamResult (CuecpParam::*setter)(uint32_t);
        uint32_t number;
        ParamResult result;
        const char* hex;
    };
    const auto byte = &CuecpParam::SetByte;
    const auto word = &CuecpParam::SetWord;
    const auto long_ = &CuecpParam::SetLong;
    // The number is first cut to the setter's width, then clamped: 0x12345 in a word becomes 23
    // 45, not FF FF. Options clamp to the span from lowest to highest value, so 7 becomes 1 for
    // off=0,on=1, while 5 is kept between 2 and 9 though no option has it. A range above the type
    // ends at the type's maximum, FF for a byte. A setter for another type is refused.
    const Case cases[] = {
        {"long 258", ParamType::Long, "", kNoRange, long_, 258, ParamResult::Ok, "00 00 01 02"},
        {"long max", ParamType::Long, "", kNoRange, long_, 0xFFFFFFFF, ParamResult::Ok, "FF FF FF FF"},
        {"word 258", ParamType::Word, "", kNoRange, word, 258, ParamResult::Ok, "01 02"},
        {"word low 16 bits", ParamType::Word, "", kNoRange, word, 0x12345, ParamResult::Ok, "23 45"},
        {"byte low 8 bits", ParamType::Byte, "", kNoRange, byte, 0x1FF, ParamResult::Ok, "FF"},
        {"byte clamped to options", ParamType::Byte, "off=0,on=1", kNoRange, byte, 7, ParamResult::Ok, "01"},
        {"options span only", ParamType::Byte, "a=2,b=9", kNoRange, byte, 5, ParamResult::Ok, "05"},
        {"raised to range", ParamType::Byte, "", ValueRange{10, 20}, byte, 5, ParamResult::Ok, "0A"},
        {"lowered to range", ParamType::Byte, "", ValueRange{10, 20}, byte, 30, ParamResult::Ok, "14"},
        {"range wider than type", ParamType::Word, "", ValueRange{0, 100000}, word, 65535, ParamResult::Ok,
         "FF FF"},
        {"range above type", ParamType::Byte, "", ValueRange{300, 400}, byte, 5, ParamResult::Ok, "FF"},
        {"invalid range ignored", ParamType::Word, "", ValueRange{300, 200}, word, 5, ParamResult::Ok,
         "00 05"},
        {"long range", ParamType::Long, "", ValueRange{1000, 2000}, long_, 0xFFFFFFFF, ParamResult::Ok,
         "00 00 07 D0"},
        {"byte setter on long", ParamType::Long, "", kNoRange, byte, 1, ParamResult::Invalid, "00 00 00 00"},
        {"long setter on byte", ParamType::Byte, "", kNoRange, long_, 1, ParamResult::Invalid, "00"},
        {"long setter on ip", ParamType::Ip, "", kNoRange, long_, 1, ParamResult::Invalid, "00 00 00 00"},
        {"word setter on string", ParamType::String, "", kNoRange, word, 1, ParamResult::Invalid, ""},
    };
    for (const Case& c : cases) {
        CuecpParam param("p", c.type, kNoLimit, 0, false);
        // SetOptions refuses empty text, so rows without options must skip the call or the
        // assertion would fail.
        if (*c.options != '\0') {
            ASSERT_TRUE(param.SetOptions(c.options)) << c.label;
        }
        param.SetRange(c.range);
        // The parentheses around the member pointer expression are required, because a call binds
        // tighter than the .* operator.
        EXPECT_EQ((param.*c.setter)(c.number), c.result) << c.label;
        EXPECT_EQ(Hex(param), c.hex) << c.label;
        // A refused setter leaves the flag unset, and the hex column shows that the bytes stay as
        // they were.
        EXPECT_EQ(param.HasValue(), c.result == ParamResult::Ok) << c.label;
    }
}

TEST(CuecpParam, IpStoresTheAddressFirstOctetFirst) {
    CuecpParam param("value", ParamType::Ip, kNoLimit, 0, false);
    // SetIp takes the address in network byte order, as socket functions hand it out, hence htonl
    // around the readable constant.
    ASSERT_EQ(param.SetIp(htonl(0xC0A80001)), ParamResult::Ok);
    EXPECT_EQ(Hex(param), "C0 A8 00 01");
    EXPECT_EQ(param.GetText(false), "192.168.0.1");
    // For an ip, GetLong returns the network-order number that SetIp took, not the host-order
    // reading it gives for other 4-byte values.
    EXPECT_EQ(param.GetLong(), htonl(0xC0A80001));
    // Ranges are in host order. C0A80001 lies above 0AFFFFFF, so the address is clamped to
    // 10.255.255.255.
    param.SetRange(ValueRange{0x0A000000, 0x0AFFFFFF});
    ASSERT_EQ(param.SetIp(htonl(0xC0A80001)), ParamResult::Ok);
    EXPECT_EQ(param.GetText(false), "10.255.255.255");
}

TEST(CuecpParam, NumberGettersNeedTheExactSize) {
    CuecpParam binary("b", ParamType::Binary, kNoLimit, 0, false);
    const uint8_t bytes[] = {1, 2, 3, 4};
    // Each getter reads only a value of exactly its own size and otherwise returns 0. Length 3
    // suits none of them, so all three give 0 there.
    for (int32_t length = 0; length <= 4; ++length) {
        ASSERT_EQ(binary.SetBytes(bytes, length), ParamResult::Ok);
        EXPECT_EQ(binary.GetByte(), length == 1 ? 1 : 0) << length;
        EXPECT_EQ(binary.GetWord(), length == 2 ? 0x0102 : 0) << length;
        EXPECT_EQ(binary.GetLong(), length == 4 ? 0x01020304u : 0u) << length;
    }
}

TEST(CuecpParam, SetBytesChecksTheLength) {
    struct Case {
        const char* label;
        ParamType type;
        int32_t max_length;
        int32_t min_length;
        int32_t length;
        ParamResult result;
    };
    // A string may be shorter than its minimum, but a binary may not, and both respect the
    // maximum. Numeric types want their exact size. A length of -1 is refused although it is above
    // the minimum of -5, so negative lengths need their own check.
    const Case cases[] = {
        {"string shorter than min", ParamType::String, 16, 16, 3, ParamResult::Ok},
        {"string over max", ParamType::String, 31, 0, 32, ParamResult::BadLength},
        {"string at max", ParamType::String, 31, 0, 31, ParamResult::Ok},
        {"binary shorter than min", ParamType::Binary, 6, 6, 3, ParamResult::BadLength},
        {"binary empty under min 1", ParamType::Binary, 234, 1, 0, ParamResult::BadLength},
        {"binary empty allowed", ParamType::Binary, 234, 0, 0, ParamResult::Ok},
        {"binary without limit", ParamType::Binary, kNoLimit, 0, 40, ParamResult::Ok},
        {"long wants 4", ParamType::Long, kNoLimit, 0, 3, ParamResult::BadLength},
        {"unknown takes nothing", ParamType::Unknown, 0, 0, 0, ParamResult::Ok},
        {"unknown refuses bytes", ParamType::Unknown, 0, 0, 1, ParamResult::BadLength},
        {"negative length", ParamType::Binary, kNoLimit, -5, -1, ParamResult::BadLength},
    };
    // The 64 bytes cover the longest length in the table, 40, so no row reads past the source.
    const std::string source(64, 'x');
    for (const Case& c : cases) {
        CuecpParam param("p", c.type, c.max_length, c.min_length, false);
        // The starting bytes depend on the minimum length, so they are recorded here to prove that
        // a refused call changes nothing.
        const std::string before = Hex(param);
        EXPECT_EQ(param.SetBytes(reinterpret_cast<const uint8_t*>(source.data()), c.length), c.result)
            << c.label;
        if (c.result == ParamResult::Ok) {
            // The size follows the bytes given, so a string with a minimum of 16 shrinks to 3
            // after a short value.
            EXPECT_EQ(param.GetSize(), c.length) << c.label;
            EXPECT_TRUE(param.HasValue()) << c.label;
        } else {
            EXPECT_EQ(Hex(param), before) << c.label;
            EXPECT_FALSE(param.HasValue()) << c.label;
        }
    }
}

// One row of text input: the limits and options of the parameter, the text, and the state expected
// afterwards. A null hex means the bytes are not compared.
struct TextCase {
    const char* label;
    ParamType type;
    int32_t max_length;
    int32_t min_length;
    const char* options;
    std::string text;
    ParamResult result;
    const char* hex;  // the value afterwards (unchanged when refused)
    const char* text_out;
};

TEST(CuecpParam, SetFromTextReadsEveryType) {
    // These strings must outlive the table, because the row for the maximum length keeps a pointer
    // into text31 as its expected output.
    const std::string text31(31, 'a');
    const std::string text32(32, 'a');
    // Text that is no number is Invalid, while a number outside the type or the options is
    // NotAllowed; nothing is clamped, so "2" for off=0,on=1 is refused although SetByte would
    // store 1. Binary text needs two hex digits per byte, a comma between bytes and no blanks.
    // Empty text is a value for ymdhms, where it stores six zeros, and for a binary whose minimum
    // is 0.
    const TextCase cases[] = {
        {"option name any case", ParamType::Byte, 0, 0, "off=0,on=1", "ON", ParamResult::Ok, "01", "1"},
        {"number not an option", ParamType::Byte, 0, 0, "off=0,on=1", "2", ParamResult::NotAllowed, "00",
         "n/a"},
        {"option value as number", ParamType::Byte, 0, 0, "off=0,on=1", "1", ParamResult::Ok, "01", "1"},
        {"byte over 255", ParamType::Byte, 0, 0, "", "300", ParamResult::NotAllowed, "00", "n/a"},
        {"byte hex", ParamType::Byte, 0, 0, "", "0x1f", ParamResult::Ok, "1F", "31"},
        {"byte not a number", ParamType::Byte, 0, 0, "", "abc", ParamResult::Invalid, "00", "n/a"},
        {"word max", ParamType::Word, 0, 0, "", "65535", ParamResult::Ok, "FF FF", "65535"},
        {"word over", ParamType::Word, 0, 0, "", "65536", ParamResult::NotAllowed, "00 00", "n/a"},
        {"long negative", ParamType::Long, 0, 0, "", "-1", ParamResult::Invalid, "00 00 00 00", "n/a"},
        {"long max", ParamType::Long, 0, 0, "", "4294967295", ParamResult::Ok, "FF FF FF FF", "4294967295"},
        {"long hex max", ParamType::Long, 0, 0, "", "0xffffffff", ParamResult::Ok, "FF FF FF FF",
         "4294967295"},
        {"long 2^31 reads back unsigned", ParamType::Long, 0, 0, "", "2147483648", ParamResult::Ok,
         "80 00 00 00", "2147483648"},
        {"ip dotted", ParamType::Ip, 0, 0, "", "192.168.0.1", ParamResult::Ok, "C0 A8 00 01", "192.168.0.1"},
        {"ip as number", ParamType::Ip, 0, 0, "", "258", ParamResult::Ok, "00 00 01 02", "0.0.1.2"},
        {"ip max number", ParamType::Ip, 0, 0, "", "4294967295", ParamResult::Ok, "FF FF FF FF",
         "255.255.255.255"},
        {"ip three parts", ParamType::Ip, 0, 0, "", "1.2.3", ParamResult::Invalid, "00 00 00 00", "n/a"},
        {"ip octet over 255", ParamType::Ip, 0, 0, "", "1.2.3.256", ParamResult::Invalid, "00 00 00 00",
         "n/a"},
        {"binary exact", ParamType::Binary, 6, 6, "", "00,11,22,33,44,55", ParamResult::Ok,
         "00 11 22 33 44 55", "00,11,22,33,44,55"},
        {"binary lower case", ParamType::Binary, 6, 6, "", "aa,bb,cc,dd,ee,0f", ParamResult::Ok,
         "AA BB CC DD EE 0F", "AA,BB,CC,DD,EE,0F"},
        {"binary too short", ParamType::Binary, 6, 6, "", "00,11,22", ParamResult::Invalid,
         "00 00 00 00 00 00", "n/a"},
        {"binary wrong separator", ParamType::Binary, 6, 6, "", "00;11", ParamResult::Invalid,
         "00 00 00 00 00 00", "n/a"},
        {"binary one digit", ParamType::Binary, 6, 6, "", "0,11", ParamResult::Invalid, "00 00 00 00 00 00",
         "n/a"},
        {"binary trailing comma", ParamType::Binary, kNoLimit, 0, "", "00,", ParamResult::Invalid, "", "n/a"},
        {"binary blanks", ParamType::Binary, kNoLimit, 0, "", "00, 11", ParamResult::Invalid, "", "n/a"},
        {"binary empty under min", ParamType::Binary, 234, 1, "", "", ParamResult::Invalid, "00", "n/a"},
        {"binary empty allowed", ParamType::Binary, 234, 0, "", "", ParamResult::Ok, "", ""},
        {"string short of fixed size", ParamType::String, 16, 16, "", "abc", ParamResult::Ok, "61 62 63",
         "abc"},
        {"string at max", ParamType::String, 31, 0, "", text31, ParamResult::Ok, nullptr, text31.c_str()},
        {"string over max", ParamType::String, 31, 0, "", text32, ParamResult::Invalid, "", "n/a"},
        {"ymdhms", ParamType::Ymdhms, 0, 0, "", "24-05-17 13:45:00", ParamResult::Ok, "18 05 11 0D 2D 00",
         "24-05-17 13:45:00"},
        {"ymdhms empty", ParamType::Ymdhms, 0, 0, "", "", ParamResult::Ok, "00 00 00 00 00 00",
         "00-00-00 00:00:00"},
        {"ymdhms date only", ParamType::Ymdhms, 0, 0, "", "24-05-17", ParamResult::Invalid,
         "00 00 00 00 00 00", "n/a"},
        {"hms without clock check", ParamType::Hms, 0, 0, "", "99:99:99", ParamResult::Ok, "63 63 63",
         "99:99:99"},
        {"hms byte over", ParamType::Hms, 0, 0, "", "1:2:300", ParamResult::Invalid, "00 00 00", "n/a"},
        {"hms two parts", ParamType::Hms, 0, 0, "", "1:2", ParamResult::Invalid, "00 00 00", "n/a"},
        {"hms three digits print", ParamType::Hms, 0, 0, "", "1:2:255", ParamResult::Ok, "01 02 FF",
         "01:02:255"},
        {"ymd", ParamType::Ymd, 0, 0, "", "24-5-7", ParamResult::Ok, "18 05 07", "24-05-07"},
        {"unknown type", ParamType::Unknown, 0, 0, "", "1", ParamResult::Invalid, "", "n/a"},
    };
    for (const TextCase& c : cases) {
        CuecpParam param("p", c.type, c.max_length, c.min_length, false);
        if (*c.options != '\0') {
            ASSERT_TRUE(param.SetOptions(c.options)) << c.label;
        }
        // CheckText runs before SetFromText so that it judges the untouched parameter and has to
        // predict the outcome. The bytes compared below then also show that neither call altered a
        // refused value.
        EXPECT_EQ(param.CheckText(c.text),
                  c.result == ParamResult::BadLength ? ParamResult::Invalid : c.result)
            << c.label;
        EXPECT_EQ(param.SetFromText(c.text), c.result) << c.label;
        if (c.hex != nullptr) {
            EXPECT_EQ(Hex(param), c.hex) << c.label;
        }
        // Option names are not asked for here, so a byte set by the name "ON" prints as "1".
        EXPECT_EQ(param.GetText(false), c.text_out) << c.label;
    }
}

TEST(CuecpParam, NotAvailableClearsTheFlagAndKeepsTheBytes) {
    CuecpParam param("p", ParamType::Long, kNoLimit, 0, false);
    ASSERT_EQ(param.SetLong(7), ParamResult::Ok);
    EXPECT_EQ(param.CheckText("N/a"), ParamResult::Ok);
    // "n/a" is accepted by SetText as a way to unset a parameter, whatever its type's usual
    // syntax; only the flag changes, and the 7 stays in the bytes.
    EXPECT_EQ(param.SetText("N/A"), ParamResult::Ok);
    EXPECT_FALSE(param.HasValue());
    EXPECT_EQ(param.GetText(false), "n/a");
    EXPECT_EQ(Hex(param), "00 00 00 07");
    // The next accepted text replaces the old bytes and sets the flag again.
    EXPECT_EQ(param.SetText("9"), ParamResult::Ok);
    EXPECT_EQ(param.GetText(false), "9");
    param.ClearValue();
    EXPECT_EQ(param.GetText(false), "n/a");
}

TEST(CuecpParam, GetTextUsesOptionNamesOnlyWhenAsked) {
    CuecpParam param("enable", ParamType::Byte, kNoLimit, 0, false);
    // Option names must be unique, but values may repeat, so "on" and "also_on" can both stand for
    // 1.
    ASSERT_TRUE(param.SetOptions("off=0,on=1,also_on=1"));
    ASSERT_EQ(param.SetFromText("also_on"), ParamResult::Ok);
    // Only the number is stored, not the name it was set by, which is why the output differs from
    // the input.
    EXPECT_EQ(param.GetText(true), "on");  // the first option of that value
    EXPECT_EQ(param.GetText(false), "1");
}

TEST(CuecpParam, SetOptionsReadsNamedValuesOrLeavesNone) {
    struct Case {
        const char* text;
        bool ok;
        const char* expected;  // name=value pairs afterwards
    };
    // Pairs are split at commas and equal signs, and a slash before either makes it part of the
    // name: "a/,b=1" names "a,b". Blanks in a name are kept, names are unique regardless of case,
    // and values follow the number rules up to 255. One bad pair discards the earlier good ones
    // too, as in "a=1,a=2".
    const Case cases[] = {
        {"off=0,on=1", true, "off=0,on=1"},
        {"a=1,a=2", false, ""},
        {"A=1,a=2", false, ""},
        {"x=256", false, ""},
        {"x=0x1f", true, "x=31"},
        {"", false, ""},
        {"x", false, ""},
        {"x=1=2", false, ""},
        {"x=1,", false, ""},
        {"x=-1", false, ""},
        {"x=", false, ""},
        {"a/,b=1", true, "a,b=1"},
        {"a/=b=2", true, "a=b=2"},
        {" x =1", true, " x =1"},
        {"+=43,-=45", true, "+=43,-=45"},
    };
    for (const Case& c : cases) {
        CuecpParam param("p", ParamType::Byte, kNoLimit, 0, false);
        // An option is put in first, so that a refused text must be seen to remove the old list
        // rather than leave it standing.
        ASSERT_TRUE(param.SetOptions("old=9"));
        EXPECT_EQ(param.SetOptions(c.text), c.ok) << c.text;
        std::string pairs;
        for (int32_t i = 0; i < param.GetOptions().Count(); ++i) {
            const Option& option = *param.GetOptions().GetAt(i);
            // The pairs are joined without escaping, so a name that holds a comma or an equal sign
            // appears as it is stored.
            pairs += (i > 0 ? "," : "") + option.GetName() + "=" + std::to_string(option.GetValue());
        }
        EXPECT_EQ(pairs, c.expected) << c.text;
    }
}

TEST(CuecpParam, OptionsBelongToByteParametersOnly) {
    CuecpParam word("w", ParamType::Word, kNoLimit, 0, false);
    // AddOption returns null when it refuses, either for a type other than byte or for a name
    // already taken in another case.
    EXPECT_EQ(word.AddOption("a", 1), nullptr);
    EXPECT_FALSE(word.SetOptions("a=1"));
    CuecpParam byte("b", ParamType::Byte, kNoLimit, 0, false);
    ASSERT_NE(byte.AddOption("Name", 1), nullptr);
    EXPECT_EQ(byte.AddOption("NAME", 2), nullptr);
    EXPECT_EQ(byte.FindOptionValue("name"), uint8_t{1});
    EXPECT_EQ(byte.FindOptionValue("other"), std::nullopt);
    // The name comes back in the spelling it was added with, although lookups ignore case.
    EXPECT_EQ(byte.FindOptionName(1), "Name");
    EXPECT_EQ(byte.FindOptionName(2), std::nullopt);
}

TEST(CuecpParam, EffectiveRangeAndCheckValue) {
    CuecpParam text("s", ParamType::String, 5, 0, false);
    // A type that holds no number has no range, and checking a number against it is Invalid rather
    // than NotAllowed.
    EXPECT_EQ(text.GetEffectiveRange(), kNoRange);
    EXPECT_EQ(text.CheckValue(1), ParamResult::Invalid);

    CuecpParam word("w", ParamType::Word, kNoLimit, 0, false);
    EXPECT_EQ(word.GetEffectiveRange(), (ValueRange{0, 65535}));
    word.SetRange(ValueRange{10, 70000});
    // The effective range is where the set range and the type's own range overlap: 10 to 70000
    // against 0 to 65535 leaves 10 to 65535.
    EXPECT_EQ(word.GetEffectiveRange(), (ValueRange{10, 65535}));
    EXPECT_EQ(word.CheckValue(10), ParamResult::Ok);
    EXPECT_EQ(word.CheckValue(9), ParamResult::NotAllowed);

    CuecpParam ip("i", ParamType::Ip, kNoLimit, 0, false);
    EXPECT_EQ(ip.GetEffectiveRange(), (ValueRange{0, 0xFFFFFFFF}));

    CuecpParam byte("b", ParamType::Byte, kNoLimit, 0, false);
    ASSERT_TRUE(byte.SetOptions("a=9,b=3,c=5"));
    // Options define the range by their lowest and highest value, whatever their order in the
    // text.
    EXPECT_EQ(byte.GetEffectiveRange(), (ValueRange{3, 9}));
    // Lying inside the range is not enough once there are options: 4 is between 3 and 9 but
    // belongs to none of them.
    EXPECT_EQ(byte.CheckValue(4), ParamResult::NotAllowed);
    EXPECT_EQ(byte.CheckValue(5), ParamResult::Ok);
    // 261 is 0x105 and its low byte is 5, a valid option, so the number must be compared before it
    // is cut to a byte.
    EXPECT_EQ(byte.CheckValue(261), ParamResult::NotAllowed);

    // Refused text still empties the option list. That is relied on here, since remaining options
    // would otherwise decide what is accepted.
    byte.SetOptions("");
    byte.SetRange(ValueRange{300, 400});  // empty effective range accepts every number
    EXPECT_EQ(byte.CheckValue(7), ParamResult::Ok);
}

TEST(CuecpParam, FormatValueOfStoredBytes) {
    CuecpParam text("s", ParamType::String, kNoLimit, 0, false);
    // A string value may contain a zero byte. All 5 bytes are stored, but printing stops at the
    // zero.
    const uint8_t with_zero[] = {'a', 'b', 0, 'c', 'd'};
    ASSERT_EQ(text.SetBytes(with_zero, 5), ParamResult::Ok);
    EXPECT_EQ(text.FormatValue(), "ab");

    CuecpParam binary("b", ParamType::Binary, kNoLimit, 0, false);
    const uint8_t bytes[] = {0x0A, 0xFF, 0x10};
    ASSERT_EQ(binary.SetBytes(bytes, 3), ParamResult::Ok);
    // Binary bytes print as two upper-case hex digits joined by commas, the same form that text
    // input reads.
    EXPECT_EQ(binary.FormatValue(), "0A,FF,10");

    CuecpParam empty("e", ParamType::Binary, kNoLimit, 0, false);
    EXPECT_EQ(empty.FormatValue(), "");
    CuecpParam unknown("u", ParamType::Unknown, 0, 0, false);
    // Neither an empty binary nor an Unknown parameter has bytes to print, so both give empty text
    // instead of "n/a".
    EXPECT_EQ(unknown.FormatValue(), "");
}

}  // namespace
}  // namespace CUECP
