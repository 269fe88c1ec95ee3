/*
 * Checks how a function of the catalogue is chosen and filled from NAME=VALUE texts, and how the
 * catalogue is shown as text and XML. PrepareCall answers with a PreparedCall whose function
 * pointer is null when the call is refused, and whose refusal then says why, so the tests look at
 * the pointer before they use the function. The listing tests search for pieces of the output
 * rather than comparing the whole of it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/FunctionNames.h"
#include "cli/device/CatalogListing.h"
#include "cli/device/FunctionCall.h"

namespace {

using CUECP::FunctionType;

TEST(FunctionCallTest, FillsTheRequestByNameInAnyCaseWithOptionNames) {
    // The function name and "ID" are given in the other case than the catalogue's. HTTP is the
    // option with value 1, so id becomes the byte 01; 8080 is 0x1F90 and goes out high byte first
    // as 1F 90.
    const PreparedCall call = PrepareCall("port", FunctionType::Set, {"ID=HTTP", "value=8080"});
    ASSERT_NE(call.function, nullptr) << call.refusal;
    EXPECT_EQ(call.function->GetMec(), 4);
    EXPECT_EQ(call.function->BuildRequestBody().ToHexText(' '), "01 1F 90");
}

TEST(FunctionCallTest, DefaultsCountAsValues) {
    // The function is chosen by its hexadecimal code here, not by its name. A parameter left out
    // does not refuse the call when it has a default; PORT below shows the refusal for one
    // without.
    const PreparedCall call = PrepareCall("0x64", FunctionType::Get, {"data_id=20", "length=31"});
    ASSERT_NE(call.function, nullptr) << call.refusal;
    EXPECT_EQ(call.function->GetMec(), CUECP::FunctionCode::kZelData);
}

// One refused call; names is a part that the refusal must contain, not its full text.
struct Refused {
    std::string name;
    FunctionType type;
    std::vector<std::string> assignments;
    std::string names;
};

TEST(FunctionCallTest, RefusesNamingTheFunctionOrParameterAndWhy) {
    // "100" is refused although 0x64, the same number, is accepted above: a code needs its 0x
    // form. In the "70000x" case id=0 is valid, so the refusal can only come from value. The 40
    // characters of the user name exceed the limit of 31.
    const std::vector<Refused> cases = {
        {"NO_SUCH", FunctionType::Get, {}, "unknown function \"NO_SUCH\""},
        {"100", FunctionType::Get, {}, "unknown function \"100\""},
        {"WARMSTART", FunctionType::Get, {}, "WARMSTART cannot be called with get"},
        {"PORT",
         FunctionType::Set,
         {"id=FTP", "value=1"},
         "\"id\" of set_PORT refuses \"FTP\": not one of Standard, HTTP"},
        {"PORT",
         FunctionType::Set,
         {"id=0", "value=70000x"},
         "\"value\" of set_PORT refuses \"70000x\": cannot be read as word"},
        {"PORT", FunctionType::Set, {"port=1"}, "set_PORT has no parameter \"port\" (parameters: id, value)"},
        {"PORT", FunctionType::Set, {"id"}, "\"id\" is no NAME=VALUE"},
        {"PORT", FunctionType::Set, {"id=HTTP"}, "set_PORT needs a value for \"value\" (word)"},
        {"PORT", FunctionType::Get, {}, "get_PORT needs a value for \"id\" (byte {Standard=0,HTTP=1})"},
        {"EMAIL_USER_NAME", FunctionType::Set, {"value=" + std::string(40, 'x')}, "its length must be 0..31"},
        {"MAC", FunctionType::Set, {"value=zz"}, "not hexadecimal bytes of length 6"},
        {"IP_ADDRESS", FunctionType::Set, {"value=1.2.3"}, "cannot be read as ip"},
    };
    for (const Refused& refused : cases) {
        const PreparedCall call = PrepareCall(refused.name, refused.type, refused.assignments);
        EXPECT_EQ(call.function, nullptr) << refused.names;
        EXPECT_NE(call.refusal.find(refused.names), std::string::npos) << call.refusal;
    }
}

TEST(CatalogListingTest, ListsEveryRowWithItsTypesAndParameters) {
    const std::string text = ListFunctions();
    EXPECT_NE(
        text.find("0x00 COMMON_INFO (get)\n    get: none\n    answer: device_type word; name string 16;"),
        std::string::npos);
    EXPECT_NE(text.find("0x04 PORT (set, get)\n    set: id byte {Standard=0,HTTP=1}; value word\n"),
              std::string::npos);
    // The next row's code must follow directly, so a function without a get has neither a get nor
    // an answer line.
    EXPECT_NE(text.find("0x5D WARMSTART (set)\n    set: none\n0x60"), std::string::npos);
    EXPECT_NE(text.find("0x64 ZEL_DATA (set, get)"), std::string::npos);
    EXPECT_EQ(text.find("invalid_mec_code"), std::string::npos);
}

TEST(CatalogListingTest, XmlFormOfEachOfferedType) {
    std::string text;
    ASSERT_TRUE(FunctionXml("zel_post_message", text));
    EXPECT_NE(text.find("name=\"set_ZEL_POST_MESSAGE\""), std::string::npos);
    EXPECT_EQ(text.find("get_ZEL_POST_MESSAGE"), std::string::npos);
    // The same string is used again: on failure FunctionXml puts the refusal where the XML would
    // have been.
    EXPECT_FALSE(FunctionXml("nothing", text));
    EXPECT_NE(text.find("unknown function \"nothing\""), std::string::npos);
}

}  // namespace
