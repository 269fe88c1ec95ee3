// Parameter values typed by an operator or read from a catalog, for every parameter type,
// limits and options: a refused text leaves the value as it was, an accepted one fits the
// parameter's length limits and formats without fault.
#include <cstdlib>

#include "catalog/CuecpParam.h"
#include "fuzz/FuzzInput.h"

namespace {

constexpr int32_t kParamTypes = 10;  // Unknown and the nine types
constexpr uint8_t kVariableLimit = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const auto type = static_cast<CUECP::ParamType>(input.TakeByte() % kParamTypes);
    const int32_t max_length = input.TakeByte() % kVariableLimit;
    const int32_t min_length = input.TakeByte() % kVariableLimit;
    const uint8_t flags = input.TakeByte();
    const CUECP::ValueRange range{input.TakeByte(), input.TakeByte()};
    const size_t options_length = input.TakeByte() % 32U;
    const std::string_view options = input.TakeText(options_length);
    const std::string_view text = input.Rest();

    CUECP::CuecpParam param("fuzz", type, (flags & 1U) != 0 ? CUECP::CuecpParam::kNoLimit : max_length,
                            min_length, (flags & 2U) != 0);
    if ((flags & 4U) != 0) {
        param.SetOptions(options);
    }
    if ((flags & 8U) != 0) {
        param.SetRange(range);
    }

    const ByteBuffer before = param.GetValue();
    (void)param.CheckText(text);
    const CUECP::ParamResult result = (flags & 16U) != 0 ? param.SetText(text) : param.SetFromText(text);
    if (result != CUECP::ParamResult::Ok) {
        if (!(param.GetValue() == before)) {
            std::abort();
        }
    } else if (param.HasValue() && !param.IsLengthAllowed(param.GetSize())) {
        std::abort();
    }
    (void)param.GetText(true);
    (void)param.FormatValue();
    (void)param.GetEffectiveRange();
    return 0;
}
