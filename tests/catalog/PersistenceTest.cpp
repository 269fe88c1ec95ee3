/*
 * Checks that functions, parameters and options keep their content when written as XML elements
 * and read back, through the element tree, through text and through a file. SampleText and
 * FillValues supply values, ThroughText makes the round trip, and ExpectReadBack compares the
 * result while allowing for the one code that has no name. Further tests fix the written layout,
 * attribute by attribute. The last group reads small handwritten documents to pin down defaults,
 * refusals and what an object holds after a failed reading.
 */
#include <gtest/gtest.h>

#include <string>

#include "CatalogCompare.h"
#include "ParamTestUtil.h"
#include "catalog/FunctionCatalog.h"
#include "catalog/xml/XmlNode.h"
#include "tests/support/TempFolder.h"

namespace CUECP {
namespace {

// A value text that the parameter accepts and that differs from its initial bytes.
std::string SampleText(const CuecpParam& param) {
    switch (param.GetType()) {
        case ParamType::Byte:
            // The last option is chosen because it differs from the initial zero: for a list of
            // #1=0 and #2=1 the text is "#2", stored as 1. Options are set by name here although
            // they are written to XML as numbers.
            return param.GetOptions().Count() > 0
                       ? param.GetOptions().GetAt(param.GetOptions().Count() - 1)->GetName()
                       : "200";
        case ParamType::Word:
            // Above 32767, so a reading that took the word as signed would show.
            return "65000";
        case ParamType::Long:
            return "4294967295";  // 2^31 and more read back
        case ParamType::Ip:
            return "10.1.2.254";
        case ParamType::String:
            // A fixed-length string takes a shorter text too: "S/N-1" has 5 characters where the
            // catalogue asks for 10 or 16. The other text has 17 characters, within the
            // catalogue's limits of 31 and 63, and contains the characters that XML needs escaped.
            return param.GetMaxLength() == param.GetMinLength() ? "S/N-1" : "hello <&> \"x\" 'y'";
        case ParamType::Binary: {
            // A minimum of 1 gives "0F,A5" and a minimum of 6 gives six alternating pairs. Two
            // bytes at least means that the comma between pairs is tested as well.
            const int32_t count = std::max(param.GetMinLength(), 2);
            std::string hex;
            for (int32_t i = 0; i < count; ++i) {
                hex += (i > 0 ? "," : "") + std::string(i % 2 ? "A5" : "0F");
            }
            return hex;
        }
        case ParamType::Hms:
            return "23:59:58";
        case ParamType::Ymd:
            return "24-12-31";
        case ParamType::Ymdhms:
            return "24-12-31 23:59:58";
        default:
            return "";
    }
}

// Gives every other parameter a value; the rest keep their default or none.
void FillValues(ParamList& params) {
    // For get of code 100 this fills address and offset, while data_id and length keep their
    // default of 0, so set values and defaults are mixed in one list. ASSERT_EQ leaves only this
    // helper when a text is refused.
    for (int32_t i = 0; i < params.Count(); i += 2) {
        CuecpParam& param = *params.GetAt(i);
        ASSERT_EQ(param.SetText(SampleText(param)), ParamResult::Ok) << param.GetName();
    }
}

// Code 92 has a factory entry but no name row: its "mec" text 0x5c reads back as 0xFF.
uint8_t ReadBackCode(uint8_t code) {
    return code == 92 ? kInvalidFunctionCode : code;
}

// Compares after a reading, which loses only the code of a function without name row.
void ExpectReadBack(const CuecpFunction& written, const CuecpFunction& read, const std::string& label) {
    // The code is compared here by itself, since for code 92 the two functions rightly differ in
    // it; the comparison below leaves it out.
    EXPECT_EQ(read.GetMec(), ReadBackCode(written.GetMec())) << label;
    ExpectSameFunction(written, read, label, false);
}

// The tree is destroyed on return, so the loaded function must not keep pointers into it. EXPECT
// is used because the ASSERT macros cannot return from a function that yields a value.
std::unique_ptr<CuecpFunction> ThroughText(const CuecpFunction& function) {
    XmlNode parsed;
    EXPECT_TRUE(parsed.Parse(function.ToXml()->ToText()));
    auto loaded = std::make_unique<CuecpFunction>();
    EXPECT_TRUE(loaded->FromXml(&parsed));
    return loaded;
}

std::unique_ptr<XmlNode> ParseText(const std::string& text) {
    auto node = std::make_unique<XmlNode>();
    EXPECT_TRUE(node->Parse(text)) << text;
    return node;
}

TEST(CatalogPersistence, EveryCatalogFunctionSurvivesXmlAndText) {
    int32_t functions = 0;
    for (int32_t code = 0; code <= 255; ++code) {
        for (const FunctionType type : {FunctionType::Set, FunctionType::Get}) {
            std::unique_ptr<CuecpFunction> function = CreateFunction(static_cast<uint8_t>(code), type);
            if (!function) {
                continue;
            }
            ++functions;
            const std::string label = function->GetName();
            // This first trip, before values are filled in, covers parameters that have no value
            // or just their default.
            ExpectReadBack(*function, *ThroughText(*function), label + " as created");
            FillValues(function->GetOutParams());
            FillValues(function->GetRetParams());
            auto direct = std::make_unique<CuecpFunction>();
            // Reading straight from the tree skips escaping and parsing. If this passes and the
            // trip through text fails, the fault lies in the text form.
            ASSERT_TRUE(direct->FromXml(function->ToXml().get())) << label;
            ExpectReadBack(*function, *direct, label + " direct");
            ExpectReadBack(*function, *ThroughText(*function), label + " through text");
        }
    }
    // Guards against a loop that silently skips functions: 30 codes offer both directions and 9
    // offer one, so 30 * 2 + 9 = 69.
    EXPECT_EQ(functions, 69);
}

TEST(CatalogPersistence, HeaderValuesRangesAndLengthBytesSurviveAFile) {
    CuecpFunction function;
    // The header values differ from the defaults of 7, false and 0; an attribute lost on the way
    // would otherwise go unnoticed.
    function.Reset(0x64, FunctionType::Set, 12, true, 0xBEEF);
    CuecpParam* ranged = function.AddOutParam("ranged", "word", "150", 0, 0);
    // The upper limit is above 2147483647, so it has to be written and read as unsigned. It is
    // also more than a word can hold, and still comes back as it was set.
    ranged->SetRange(ValueRange{100, 4000000000u});
    // The length byte is asked for on a binary of variable length, as a fixed-length one does not
    // write the flag. Three bytes lie within the limits of 2 and 20.
    function.GetOutParams().Add(new CuecpParam("prefixed", ParamType::Binary, 20, 2, true));
    ASSERT_EQ(function.GetOutParams().GetAt(1)->SetText("01,02,03"), ParamResult::Ok);
    function.AddRetParam("unset", "string", 31, 0);

    const testsupport::TempFolder folder;
    const std::string path = folder.File("function.xml");
    ASSERT_TRUE(function.ToXml()->SaveFile(path));
    XmlNode loaded_node;
    ASSERT_TRUE(loaded_node.LoadFile(path));
    CuecpFunction loaded;
    ASSERT_TRUE(loaded.FromXml(&loaded_node));
    // The code is part of this comparison, since 0x64 has a name row and reads back unchanged.
    ExpectSameFunction(function, loaded, "file");
    EXPECT_EQ(loaded.GetOutParams().GetAt(0)->GetRange(), (ValueRange{100, 4000000000u}));
}

TEST(CatalogPersistence, TextsThatCannotCarryTheirBytes) {
    CuecpFunction function(1, FunctionType::Set);
    CuecpParam* text = function.AddOutParam("s", "string", std::nullopt, 10, 0);
    const uint8_t with_zero[] = {'a', 'b', 0, 'c'};
    // The parameter itself accepts a zero byte among its four; the loss comes only with the trip
    // through text.
    ASSERT_EQ(text->SetBytes(with_zero, 4), ParamResult::Ok);
    const auto loaded = ThroughText(function);
    EXPECT_EQ(Hex(*loaded->GetOutParams().GetAt(0)), "61 62");  // cut at the zero byte
}

TEST(CatalogPersistence, StringValuesKeepCarriageReturnsAndControlCharacters) {
    CuecpFunction function(1, FunctionType::Set);
    CuecpParam* text = function.AddOutParam("s", "string", std::nullopt, 10, 0);
    // An XML parser turns a plain carriage return and line feed into a line feed, and 0x1B is no
    // legal XML 1.0 character, so these bytes have to travel in an escaped form for all six to
    // come back.
    const uint8_t line[] = {'o', 'k', '\r', '\n', 0x1B, '!'};
    ASSERT_EQ(text->SetBytes(line, sizeof(line)), ParamResult::Ok);
    const auto loaded = ThroughText(function);
    EXPECT_EQ(Hex(*loaded->GetOutParams().GetAt(0)), "6F 6B 0D 0A 1B 21");
}

TEST(CatalogPersistence, FunctionElementLayout) {
    auto function = CreateFunction(FunctionCode::kZelData, FunctionType::Get);
    const std::unique_ptr<XmlNode> node = function->ToXml();
    EXPECT_EQ(node->GetName(), "CUECP_Function");
    EXPECT_EQ(node->GetText(), "");
    // The index is compared as well as the name, so the order of the attributes is part of the
    // layout. The code is written in hexadecimal with its 0x, the only number form that the
    // reading side accepts.
    const char* attributes[][2] = {{"name", "get_ZEL_DATA"}, {"type", "get"},          {"mec", "0x64"},
                                   {"return_offset", "7"},   {"device_specific", "0"}, {"uecp_address", "0"}};
    ASSERT_EQ(node->GetAttributeCount(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(node->GetAttributeAt(i)->GetName(), attributes[i][0]);
        EXPECT_EQ(node->GetAttributeAt(i)->GetValue(), attributes[i][1]);
    }
    ASSERT_EQ(node->GetChildCount(), 2);
    EXPECT_EQ(node->GetChild(0)->GetName(), "out_params");
    EXPECT_EQ(node->GetChild(1)->GetName(), "ret_params");
    // The request has address, data_id, offset and length; the answer has the same four and the
    // data.
    EXPECT_EQ(node->GetChild(0)->GetChildCount(), 4);
    EXPECT_EQ(node->GetChild(1)->GetChildCount(), 5);
    // Codes below 16 are padded to two digits.
    EXPECT_EQ(CreateFunction(5, FunctionType::Set)->ToXml()->GetAttribute("mec", ""), "0x05");
    EXPECT_EQ(CuecpFunction(0xFF, FunctionType::Unknown).ToXml()->GetAttribute("type", ""), "unknown");
}

TEST(CatalogPersistence, ParamElementLayout) {
    // One parameter to build and the element expected from it. make returns a new object that the
    // caller must delete; the lambdas capture nothing, so they convert to a plain function
    // pointer.
    struct Case {
        const char* label;
        CuecpParam* (*make)();
        const char* attributes;  // name=value pairs in order
        int32_t options;
    };
    // Length attributes appear for string and binary only. leading_length_byte is written when
    // minimum and maximum differ, even as 0, and left out for a fixed length although the
    // constructor was given true.
    const Case cases[] = {
        {"long with value",
         [] {
             // Both lengths and the flag are ignored for a long, so none of them shows up in the
             // element.
             auto* p = new CuecpParam("l", ParamType::Long, 9, 9, true);
             p->SetLong(0x80000000);
             return p;
         },
         "name=l type=long data=2147483648", 0},
        {"variable string without value", [] { return new CuecpParam("s", ParamType::String, 31, 0, true); },
         "name=s type=string min_length=0 max_length=31 leading_length_byte=1", 0},
        {"fixed binary", [] { return new CuecpParam("b", ParamType::Binary, 6, 6, true); },
         "name=b type=binary min_length=6 max_length=6", 0},
        {"open binary", [] { return new CuecpParam("b", ParamType::Binary, -1, 0, false); },
         "name=b type=binary min_length=0 max_length=-1 leading_length_byte=0", 0},
        {"byte option as number",
         [] {
             auto* p = new CuecpParam("e", ParamType::Byte, 0, 0, false);
             p->SetOptions("off=0,on=1");
             // Set by name, but written as data=1, so renaming an option does not change what a
             // stored value means.
             p->SetText("on");
             return p;
         },
         "name=e type=byte data=1", 2},
        {"ranged word",
         [] {
             auto* p = new CuecpParam("w", ParamType::Word, 0, 0, false);
             // The largest 32-bit number must be written as unsigned, not as -1.
             p->SetRange(ValueRange{5, 4294967295u});
             return p;
         },
         "name=w type=word min_range=5 max_range=4294967295", 0},
    };
    for (const Case& c : cases) {
        // Takes over the object from make, so it is deleted even when a check fails.
        const std::unique_ptr<CuecpParam> param(c.make());
        const std::unique_ptr<XmlNode> node = param->ToXml();
        EXPECT_EQ(node->GetName(), "CUECP_Param");
        std::string pairs;
        for (int32_t i = 0; i < node->GetAttributeCount(); ++i) {
            pairs += (i > 0 ? " " : "") + node->GetAttributeAt(i)->GetName() + "=" +
                     node->GetAttributeAt(i)->GetValue();
        }
        EXPECT_EQ(pairs, c.attributes) << c.label;
        EXPECT_EQ(node->GetChildCount(), c.options) << c.label;
        for (int32_t i = 0; i < node->GetChildCount(); ++i) {
            EXPECT_EQ(node->GetChild(i)->GetName(), "CUECP_Option");
            // The two attributes are the option's name and value.
            EXPECT_EQ(node->GetChild(i)->GetAttributeCount(), 2);
        }
    }
}

// The fields after ok describe the function after the reading, also when that reading fails.
struct FunctionReadCase {
    const char* label;
    const char* document;
    bool ok;
    uint8_t mec;
    FunctionType type;
    int32_t out_params;
};

TEST(CatalogPersistence, ReadingFunctionHeaders) {
    // A failed reading is not undone: the option among the parameters stops it after 'a', so one
    // parameter, the code and the type are already in place. Parameter names may repeat, even if
    // they differ only in case. Of two out_params elements the first is used, which gives 2
    // parameters and not 3.
    const FunctionReadCase cases[] = {
        {"no mec, no type", "<CUECP_Function/>", true, 0xFF, FunctionType::Unknown, 0},
        {"hex mec", "<CUECP_Function mec='0x64' type='set'/>", true, 100, FunctionType::Set, 0},
        {"name mec any case", "<cuecp_function MEC='zel_DATA' TYPE=' GET '/>", true, 100, FunctionType::Get,
         0},
        {"decimal mec", "<CUECP_Function mec='100' type='get'/>", true, 0xFF, FunctionType::Get, 0},
        {"hex mec without row", "<CUECP_Function mec='0x5c' type='get'/>", true, 0xFF, FunctionType::Get, 0},
        {"bad type", "<CUECP_Function mec='0x01' type='put'/>", true, 1, FunctionType::Unknown, 0},
        {"option among params",
         "<CUECP_Function mec='0x01' type='set'><out_params><CUECP_Param name='a'/><CUECP_Option/>"
         "<CUECP_Param name='b'/></out_params></CUECP_Function>",
         false, 1, FunctionType::Set, 1},
        {"repeated names are taken",
         "<CUECP_Function mec='0x01' type='set'><OUT_PARAMS><CUECP_Param name='a'/><CUECP_Param name='A'/>"
         "</OUT_PARAMS><out_params><CUECP_Param/></out_params></CUECP_Function>",
         true, 1, FunctionType::Set, 2},
    };
    for (const FunctionReadCase& c : cases) {
        const auto node = ParseText(c.document);
        CuecpFunction function(7, FunctionType::Set);
        // This parameter, the code 7 and the type Set are leftovers that must be gone after the
        // reading; with an empty element the result is 0xFF, Unknown and no parameters.
        function.AddOutParam("stale", "byte", std::nullopt, 0, 0);
        EXPECT_EQ(function.FromXml(node.get()), c.ok) << c.label;
        EXPECT_EQ(function.GetMec(), c.mec) << c.label;
        EXPECT_EQ(function.GetType(), c.type) << c.label;
        EXPECT_EQ(function.GetOutParams().Count(), c.out_params) << c.label;
        // Both a known code and a known type are needed, so the expected answer is worked out from
        // the row.
        EXPECT_EQ(function.IsExecutable(), c.mec != 0xFF && c.type != FunctionType::Unknown) << c.label;
    }
}

TEST(CatalogPersistence, ReadingHeaderNumbersKeepsTheirLowBits) {
    const auto node = ParseText(
        "<CUECP_Function mec='0x01' type='get' return_offset='300' device_specific='2' "
        "uecp_address='70000'/>");
    CuecpFunction function;
    ASSERT_TRUE(function.FromXml(node.get()));
    // 300 does not fit in eight bits and becomes 44, and 70000 does not fit in sixteen and becomes
    // 4464. Neither makes the reading fail, and any nonzero flag such as 2 counts as true.
    EXPECT_EQ(function.GetReturnOffset(), 300 & 0xFF);
    EXPECT_TRUE(function.IsDeviceSpecific());
    EXPECT_EQ(function.GetUecpAddress(), 70000 & 0xFFFF);

    // The same object is read again, so the defaults must replace 44, true and 4464. Text that is
    // no number is treated like a missing attribute.
    const auto defaults = ParseText("<CUECP_Function return_offset='x' uecp_address='-'/>");
    ASSERT_TRUE(function.FromXml(defaults.get()));
    EXPECT_EQ(function.GetReturnOffset(), 7);
    EXPECT_FALSE(function.IsDeviceSpecific());
    EXPECT_EQ(function.GetUecpAddress(), 0);
}

TEST(CatalogPersistence, ForeignOrMissingElementsLeaveObjectsUnchanged) {
    auto function = CreateFunction(1, FunctionType::Set);
    const auto other = ParseText("<CUECP_Param name='x'/>");
    // A null element and one with another name are refused before anything is changed, unlike a
    // fault found further inside a matching element.
    EXPECT_FALSE(function->FromXml(nullptr));
    EXPECT_FALSE(function->FromXml(other.get()));
    EXPECT_EQ(function->GetMec(), 1);
    EXPECT_EQ(function->GetOutParams().Count(), 1);

    CuecpParam param("keep", ParamType::Word, 0, 0, false);
    param.SetWord(5);
    EXPECT_FALSE(param.FromXml(nullptr));
    // The temporary tree lives until the end of the full expression, so the pointer stays valid
    // during the call.
    EXPECT_FALSE(param.FromXml(ParseText("<CUECP_Option/>").get()));
    EXPECT_EQ(param.GetName(), "keep");
    EXPECT_EQ(param.GetText(false), "5");

    Option option("o", 3);
    EXPECT_FALSE(option.FromXml(ParseText("<CUECP_Param/>").get()));
    EXPECT_EQ(option.GetName(), "o");
}

// Expected state of a parameter after its element has been read; a text of "n/a" stands for no
// value.
struct ParamReadCase {
    const char* label;
    const char* document;
    ParamType type;
    int32_t min_length;
    int32_t max_length;
    ValueRange range;
    const char* text;  // GetText(false) afterwards
};

TEST(CatalogPersistence, ReadingParamsWithTheirDefaults) {
    // Without a type the parameter becomes a binary of open length. A maximum alone gets 1 as its
    // lower limit, a minimum alone leaves 0 as the upper one, and a limit that is no number
    // discards the whole range. Data that is refused, such as 300 for a byte or 21 for a range of
    // 10 to 20, leaves the parameter without value but does not fail the reading. "1e3" is no
    // number, so the maximum falls back to -1.
    const ParamReadCase cases[] = {
        {"only a name", "<CUECP_Param name='p'/>", ParamType::Binary, 0, -1, kNoRange, "n/a"},
        {"byte ignores lengths", "<CUECP_Param name='p' type='byte' min_length='5'/>", ParamType::Byte, 1, 1,
         kNoRange, "n/a"},
        {"max range alone", "<CUECP_Param name='p' type='word' max_range='100'/>", ParamType::Word, 2, 2,
         ValueRange{1, 100}, "n/a"},
        {"min range alone is no range", "<CUECP_Param name='p' type='word' min_range='5'/>", ParamType::Word,
         2, 2, ValueRange{5, 0}, "n/a"},
        {"range not a number", "<CUECP_Param name='p' type='word' min_range='x' max_range='9'/>",
         ParamType::Word, 2, 2, kNoRange, "n/a"},
        {"hex range", "<CUECP_Param name='p' type='long' min_range='0x10' max_range=' 0x20 '/>",
         ParamType::Long, 4, 4, ValueRange{16, 32}, "n/a"},
        {"data n/a", "<CUECP_Param name='p' type='long' data='n/a'/>", ParamType::Long, 4, 4, kNoRange,
         "n/a"},
        {"data refused", "<CUECP_Param name='p' type='byte' data='300'/>", ParamType::Byte, 1, 1, kNoRange,
         "n/a"},
        {"data outside range", "<CUECP_Param name='p' type='word' min_range='10' max_range='20' data='21'/>",
         ParamType::Word, 2, 2, ValueRange{10, 20}, "n/a"},
        {"data inside range", "<CUECP_Param name='p' type='word' min_range='10' max_range='20' data='20'/>",
         ParamType::Word, 2, 2, ValueRange{10, 20}, "20"},
        {"names in any case", "<cuecp_param NAME='p' TYPE='IP' DATA='1.2.3.4'/>", ParamType::Ip, 4, 4,
         kNoRange, "1.2.3.4"},
        {"unknown type name", "<CUECP_Param name='p' type='float' data='1'/>", ParamType::Unknown, 0, 0,
         kNoRange, "n/a"},
        {"lengths not numbers",
         "<CUECP_Param name='p' type='string' min_length='a' max_length='1e3' data='abc'/>",
         ParamType::String, 0, -1, kNoRange, "abc"},
    };
    for (const ParamReadCase& c : cases) {
        // The parameter starts with another name, a value and a range, so that whatever the
        // element does not mention shows whether it is reset. Range and value are; an absent name
        // is kept, as the next test shows.
        CuecpParam param("old", ParamType::Long, 0, 0, false);
        param.SetLong(1);
        param.SetRange(ValueRange{0, 9});
        ASSERT_TRUE(param.FromXml(ParseText(c.document).get())) << c.label;
        EXPECT_EQ(param.GetName(), "p") << c.label;
        EXPECT_EQ(param.GetType(), c.type) << c.label;
        EXPECT_EQ(param.GetMinLength(), c.min_length) << c.label;
        EXPECT_EQ(param.GetMaxLength(), c.max_length) << c.label;
        EXPECT_EQ(param.GetRange(), c.range) << c.label;
        EXPECT_EQ(param.GetText(false), c.text) << c.label;
    }
}

TEST(CatalogPersistence, LoadedOptionsAreTakenAsTheyStand) {
    // Options are accepted on a word as well as on a byte. The foreign element between them is
    // skipped, names may repeat in another case, and an option without attributes gets an empty
    // name and the value 0.
    const auto node = ParseText(
        "<CUECP_Param type='word'><CUECP_Option name='a' value='300'/><cuecp_option NAME='A' value='-1'/>"
        "<other/><CUECP_Option/></CUECP_Param>");
    CuecpParam param("kept name", ParamType::Byte, 0, 0, false);
    ASSERT_TRUE(param.FromXml(node.get()));
    EXPECT_EQ(param.GetName(), "kept name");
    ASSERT_EQ(param.GetOptions().Count(), 3);
    // Values keep their low eight bits: 300 becomes 44 and -1 becomes 255.
    EXPECT_EQ(param.GetOptions().GetAt(0)->GetValue(), 300 & 0xFF);
    EXPECT_EQ(param.GetOptions().GetAt(1)->GetValue(), 255);
    EXPECT_EQ(param.GetOptions().GetAt(1)->GetName(), "A");
    EXPECT_EQ(param.GetOptions().GetAt(2)->GetName(), "");
    EXPECT_EQ(param.GetOptions().GetAt(2)->GetValue(), 0);
}

}  // namespace
}  // namespace CUECP
