/*
 * Holds the device functions as constant tables and hands them out as one span. Small helpers turn
 * a short call into a ParamEntry, named arrays collect these entries into request and answer
 * lists, and Set and Get bind such lists to a code and a type. FunctionEntries returns the
 * finished table, which the catalog searches before it creates a function's parameters from the
 * lists. The codec later walks the parameters in that same order, so moving an entry within a list
 * changes the message bytes.
 */
#include "catalog/FactoryTable.h"

#include <array>

namespace CUECP::factory {

namespace {

// Stored as max_length where an entry sets no maximum; the minimum beside it is then 0.
constexpr int32_t kNoLimit = -1;

constexpr ParamEntry Typed(std::string_view name, ParamType type,
                           std::optional<std::string_view> default_text = std::nullopt) {
    return {name, type, kNoLimit, 0, {}, default_text};
}
// Fixed-size types ignore these limits; the entries that pass some keep them for the record.
constexpr ParamEntry TypedWithLimits(std::string_view name, ParamType type, int32_t max_length,
                                     int32_t min_length,
                                     std::optional<std::string_view> default_text = std::nullopt) {
    // The maximum comes before the minimum here, while String and Binary below take the minimum
    // first. Both are int32_t, so swapped arguments would still compile.
    return {name, type, max_length, min_length, {}, default_text};
}
constexpr ParamEntry Byte(std::string_view name) {
    return Typed(name, ParamType::Byte);
}
constexpr ParamEntry Word(std::string_view name) {
    return Typed(name, ParamType::Word);
}
constexpr ParamEntry Long(std::string_view name,
                          std::optional<std::string_view> default_text = std::nullopt) {
    return Typed(name, ParamType::Long, default_text);
}
constexpr ParamEntry Ip(std::string_view name) {
    return Typed(name, ParamType::Ip);
}
constexpr ParamEntry String(std::string_view name, int32_t min_length, int32_t max_length) {
    // The struct holds max_length before min_length, so the two arguments change places: limits 0
    // and 31 are stored as max_length 31, min_length 0.
    return {name, ParamType::String, max_length, min_length, {}, std::nullopt};
}
constexpr ParamEntry Binary(std::string_view name, int32_t min_length, int32_t max_length) {
    return {name, ParamType::Binary, max_length, min_length, {}, std::nullopt};
}
constexpr ParamEntry Choice(std::string_view name, std::string_view options) {
    // The options text is what makes CreateFunction build an option parameter. With an empty text
    // the entry would become a plain byte.
    return {name, ParamType::Byte, kNoLimit, 0, options, std::nullopt};
}

// Option texts.
constexpr std::string_view kPortIds = "Standard=0,HTTP=1";
// The labels count from 1 but the values from 0, so "#2" travels as 1.
constexpr std::string_view kTwoIndexes = "#1=0,#2=1";
constexpr std::string_view kEnable = "disable=0,enable=1";
constexpr std::string_view kReadWrite = "r=0,w=1";
constexpr std::string_view kSysStrings = "SysDescription=0,SysName=1,SysLocation=2";
constexpr std::string_view kSigns = "+=43,-=45";  // the character codes of the two signs
constexpr std::string_view kOnOff = "off=0,on=1";
constexpr std::string_view kMailServers = "smtp=0,pop3=1";
constexpr std::string_view kMailAddresses = "sender=0,receiver=1";
constexpr std::string_view kAccounts = "admin=0,guest=1";
// The values are not positions in the list: 11 is followed by 14, and 17 by 20. The numbers 12,
// 13, 18 and 19 have no option.
constexpr std::string_view kCorrectionInputs =
    "HeadPhone1links=0,HeadPhone1rechts=1,Analog1links=2,Analog1rechts=3,Digital1links=4,Digital1rechts=5,"
    "HeadPhone2links=6,HeadPhone2rechts=7,Analog2links=8,Analog2rechts=9,Digital2links=10,Digital2rechts=11,"
    "Analog3links=14,Analog3rechts=15,Digital3links=16,Digital3rechts=17,Analog4links=20,Analog4rechts=21,"
    "Digital4links=22,Digital4rechts=23";
// These numbers count groups and do not match kCorrectionInputs: 1 is Analog1 here but
// HeadPhone1rechts there.
constexpr std::string_view kCorrectionGroups =
    "HeadPhone1=0,Analog1=1,Digital1=2,HeadPhone2=3,Analog2=4,Digital2=5";
constexpr std::string_view kFirmwareParts = "ARM=0,DSP=1,MIB=2,BIOS=3,FPGA=4";

constexpr int32_t kNameBytes = 16;
constexpr int32_t kSerialBytes = 10;
constexpr int32_t kShortText = 31;
constexpr int32_t kSysText = 63;
constexpr int32_t kMacBytes = 6;
constexpr int32_t kItemNoBytes = 9;
constexpr int32_t kUptimeBytes = 4;
constexpr int32_t kNvramChunk = 128;
// With the 13 bytes of address, data_id, offset and length (4 + 4 + 4 + 1), a full chunk makes 247
// bytes, below the 255 that a message can carry.
constexpr int32_t kDataChunk = 234;

// Parameter lists, shared where functions agree.
constexpr std::span<const ParamEntry> kNone{};
// Both strings have equal limits and therefore a fixed size, which lets them stand before other
// fields. The answer takes 2 + 16 + 4 + 10 + 4 = 36 bytes.
constexpr std::array kCommonInfo{Word("device_type"), String("name", kNameBytes, kNameBytes),
                                 Long("firmware"), String("s/n", kSerialBytes, kSerialBytes), Long("rights")};
constexpr std::array kIpValue{Ip("value")};
constexpr std::array kPortId{Choice("id", kPortIds)};
constexpr std::array kPort{Choice("id", kPortIds), Word("value")};
constexpr std::array kMac{Binary("value", kMacBytes, kMacBytes)};
constexpr std::array kIndex{Choice("index", kTwoIndexes)};
constexpr std::array kIndexedIp{Choice("index", kTwoIndexes), Ip("value")};
constexpr std::array kSnmpEnable{Choice("index", kTwoIndexes), Choice("value", kEnable)};
// A key list names the record that a Get asks for; the answer list repeats the key in front of the
// value.
constexpr std::array kCommunityKey{Choice("index", kTwoIndexes), Choice("r/w", kReadWrite)};
// The text of 0 to 31 bytes has to stay last. ParamEntry has no field for a leading length byte,
// and DecodeParams accepts a variable-length parameter without one only at the end, where it takes
// all remaining bytes.
constexpr std::array kCommunity{Choice("index", kTwoIndexes), Choice("r/w", kReadWrite),
                                String("value", 0, kShortText)};
constexpr std::array kSysStringKey{Choice("index", kSysStrings)};
constexpr std::array kSysString{Choice("index", kSysStrings), String("value", 0, kSysText)};
constexpr std::array kWordValue{Word("value")};
// The sign travels as a character code in its own byte, so minus 5 hours is sent as 45, 5.
constexpr std::array kTimezone{Choice("prefix", kSigns), Byte("hours")};
constexpr std::array kSynchronisation{Choice("enable", kOnOff)};
constexpr std::array kDateTime{Typed("ymdhms", ParamType::Ymdhms)};
constexpr std::array kMailServerKey{Choice("type", kMailServers)};
constexpr std::array kMailServer{Choice("type", kMailServers), Ip("value")};
constexpr std::array kMailAddressKey{Choice("index", kMailAddresses)};
constexpr std::array kMailAddress{Choice("index", kMailAddresses), String("value", 0, kShortText)};
constexpr std::array kShortTextValue{String("value", 0, kShortText)};
constexpr std::array kAccountKey{Choice("account", kAccounts)};
constexpr std::array kAccountText{Choice("account", kAccounts), String("value", 0, kShortText)};
constexpr std::array kSerialNo{String("s/n", kSerialBytes, kSerialBytes)};
constexpr std::array kItemNo{Binary("value", kItemNoBytes, kItemNoBytes)};
constexpr std::array kDate{Typed("ymd", ParamType::Ymd)};
// Set addresses a single input while Get works with groups, so code 0x57 needs separate lists for
// its two directions.
constexpr std::array kCorrectionSet{Choice("index", kCorrectionInputs), Long("value")};
constexpr std::array kCorrectionKey{Choice("index", kCorrectionGroups)};
constexpr std::array kCorrection{Choice("index", kCorrectionGroups), Long("value")};
constexpr std::array kByteValue{Byte("value")};
constexpr std::array kFirmwareKey{Choice("index", kFirmwareParts)};
constexpr std::array kFirmware{Choice("index", kFirmwareParts), Long("value")};
// ParamType has no type for this layout, so the value passes as binary of exactly four bytes.
constexpr std::array kUptime{Binary("dhms", kUptimeBytes, kUptimeBytes)};
constexpr std::array kLongValue{Long("value")};
// Both parameters start with a value, so an untouched request asks for length 128 from start 0.
// The text "128" repeats kNvramChunk and has to be changed together with it.
constexpr std::array kNvramRequest{Long("start", "0"),
                                   TypedWithLimits("length", ParamType::Byte, kNvramChunk, 1, "128")};
// The length here is an ordinary parameter, not the codec's leading length byte. DecodeParams does
// not compare it with the size of data.
constexpr std::array kNvramAnswer{Long("offset"), Byte("length"), Binary("data", 1, kNvramChunk)};
// The first two parameters start at 0; param1 and param2 hold no value until the caller sets them.
constexpr std::array kPostMessage{Long("address", "0"), Long("message_id", "0"), Long("param1"),
                                  Long("param2")};
// Data needs at least one byte, so the body runs from 14 to 247 bytes.
constexpr std::array kDataWrite{Long("address", "0"), Long("data_id", "0"), Long("offset"), Byte("length"),
                                Binary("data", 1, kDataChunk)};
constexpr std::array kDataReadRequest{Long("address", "0"), Long("data_id", "0"), Long("offset", "0"),
                                      TypedWithLimits("length", ParamType::Byte, kNoLimit, 0, "0")};
// Unlike in kDataWrite, data may be empty, so the shortest answer is the 13 bytes of the fields
// before it.
constexpr std::array kDataReadAnswer{Long("address"), Long("data_id"), Long("offset"),
                                     TypedWithLimits("length", ParamType::Byte, 1, 0),
                                     Binary("data", 0, kDataChunk)};

// The empty answer list means that DecodeParams reports any answer byte as left over.
constexpr FunctionEntry Set(uint8_t code, std::span<const ParamEntry> request) {
    return {code, FunctionType::Set, request, kNone};
}
constexpr FunctionEntry Get(uint8_t code, std::span<const ParamEntry> request,
                            std::span<const ParamEntry> answer) {
    return {code, FunctionType::Get, request, answer};
}

// Each pair of code and type must appear once, because the lookup stops at the first match and
// would never reach a second row. Lists are shared, so an edit to kDateTime changes 0x24, 0x53,
// 0x5A and 0x5C together. Some codes exist in one direction only, such as 0x58 for Set and 0x59
// for Get.
constexpr std::array kFunctions{
    Get(0x00, kNone, kCommonInfo),
    Set(0x01, kIpValue),
    Get(0x01, kNone, kIpValue),
    Set(0x02, kIpValue),
    Get(0x02, kNone, kIpValue),
    Set(0x03, kIpValue),
    Get(0x03, kNone, kIpValue),
    Set(0x04, kPort),
    Get(0x04, kPortId, kPort),
    Set(0x05, kMac),
    Get(0x05, kNone, kMac),
    Set(0x10, kIndexedIp),
    Get(0x10, kIndex, kIndexedIp),
    Set(0x11, kSnmpEnable),
    Get(0x11, kIndex, kSnmpEnable),
    Set(0x12, kCommunity),
    Get(0x12, kCommunityKey, kCommunity),
    Set(0x13, kSysString),
    Get(0x13, kSysStringKey, kSysString),
    Set(0x20, kIndexedIp),
    Get(0x20, kIndex, kIndexedIp),
    Set(0x21, kWordValue),
    Get(0x21, kNone, kWordValue),
    Set(0x22, kTimezone),
    Get(0x22, kNone, kTimezone),
    Set(0x23, kSynchronisation),
    Get(0x23, kNone, kSynchronisation),
    Set(0x24, kDateTime),
    Get(0x24, kNone, kDateTime),
    Set(0x30, kMailServer),
    Get(0x30, kMailServerKey, kMailServer),
    Set(0x31, kMailAddress),
    Get(0x31, kMailAddressKey, kMailAddress),
    Set(0x32, kShortTextValue),
    Get(0x32, kNone, kShortTextValue),
    Set(0x33, kShortTextValue),
    Get(0x33, kNone, kShortTextValue),
    Set(0x40, kAccountText),
    Get(0x40, kAccountKey, kAccountText),
    Set(0x41, kAccountText),
    Get(0x41, kAccountKey, kAccountText),
    Set(0x50, kWordValue),
    Get(0x50, kNone, kWordValue),
    Set(0x52, kSerialNo),
    Get(0x52, kNone, kSerialNo),
    Set(0x53, kDateTime),
    Get(0x53, kNone, kDateTime),
    Set(0x54, kWordValue),
    Get(0x54, kNone, kWordValue),
    Set(0x55, kItemNo),
    Get(0x55, kNone, kItemNo),
    Set(0x56, kDate),
    Get(0x56, kNone, kDate),
    Set(0x57, kCorrectionSet),
    Get(0x57, kCorrectionKey, kCorrection),
    Set(0x58, kByteValue),
    Get(0x59, kFirmwareKey, kFirmware),
    Get(0x5A, kNone, kDateTime),
    Get(0x5B, kNone, kUptime),
    Set(0x5C, kDateTime),
    Get(0x5C, kNone, kDateTime),
    Set(0x5D, kNone),
    Set(0x60, kNone),
    Set(0x61, kLongValue),
    Get(0x61, kNone, kLongValue),
    Get(0x62, kNvramRequest, kNvramAnswer),
    Set(0x63, kPostMessage),
    Set(0x64, kDataWrite),
    Get(0x64, kDataReadRequest, kDataReadAnswer),
};

}  // namespace

std::span<const FunctionEntry> FunctionEntries() {
    // The table and the lists it points to have static storage, so a caller may keep the span or
    // pointers into it.
    return kFunctions;
}

}  // namespace CUECP::factory
