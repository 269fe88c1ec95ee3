/*
 * Holds the expected function catalogue as text and compares it with what CreateFunction returns
 * for each code and type. Describe turns a parameter list into one line, and the rows of kCatalog
 * use that same notation, with Plain and Keyed building the two usual shapes. One test walks the
 * rows to check what is offered, and another walks the 256 possible codes to check that nothing
 * beyond the rows is. The remaining tests cover setting values and the request bytes of a few
 * functions, the table of code names, and reading a code from text.
 */
#include "catalog/FunctionCatalog.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "ParamTestUtil.h"

namespace CUECP {
namespace {

// "name:type", limits for string and binary, options in braces, "=value" when it holds one.
std::string Describe(const ParamList& params) {
    // An empty list gives an empty text, which is how a row states that a function has no request
    // or no answer parameters.
    std::string text;
    for (int32_t i = 0; i < params.Count(); ++i) {
        const CuecpParam& param = *params.GetAt(i);
        text += (i > 0 ? "; " : "") + param.GetName() + ":" + std::string(param.GetTypeName());
        // The other types have a length that follows from the type, so a text such as value:ip
        // already fixes it.
        if (param.GetType() == ParamType::String || param.GetType() == ParamType::Binary) {
            text += ":" + std::to_string(param.GetMinLength()) + ".." + std::to_string(param.GetMaxLength());
        }
        if (param.GetOptions().Count() > 0) {
            text += "{";
            for (int32_t o = 0; o < param.GetOptions().Count(); ++o) {
                const Option& option = *param.GetOptions().GetAt(o);
                text += (o > 0 ? "," : "") + option.GetName() + "=" + std::to_string(option.GetValue());
            }
            text += "}";
        }
        // In a freshly created function a value found here is a catalogue default, as in
        // length:byte=128 for code 98.
        if (param.HasValue()) {
            text += "=" + param.GetText(false);
        }
    }
    return text;
}

// Expectation for one direction of a code, with both texts in the notation of Describe. body_bytes
// is the body size straight after creation, where a parameter without value counts with its
// minimum length: set of code 100 gives 4 + 4 + 4 + 1 + 1 = 14.
struct Offered {
    std::string request;
    std::string answer;  // always empty for set
    int32_t body_bytes;
};

// An empty optional states that CreateFunction must return null for that direction.
struct CatalogRow {
    uint8_t code;
    std::optional<Offered> set;
    std::optional<Offered> get;
};

const std::string kIdx = "index:byte{#1=0,#2=1}";
const std::string kSys = "index:byte{SysDescription=0,SysName=1,SysLocation=2}";
// The numbers have gaps at 12, 13, 18 and 19, so from Analog3links on an option's position in the
// list is no longer its value.
const std::string kCorrA =
    "index:byte{HeadPhone1links=0,HeadPhone1rechts=1,Analog1links=2,Analog1rechts=3,Digital1links=4,"
    "Digital1rechts=5,HeadPhone2links=6,HeadPhone2rechts=7,Analog2links=8,Analog2rechts=9,Digital2links=10,"
    "Digital2rechts=11,Analog3links=14,Analog3rechts=15,Digital3links=16,Digital3rechts=17,Analog4links=20,"
    "Analog4rechts=21,Digital4links=22,Digital4rechts=23}";
const std::string kCorrB = "index:byte{HeadPhone1=0,Analog1=1,Digital1=2,HeadPhone2=3,Analog2=4,Digital2=5}";
const std::string kFw = "index:byte{ARM=0,DSP=1,MIB=2,BIOS=3,FPGA=4}";
const std::string kMailType = "type:byte{smtp=0,pop3=1}";
const std::string kMailIndex = "index:byte{sender=0,receiver=1}";
const std::string kAccount = "account:byte{admin=0,guest=1}";
const std::string kPortId = "id:byte{Standard=0,HTTP=1}";
const std::string kStr31 = "value:string:0..31";

// Set and get of the same parameters, the get without request parameters.
CatalogRow Plain(uint8_t code, const std::string& params, int32_t bytes) {
    // The byte count belongs to the set body; the get sends no parameters, so its body has 0
    // bytes.
    return {code, Offered{params, "", bytes}, Offered{"", params, 0}};
}
// Set of key and value; get asks with the key and answers key and value.
CatalogRow Keyed(uint8_t code, const std::string& key, int32_t key_bytes, const std::string& value,
                 int32_t value_bytes) {
    // The separator must match the one Describe writes. Keyed(4, kPortId, 1, "value:word", 2)
    // expects a set body of 3 bytes and a get body of 1 byte.
    const std::string both = key + "; " + value;
    return {code, Offered{both, "", key_bytes + value_bytes}, Offered{key, both, key_bytes}};
}

// Give a code one row at most: NothingElseIsOffered keeps the rows in a map by code, where a later
// row would replace an earlier one. Rows are written out in full where the directions differ or
// one is missing; set of code 87, for example, takes its index from 20 options and get from 6.
const CatalogRow kCatalog[] = {
    {0, std::nullopt,
     Offered{"", "device_type:word; name:string:16..16; firmware:long; s/n:string:10..10; rights:long", 0}},
    Plain(1, "value:ip", 4),
    Plain(2, "value:ip", 4),
    Plain(3, "value:ip", 4),
    Keyed(4, kPortId, 1, "value:word", 2),
    Plain(5, "value:binary:6..6", 6),
    Keyed(16, kIdx, 1, "value:ip", 4),
    Keyed(17, kIdx, 1, "value:byte{disable=0,enable=1}", 1),
    Keyed(18, kIdx + "; r/w:byte{r=0,w=1}", 2, kStr31, 0),
    Keyed(19, kSys, 1, "value:string:0..63", 0),
    Keyed(32, kIdx, 1, "value:ip", 4),
    Plain(33, "value:word", 2),
    Plain(34, "prefix:byte{+=43,-=45}; hours:byte", 2),
    Plain(35, "enable:byte{off=0,on=1}", 1),
    Plain(36, "ymdhms:ymdhms", 6),
    Keyed(48, kMailType, 1, "value:ip", 4),
    Keyed(49, kMailIndex, 1, kStr31, 0),
    Plain(50, kStr31, 0),
    Plain(51, kStr31, 0),
    Keyed(64, kAccount, 1, kStr31, 0),
    Keyed(65, kAccount, 1, kStr31, 0),
    Plain(80, "value:word", 2),
    Plain(82, "s/n:string:10..10", 10),
    Plain(83, "ymdhms:ymdhms", 6),
    Plain(84, "value:word", 2),
    Plain(85, "value:binary:9..9", 9),
    Plain(86, "ymd:ymd", 3),
    {87, Offered{kCorrA + "; value:long", "", 5}, Offered{kCorrB, kCorrB + "; value:long", 1}},
    {88, Offered{"value:byte", "", 1}, std::nullopt},
    {89, std::nullopt, Offered{kFw, kFw + "; value:long", 1}},
    {90, std::nullopt, Offered{"", "ymdhms:ymdhms", 0}},
    {91, std::nullopt, Offered{"", "dhms:binary:4..4", 0}},
    Plain(92, "ymdhms:ymdhms", 6),
    {93, Offered{"", "", 0}, std::nullopt},
    {96, Offered{"", "", 0}, std::nullopt},
    Plain(97, "value:long", 4),
    {98, std::nullopt,
     Offered{"start:long=0; length:byte=128", "offset:long; length:byte; data:binary:1..128", 5}},
    {99, Offered{"address:long=0; message_id:long=0; param1:long; param2:long", "", 16}, std::nullopt},
    {100, Offered{"address:long=0; data_id:long=0; offset:long; length:byte; data:binary:1..234", "", 14},
     Offered{"address:long=0; data_id:long=0; offset:long=0; length:byte=0",
             "address:long; data_id:long; offset:long; length:byte; data:binary:0..234", 13}},
};

// The label goes into the messages because one loop runs this helper for many functions. ASSERT_NE
// leaves just this helper, so after a null function the calling test goes on with the next row.
void ExpectFunction(uint8_t code, FunctionType type, const Offered& expected) {
    const std::string label = std::to_string(code) + " " + std::string(GetFunctionTypeName(type));
    const std::unique_ptr<CuecpFunction> function = CreateFunction(code, type);
    ASSERT_NE(function, nullptr) << label;
    EXPECT_EQ(function->GetMec(), code) << label;
    EXPECT_EQ(function->GetType(), type) << label;
    // The offset, the flag and the address have no column in the rows because the same values are
    // expected of all entries.
    EXPECT_EQ(function->GetReturnOffset(), 7) << label;
    EXPECT_FALSE(function->IsDeviceSpecific()) << label;
    EXPECT_EQ(function->GetUecpAddress(), 0) << label;
    EXPECT_EQ(Describe(function->GetOutParams()), expected.request) << label;
    EXPECT_EQ(Describe(function->GetRetParams()), expected.answer) << label;
    EXPECT_EQ(function->BuildRequestBody().Size(), expected.body_bytes) << label;
    for (const ParamList* list : {&function->GetOutParams(), &function->GetRetParams()}) {
        for (int32_t i = 0; i < list->Count(); ++i) {
            const CuecpParam& param = *list->GetAt(i);
            EXPECT_FALSE(param.HasLeadingLengthByte()) << label << " " << param.GetName();
            EXPECT_FALSE(param.GetRange().IsValid()) << label << " " << param.GetName();
            // A parameter without value still holds bytes, as many as its minimum length, and
            // BuildRequestBody counts them. With a minimum of 0 the buffer is empty.
            if (!param.HasValue()) {
                EXPECT_EQ(param.GetValue(), ByteBuffer(param.GetMinLength()))
                    << label << " " << param.GetName();
            }
        }
    }
}

TEST(FunctionCatalog, EveryEntryHasItsParameters) {
    for (const CatalogRow& row : kCatalog) {
        if (row.set) {
            ExpectFunction(row.code, FunctionType::Set, *row.set);
        }
        if (row.get) {
            ExpectFunction(row.code, FunctionType::Get, *row.get);
        }
    }
}

TEST(FunctionCatalog, NothingElseIsOffered) {
    std::map<uint8_t, const CatalogRow*> rows;
    for (const CatalogRow& row : kCatalog) {
        rows[row.code] = &row;
    }
    // The counter is wider than a code: a uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int32_t code = 0; code <= 255; ++code) {
        const auto it = rows.find(static_cast<uint8_t>(code));
        // The comparison with end() has to come first, as the iterator of a code without row must
        // not be dereferenced.
        const bool set = it != rows.end() && it->second->set.has_value();
        const bool get = it != rows.end() && it->second->get.has_value();
        const auto mec = static_cast<uint8_t>(code);
        EXPECT_EQ(CreateFunction(mec, FunctionType::Set) != nullptr, set) << code;
        EXPECT_EQ(CreateFunction(mec, FunctionType::Get) != nullptr, get) << code;
        // Codes that do have a row are covered here too: a type other than Set or Get gives no
        // function even for them.
        EXPECT_EQ(CreateFunction(mec, FunctionType::Unknown), nullptr) << code;
        EXPECT_EQ(CreateFunction(mec, static_cast<FunctionType>(3)), nullptr) << code;
    }
}

TEST(FunctionCatalog, DataAndMessageFunctionsAsTheUpdateJobUsesThem) {
    const auto write = CreateFunction(FunctionCode::kZelData, FunctionType::Set);
    ASSERT_NE(write, nullptr);
    // Index 4 is data, after address, data_id, offset and length. Its minimum is one byte, so it
    // starts as 00 and refuses an empty value.
    CuecpParam* data = write->GetOutParams().GetAt(4);
    EXPECT_EQ(Hex(*data), "00");
    EXPECT_EQ(data->SetBytes(nullptr, 0), ParamResult::BadLength);
    const std::vector<uint8_t> chunk(234, 0x5A);
    EXPECT_EQ(data->SetBytes(chunk.data(), 234), ParamResult::Ok);
    // The 13 bytes before the data are three longs and the length byte, so the body grows to 247.
    EXPECT_EQ(write->BuildRequestBody().Size(), 13 + 234);
    // One more than the maximum. The vector holds just 234 bytes, so this call relies on the
    // length being checked before the bytes are read.
    EXPECT_EQ(data->SetBytes(chunk.data(), 235), ParamResult::BadLength);

    const auto post = CreateFunction(FunctionCode::kZelPostMessage, FunctionType::Set);
    ASSERT_NE(post, nullptr);
    // The catalogue spells the name message_id, so the lookup must ignore case. 101 is 0x65 and
    // lands in the last byte of the second group of four, which shows that a long is sent with its
    // high byte first.
    EXPECT_EQ(CuecpFunction::FindParam("MESSAGE_ID", post->GetOutParams())->SetLong(101), ParamResult::Ok);
    EXPECT_EQ(post->BuildRequestBody().ToHexText(' '), "00 00 00 00 00 00 00 65 00 00 00 00 00 00 00 00");

    const auto nvram = CreateFunction(98, FunctionType::Get);
    ASSERT_NE(nvram, nullptr);
    // The default length of 128 reads as 0x80.
    EXPECT_EQ(Hex(*nvram->GetOutParams().GetAt(1)), "80");
}

TEST(FunctionNames, TableRowsInOrder) {
    // Rows are addressed by position, not by code: row 6 holds code 16. Code 92 is missing
    // although CreateFunction offers it, which is why there are 38 names for 39 catalogue codes.
    const std::pair<uint32_t, const char*> rows[] = {
        {0, "COMMON_INFO"},
        {1, "IP_ADDRESS"},
        {2, "NETMASK"},
        {3, "GATEWAY"},
        {4, "PORT"},
        {5, "MAC"},
        {16, "SNMP_MANAGER_IP"},
        {17, "ENABLE_SNMP_MANAGER"},
        {18, "COMMUNITY"},
        {19, "SYS_STRING"},
        {32, "SNTP_IP"},
        {33, "SNTP_UPDATE_INTERVALL"},
        {34, "TIMEZONE"},
        {35, "SYNCHRONISATION"},
        {36, "DATE"},
        {48, "MAILSERVER_IP"},
        {49, "EMAIL_ADDRESS"},
        {50, "EMAIL_USER_NAME"},
        {51, "EMAIL_USER_PASSWORD"},
        {64, "USER_NAME"},
        {65, "USER_PASSWORD"},
        {80, "DEVICETYPE"},
        {82, "SERIAL_NO"},
        {83, "CALIBRATION_DATE"},
        {84, "HW_REVISION"},
        {85, "ITEM_NO"},
        {86, "PRODUCTION_DATE"},
        {87, "CORR_VALUE"},
        {88, "DEFAULT_SETTINGS"},
        {89, "FW_VERSION"},
        {90, "LAST_REBOOT"},
        {91, "UPTIME"},
        {93, "WARMSTART"},
        {96, "COLDSTART"},
        {97, "CUSTOMER_ID"},
        {98, "ZEL_NVRAM_DATA"},
        {99, "ZEL_POST_MESSAGE"},
        {100, "ZEL_DATA"},
    };
    ASSERT_EQ(GetFunctionCount(), 38);
    for (int32_t row = 0; row < GetFunctionCount(); ++row) {
        const FunctionNameEntry entry = GetFunctionEntry(row);
        EXPECT_EQ(entry.code, rows[row].first) << row;
        EXPECT_EQ(entry.name, rows[row].second) << row;
        EXPECT_EQ(GetFunctionName(entry.code), rows[row].second) << row;
    }
    // 38 is the first position after the last row. Positions outside the table give a placeholder
    // entry, so callers get a code of 0xFF and a printable name.
    for (const int32_t outside : {-1, 38, 1000}) {
        EXPECT_EQ(GetFunctionEntry(outside).code, 0xFFu);
        EXPECT_EQ(GetFunctionEntry(outside).name, "invalid_mec_code");
    }
    EXPECT_EQ(GetFunctionName(92), "invalid_mec_code");
    EXPECT_EQ(GetFunctionName(0xFF), "invalid_mec_code");
    // 0x164 has the low byte 0x64, the code of ZEL_DATA; the full number must be compared, not its
    // low eight bits.
    EXPECT_EQ(GetFunctionName(0x164), "invalid_mec_code");
}

TEST(FunctionNames, ParseFunctionCodeTakesHexCodesWithARowOrNames) {
    // Failure is reported as 0xFF because 0 is a real code. Digits without 0x are not taken as a
    // number, so "100" fails, and 0x5c is 92, which has no name row. 0x100000064 needs more than
    // 32 bits and must fail, not shrink to 0x64.
    const std::pair<const char*, uint8_t> cases[] = {
        {"0x64", 100},
        {" 0X64 ", 100},
        {"zel_data", 100},
        {" ZEL_DATA\t", 100},
        {"100", 0xFF},
        {"0x5c", 0xFF},
        {"0x5D", 93},
        {"0x0", 0},
        {"0x00000064", 100},
        {"0x100000064", 0xFF},
        {"COMMON_INFO", 0},
        {"", 0xFF},
        {"invalid_mec_code", 0xFF},
        {"0xff", 0xFF},
        {"0x", 0xFF},
        {"ZEL_DAT", 0xFF},
    };
    for (const auto& [text, code] : cases) {
        EXPECT_EQ(ParseFunctionCode(text), code) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace CUECP
