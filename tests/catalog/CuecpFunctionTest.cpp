/*
 * Exercises a function from the catalog as a whole: its header, its two parameter lists, the
 * request body built from one list and the answer decoded into the other. Out parameters are set
 * from text and written one after another by BuildRequestBody, while ret parameters receive their
 * bytes from DecodeAnswer. The add operations return a pointer to the new parameter, or null when
 * they refuse it. Tests keep that pointer to look at or change the parameter after it has joined
 * the list.
 */
#include "catalog/CuecpFunction.h"

#include <gtest/gtest.h>

#include <vector>

#include "ParamTestUtil.h"

namespace CUECP {
namespace {

constexpr int32_t kNoLimit = CuecpParam::kNoLimit;

TEST(CuecpFunction, NewFunctionHoldsItsHeaderAndNoParameters) {
    CuecpFunction function(100, FunctionType::Set);
    EXPECT_EQ(function.GetMec(), 100);
    EXPECT_EQ(function.GetType(), FunctionType::Set);
    // A return offset that is not given defaults to 7.
    EXPECT_EQ(function.GetReturnOffset(), 7);
    EXPECT_FALSE(function.IsDeviceSpecific());
    EXPECT_EQ(function.GetUecpAddress(), 0);
    EXPECT_EQ(function.GetLastResult(), Result::kOk);
    EXPECT_EQ(function.GetOutParams().Count(), 0);
    EXPECT_EQ(function.GetRetParams().Count(), 0);
    EXPECT_TRUE(function.IsExecutable());

    // The function is made dirty first, so that Reset has a parameter and a failed result to wipe
    // as well as header fields to replace.
    function.AddOutParam("a", "long", std::nullopt, 0, 0);
    function.SetLastResult(Result::kNoAnswer);
    function.Reset(5, FunctionType::Get, 3, true, 0x1234);
    EXPECT_EQ(function.GetOutParams().Count(), 0);
    EXPECT_EQ(function.GetLastResult(), Result::kOk);
    EXPECT_EQ(function.GetReturnOffset(), 3);
    EXPECT_TRUE(function.IsDeviceSpecific());
    EXPECT_EQ(function.GetUecpAddress(), 0x1234);

    // A function is executable only with a usable MEC and a type of Set or Get; 0xFF and type
    // codes beyond those two rule it out.
    EXPECT_FALSE(CuecpFunction(0xFF, FunctionType::Get).IsExecutable());
    EXPECT_FALSE(CuecpFunction(1, FunctionType::Unknown).IsExecutable());
    EXPECT_FALSE(CuecpFunction(1, static_cast<FunctionType>(3)).IsExecutable());
}

TEST(CuecpFunction, DisplayNameJoinsTypeAndCatalogName) {
    EXPECT_EQ(CuecpFunction(0, FunctionType::Get).GetName(), "get_COMMON_INFO");
    EXPECT_EQ(CuecpFunction(100, FunctionType::Set).GetName(), "set_ZEL_DATA");
    // A MEC without a catalog name still yields a printable name instead of failing.
    EXPECT_EQ(CuecpFunction(92, FunctionType::Set).GetName(), "set_invalid_mec_code");
    EXPECT_EQ(CuecpFunction(1, FunctionType::Unknown).GetName(), "unknown_IP_ADDRESS");
}

TEST(CuecpFunction, AddOperationsRefuseRepeatedNamesPerList) {
    CuecpFunction function(1, FunctionType::Get);
    ASSERT_NE(function.AddOutParam("value", "word", std::nullopt, 0, 0), nullptr);
    // Names clash regardless of case, and a clash leaves the first parameter in place. The type
    // plays no part: "Value" is refused although it is a long and the first one a word.
    EXPECT_EQ(function.AddOutParam("Value", "long", std::nullopt, 0, 0), nullptr);
    EXPECT_EQ(function.AddOutOptionParam("VALUE", "a=1", std::nullopt), nullptr);
    EXPECT_NE(function.AddRetParam("value", "long", 0, 0), nullptr);  // the other list
    EXPECT_EQ(function.AddRetParamOfType("vALUE", ParamType::Byte, 0, 0), nullptr);
    EXPECT_EQ(function.GetOutParams().Count(), 1);
    EXPECT_EQ(function.GetRetParams().Count(), 1);
    // The ret entry is a Long while the out entry of the same name is a word, which shows that the
    // lookup searches just the list it is given.
    EXPECT_EQ(CuecpFunction::FindParam("VALUE", function.GetRetParams())->GetType(), ParamType::Long);
    EXPECT_EQ(CuecpFunction::FindParam("missing", function.GetRetParams()), nullptr);
}

TEST(CuecpFunction, TypedAddChecksItsDefaultText) {
    CuecpFunction function(1, FunctionType::Set);
    // 300 does not fit a byte, so the add is refused and the list stays empty. Text of "n/a" is
    // accepted and leaves the parameter without a value.
    EXPECT_EQ(function.AddOutParamOfType("b", ParamType::Byte, "300", 0, 0), nullptr);
    EXPECT_EQ(function.GetOutParams().Count(), 0);
    CuecpParam* none = function.AddOutParamOfType("b", ParamType::Byte, "n/a", 0, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->HasValue());
    // The limits of 99 are overridden by the type: a long has exactly 4 bytes, so 0x10 is stored
    // as 00 00 00 10.
    CuecpParam* given = function.AddOutParam("l", "LONG", "0x10", 99, 99);
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(Hex(*given), "00 00 00 10");
    EXPECT_EQ(given->GetMinLength(), 4);
    // An unrecognised type name does not refuse the add; it produces a parameter of type Unknown.
    CuecpParam* unknown = function.AddOutParam("u", "no-such-type", std::nullopt, 5, 5);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->GetType(), ParamType::Unknown);
}

TEST(CuecpFunction, OptionAddKeepsTheParameterWhenTheDefaultIsRefused) {
    CuecpFunction function(1, FunctionType::Set);
    // A default that names no option leaves the parameter in the list without a value, unlike a
    // typed add, where a bad default refuses the whole parameter.
    CuecpParam* param = function.AddOutOptionParam("enable", "off=0,on=1", "maybe");
    ASSERT_NE(param, nullptr);
    EXPECT_FALSE(param->HasValue());
    EXPECT_EQ(param->GetOptions().Count(), 2);
    CuecpParam* with_default = function.AddOutOptionParam("other", "off=0,on=1", "on");
    ASSERT_NE(with_default, nullptr);
    EXPECT_EQ(with_default->GetText(true), "on");
    // Broken option text refuses the parameter itself: "a" and "A" are the same name, and empty
    // text holds no option. The count below therefore stays at 2.
    EXPECT_EQ(function.AddOutOptionParam("bad", "a=1,A=2", std::nullopt), nullptr);
    EXPECT_EQ(function.AddRetOptionParam("bad", ""), nullptr);
    EXPECT_EQ(function.GetOutParams().Count(), 2);
}

TEST(CuecpFunction, RequestBodyLayout) {
    CuecpFunction function(100, FunctionType::Set);
    function.AddOutParam("l", "long", "1", 0, 0);
    function.AddOutParam("b", "byte", "5", 0, 0);
    function.AddOutParam("d", "binary", "AA,BB", 10, 0);
    // Values follow list order without separators: 4 bytes of long, 1 of byte, then the 2 binary
    // bytes actually set, not the maximum of 10.
    EXPECT_EQ(function.BuildRequestBody().ToHexText(' '), "00 00 00 01 05 AA BB");

    function.GetOutParams().RemoveAt(2, true);
    auto* prefixed = new CuecpParam("d", ParamType::Binary, 10, 0, true);
    // The list holds this same object rather than a copy, which is why the value set afterwards
    // shows up in the body.
    function.GetOutParams().Add(prefixed);
    ASSERT_EQ(prefixed->SetFromText("AA,BB"), ParamResult::Ok);
    // The leading length byte counts only the value bytes after it, here 02 for AA BB.
    EXPECT_EQ(function.BuildRequestBody().ToHexText(' '), "00 00 00 01 05 02 AA BB");

    // Values go as stored, set or not: zeros for fixed sizes, nothing for empty ones.
    CuecpFunction unset(1, FunctionType::Set);
    unset.AddOutParam("w", "word", std::nullopt, 0, 0);
    unset.AddOutParam("s", "string", std::nullopt, 31, 0);
    unset.GetOutParams().Add(new CuecpParam("p", ParamType::String, 31, 0, true));
    unset.AddOutParam("f", "string", std::nullopt, 3, 3);
    // The six zeros are 2 for the word, none for the open string, 1 length byte for the prefixed
    // string and 3 for the fixed string.
    EXPECT_EQ(unset.BuildRequestBody().ToHexText(' '), "00 00 00 00 00 00");
}

struct AnswerParam {
    ParamType type;
    int32_t max_length;
    int32_t min_length;
    bool leading_length_byte;
};

struct DecodeCase {
    const char* label;
    std::vector<AnswerParam> params;
    int32_t answer_bytes;
    ResultCode result;
};

TEST(CuecpFunction, AnswerDecodingNeedsTheExactShape) {
    // The fixed sizes add up to 2 + 16 + 4 + 10 + 4 = 36 bytes, so 35 and 37 must both be refused.
    const std::vector<AnswerParam> info{{ParamType::Word, 0, 0, false},
                                        {ParamType::String, 16, 16, false},
                                        {ParamType::Long, 0, 0, false},
                                        {ParamType::String, 10, 10, false},
                                        {ParamType::Long, 0, 0, false}};
    const AnswerParam open_string{ParamType::String, 31, 0, false};
    const AnswerParam prefixed{ParamType::Binary, 10, 0, true};
    // A wrong total gives kUnexpectedSize, while a value too long for its parameter gives
    // kInvalidParameter. With 41 bytes the byte takes 1 and leaves 40 for a string limited to 31.
    const DecodeCase cases[] = {
        {"identification exact", info, 36, Result::kOk},
        {"identification short", info, 35, Result::kUnexpectedSize},
        {"identification long", info, 37, Result::kUnexpectedSize},
        {"open string last, fits", {{ParamType::Byte, 0, 0, false}, open_string}, 1 + 31, Result::kOk},
        {"open string last, empty", {{ParamType::Byte, 0, 0, false}, open_string}, 1, Result::kOk},
        {"open string last, too long",
         {{ParamType::Byte, 0, 0, false}, open_string},
         1 + 40,
         Result::kInvalidParameter},
        {"open string not last",
         {open_string, {ParamType::Long, 0, 0, false}},
         40,
         Result::kInvalidParameter},
        {"no answer parameters, no data", {}, 0, Result::kOk},
        {"no answer parameters, data", {}, 1, Result::kUnexpectedSize},
        {"length byte missing", {prefixed}, 0, Result::kUnexpectedSize},
    };
    for (const DecodeCase& c : cases) {
        CuecpFunction function(1, FunctionType::Get);
        for (size_t i = 0; i < c.params.size(); ++i) {
            const AnswerParam& p = c.params[i];
            function.GetRetParams().Add(new CuecpParam("p" + std::to_string(i), p.type, p.max_length,
                                                       p.min_length, p.leading_length_byte));
        }
        const std::vector<uint8_t> answer(static_cast<size_t>(c.answer_bytes), 0x41);
        // For zero bytes the data pointer may be null, so decoding has to rely on the length
        // alone.
        EXPECT_EQ(function.DecodeAnswer(answer.data(), c.answer_bytes), c.result) << c.label;
    }
}

TEST(CuecpFunction, LengthPrefixedAnswersAndPartialDecoding) {
    struct Case {
        std::vector<uint8_t> answer;
        ResultCode result;
        const char* first;   // value of the prefixed binary afterwards
        const char* second;  // value of the trailing byte afterwards
    };
    // A length byte larger than the remaining data gives kUnexpectedSize and stores nothing. 0x0B
    // announces 11 bytes that are all present but exceed the maximum of 10, hence
    // kInvalidParameter. Decoding is not rolled back when a later parameter fails.
    const Case cases[] = {
        {{0x02, 0xAA, 0xBB, 0x07}, Result::kOk, "AA BB", "07"},
        {{0x00, 0x07}, Result::kOk, "", "07"},
        {{0x05, 0xAA}, Result::kUnexpectedSize, "", "00"},
        {{0x02, 0xAA, 0xBB}, Result::kUnexpectedSize, "AA BB", "00"},  // the first keeps its new value
        {{0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, Result::kInvalidParameter, "", "00"},
    };
    for (const Case& c : cases) {
        CuecpFunction function(1, FunctionType::Get);
        auto* first = new CuecpParam("first", ParamType::Binary, 10, 0, true);
        function.GetRetParams().Add(first);
        CuecpParam* second = function.AddRetParam("second", "byte", 0, 0);
        // The pointers taken above stay usable after decoding, because answers are written into
        // the existing parameters.
        EXPECT_EQ(function.DecodeAnswer(c.answer.data(), static_cast<int32_t>(c.answer.size())), c.result);
        EXPECT_EQ(Hex(*first), c.first);
        EXPECT_EQ(Hex(*second), c.second);
    }
}

}  // namespace
}  // namespace CUECP
