// Catalog documents from outside: every type name, huge and odd attribute values, texts that
// are not numbers, hexadecimal lists of odd shapes. They must be refused or loaded within
// their limits, never read out of bounds (run under the sanitizers).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "catalog/FunctionCatalog.h"
#include "catalog/xml/XmlNode.h"

namespace CUECP {
namespace {

// Mixed case is included because type names are read without regard to case. The empty name, "x"
// and "stringx" are no types; the last begins with a real type name, so comparing a prefix would
// wrongly accept it.
const char* const kTypeNames[] = {"unknown", "byte", "WORD",   "Long", "ip", "string", "binary",
                                  "hms",     "YMD",  "ymdhms", "",     "x",  "stringx"};

// The numbers sit at or beyond the edges of 32 bits: 4294967296 is 2^32, and 0xFFFFFFFFF has nine
// digits, or 36 bits. The rest are near misses of hexadecimal lists, addresses, dates, times and
// option lists, and two texts of 100000 characters.
const std::string kOddValues[] = {
    "",
    " ",
    "-1",
    "-2147483648",
    "2147483647",
    "4294967296",
    "0x",
    "0xFFFFFFFFF",
    "n/a",
    "N/A ",
    "abc",
    "1.2.3.4",
    "1.2.3.4.5",
    "999.1.1.1",
    "0",
    "00",
    "000",
    "00,",
    ",00",
    "00,,11",
    "0g,11",
    "00 11",
    "00;11",
    "00,11,",
    "24-05-17 13:45:00",
    "24-05-17 13:45:00:00",
    "1:2:3",
    "1-2-3",
    "//,/=,=",
    "\x01\x02\x7F",
    std::string(100000, '9'),
    std::string(100000, 'x'),
};

// Three bytes give "AB,AB,AB"; n bytes give 3n - 1 characters, and 0 gives an empty text.
std::string HugeHexList(int32_t bytes) {
    std::string hex;
    for (int32_t i = 0; i < bytes; ++i) {
        hex += (i > 0 ? ",AB" : "AB");
    }
    return hex;
}

// Loads a function holding one parameter element and uses everything a caller would use.
void Exercise(XmlNode& param_node) {
    // The header is valid, so a refusal by FromXml can come only from the parameter under test.
    XmlNode function_node("CUECP_Function", "");
    function_node.SetAttribute("mec", "0x64");
    function_node.SetAttribute("type", "get");
    XmlNode* out = function_node.AddChild("out_params", "");
    // The caller's element lives on its stack and is used for both lists, so each list gets a heap
    // copy of its own.
    XmlNode* copy = new XmlNode();
    copy->CopyTreeFrom(&param_node);
    out->AppendChild(copy);
    XmlNode* ret = function_node.AddChild("ret_params", "");
    XmlNode* ret_copy = new XmlNode();
    ret_copy->CopyTreeFrom(&param_node);
    ret->AppendChild(ret_copy);

    CuecpFunction function;
    // A refusal is a proper outcome for such input and ends the exercise; the checks below concern
    // what was accepted.
    if (!function.FromXml(&function_node)) {
        return;
    }
    for (const ParamList* list : {&function.GetOutParams(), &function.GetRetParams()}) {
        for (int32_t i = 0; i < list->Count(); ++i) {
            const CuecpParam& param = *list->GetAt(i);
            EXPECT_TRUE(param.GetSize() == 0 || param.GetData() != nullptr);
            // The results are dropped on purpose: these calls are made so that the sanitizers see
            // the memory they touch.
            param.GetText(true);
            param.FormatValue();
            param.GetEffectiveRange();
        }
    }
    function.BuildRequestBody();
    const std::vector<uint8_t> answer(300, 0x03);
    // The sizes run 0, 37, 74 and so on up to 296, so they stay within the 300 bytes of the buffer
    // while covering answers that are too short and too long for many parameter lists.
    for (int32_t size = 0; size <= 300; size += 37) {
        const ResultCode result = function.DecodeAnswer(answer.data(), size);
        EXPECT_TRUE(result == Result::kOk || result == Result::kUnexpectedSize ||
                    result == Result::kInvalidParameter)
            << result;
    }
    XmlNode reparsed;
    // The written text is not required to parse again, as odd values may end up in it; when it
    // does parse, reading it must merely end properly.
    if (reparsed.Parse(function.ToXml()->ToText())) {
        CuecpFunction again;
        again.FromXml(&reparsed);
    }
}

// Combines 13 type names, 6 attributes and 32 values, which makes 2496 elements.
TEST(HostileCatalogInput, EveryTypeNameWithOddAttributeValues) {
    const char* const attributes[] = {"min_length", "max_length", "leading_length_byte",
                                      "min_range",  "max_range",  "data"};
    for (const char* type : kTypeNames) {
        for (const char* attribute : attributes) {
            for (const std::string& value : kOddValues) {
                XmlNode node("CUECP_Param", "");
                node.SetAttribute("name", "p");
                node.SetAttribute("type", type);
                // An open maximum lets long data through to the value code. When max_length is
                // itself the attribute under test, the next line replaces this value.
                node.SetAttribute("max_length", "-1");
                node.SetAttribute(attribute, value);
                Exercise(node);
            }
        }
    }
}

TEST(HostileCatalogInput, HugeLengthsAreRefusedNotAllocated) {
    for (const char* type : {"string", "binary", "STRING"}) {
        // 256 is the smallest refused minimum, since 255 is accepted below. The others would cost
        // a large allocation if the value buffer were sized before the check.
        for (const char* min_length : {"256", "2147483647", "100000000"}) {
            XmlNode node("CUECP_Param", "");
            node.SetAttribute("type", type);
            node.SetAttribute("min_length", min_length);
            CuecpParam param("p", ParamType::Byte, 0, 0, false);
            EXPECT_FALSE(param.FromXml(&node)) << type << " " << min_length;
        }
    }
    XmlNode largest("CUECP_Param", "");
    largest.SetAttribute("type", "binary");
    largest.SetAttribute("min_length", "255");
    CuecpParam param("p", ParamType::Byte, 0, 0, false);
    ASSERT_TRUE(param.FromXml(&largest));
    EXPECT_EQ(param.GetSize(), 255);

    // For a type of fixed size the length attributes are ignored, so the huge minimum does no harm
    // and the value has the 4 bytes of a long.
    XmlNode fixed("CUECP_Param", "");
    fixed.SetAttribute("type", "long");
    fixed.SetAttribute("min_length", "2147483647");
    ASSERT_TRUE(param.FromXml(&fixed));
    EXPECT_EQ(param.GetSize(), 4);
}

TEST(HostileCatalogInput, HugeDataIsHeldOnlyWithinTheLimits) {
    XmlNode node("CUECP_Param", "");
    node.SetAttribute("type", "binary");
    // With -1 there is no upper limit, so all 200000 bytes are held.
    node.SetAttribute("max_length", "-1");
    node.SetAttribute("data", HugeHexList(200000));
    CuecpParam param("p", ParamType::Byte, 0, 0, false);
    ASSERT_TRUE(param.FromXml(&node));
    EXPECT_EQ(param.GetSize(), 200000);

    // The same data is now too long. It is dropped as a whole, not cut to 234 bytes, while the
    // element itself still loads. The earlier value is gone as well, and the size falls to the
    // minimum of 0.
    node.SetAttribute("max_length", "234");
    ASSERT_TRUE(param.FromXml(&node));
    EXPECT_FALSE(param.HasValue());
    EXPECT_EQ(param.GetSize(), 0);

    node.SetAttribute("type", "string");
    node.SetAttribute("data", std::string(1000000, 's'));
    ASSERT_TRUE(param.FromXml(&node));
    EXPECT_FALSE(param.HasValue());
}

TEST(HostileCatalogInput, RandomlyDamagedCatalogDocuments) {
    // The two documents differ in what can be damaged: the first has default values and a binary
    // parameter, the second a long list of options.
    auto function = CreateFunction(FunctionCode::kZelData, FunctionType::Get);
    auto options = CreateFunction(87, FunctionType::Set);
    const std::string documents[] = {function->ToXml()->ToText(), options->ToXml()->ToText()};
    std::mt19937 random(777);  // fixed seed: the same damage on every run
    for (const std::string& valid : documents) {
        for (int round = 0; round < 1500; ++round) {
            std::string text = valid;
            const int edits = 1 + static_cast<int>(random() % 4);
            // An erase can empty the text, and the remainder by its size below would then divide
            // by zero.
            for (int e = 0; e < edits && !text.empty(); ++e) {
                const size_t at = random() % text.size();
                switch (random() % 4) {
                    case 0:
                        text[at] = static_cast<char>(random() % 256);
                        break;
                    case 1:
                        text.erase(at, 1 + random() % 6);
                        break;
                    case 2:
                        // substr returns a copy, so the text can be inserted into itself. It is up
                        // to 39 characters long.
                        text.insert(at, text.substr(random() % text.size(), random() % 40));
                        break;
                    default:
                        // The cut to 64 characters keeps the two huge values from swelling the
                        // document.
                        text.insert(at, kOddValues[random() % std::size(kOddValues)].substr(0, 64));
                        break;
                }
            }
            XmlNode node;
            if (!node.Parse(text)) {
                continue;
            }
            CuecpFunction loaded;
            if (loaded.FromXml(&node)) {
                loaded.BuildRequestBody();
                loaded.ToXml()->ToText();
                const std::vector<uint8_t> answer(64, 0xEE);
                // The length is between 0 and 64 and so never exceeds the answer buffer.
                const ResultCode result =
                    loaded.DecodeAnswer(answer.data(), static_cast<int32_t>(random() % 65));
                EXPECT_TRUE(result == Result::kOk || result == Result::kUnexpectedSize ||
                            result == Result::kInvalidParameter);
            }
        }
    }
}

}  // namespace
}  // namespace CUECP
