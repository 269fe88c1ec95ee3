/*
 * Prepares a catalog function from command line text and puts parameters, refusals and answers
 * into words. PrepareCall finds the function, stores the assignments and then checks that no
 * request parameter lacks a value; the first problem ends it with a refusal and no function.
 * RefusalReason and DescribeParam supply the wording for its messages, and AnswerValues serves the
 * other end, once the function holds an answer.
 */
#include "cli/device/FunctionCall.h"

#include "catalog/FunctionCatalog.h"
#include "catalog/FunctionNames.h"

namespace {

constexpr char kAssign = '=';

std::string OptionNames(const CUECP::CuecpParam& param) {
    std::string names;
    const CUECP::OptionList& options = param.GetOptions();
    for (int32_t i = 0; i < options.Count(); ++i) {
        names += (i > 0 ? ", " : "") + options.GetAt(i)->GetName();
    }
    return names;
}

// A fixed length reads "4", a variable one "1..8".
std::string Limits(const CUECP::CuecpParam& param) {
    if (!param.IsVariableLength()) {
        return std::to_string(param.GetMaxLength());
    }
    return std::to_string(param.GetMinLength()) + ".." + std::to_string(param.GetMaxLength());
}

std::string ParamList(const CUECP::ParamList& params) {
    std::string names;
    for (int32_t i = 0; i < params.Count(); ++i) {
        names += (i > 0 ? ", " : "") + params.GetAt(i)->GetName();
    }
    return names.empty() ? "none" : names;
}

// Stores one NAME=VALUE; the refusal, or empty.
std::string Assign(CUECP::CuecpFunction& function, const std::string& assignment) {
    // The first sign splits the text, so a value may contain more of them: "name=a=b" stores "a=b"
    // under "name". An empty value is passed on, and SetText decides whether it is accepted.
    const size_t assign = assignment.find(kAssign);
    if (assign == std::string::npos) {
        return "\"" + assignment + "\" is no NAME=VALUE";
    }
    const std::string name = assignment.substr(0, assign);
    const std::string value = assignment.substr(assign + 1);
    // Looked up among the request parameters only; a name found just in the answer is refused.
    CUECP::CuecpParam* param = CUECP::CuecpFunction::FindParam(name, function.GetOutParams());
    if (param == nullptr) {
        return function.GetName() + " has no parameter \"" + name +
               "\" (parameters: " + ParamList(function.GetOutParams()) + ")";
    }
    const CUECP::ParamResult result = param->SetText(value);
    if (result != CUECP::ParamResult::Ok) {
        // The message uses the parameter's name from the catalog, not the spelling typed.
        return "parameter \"" + param->GetName() + "\" of " + function.GetName() + " refuses \"" + value +
               "\": " + RefusalReason(*param, result);
    }
    return {};
}

}  // namespace

PreparedCall PrepareCall(std::string_view name, CUECP::FunctionType type,
                         const std::vector<std::string>& assignments) {
    PreparedCall call;
    const uint8_t code = CUECP::ParseFunctionCode(name);
    if (code == CUECP::kInvalidFunctionCode) {
        call.refusal = "unknown function \"" + std::string(name) + "\" (zel-fwupdate functions lists them)";
        return call;
    }
    std::unique_ptr<CUECP::CuecpFunction> function = CUECP::CreateFunction(code, type);
    // The code is known here but not offered in this type, hence a different refusal from that of
    // an unknown name.
    if (!function) {
        call.refusal = std::string(CUECP::GetFunctionName(code)) + " cannot be called with " +
                       std::string(CUECP::GetFunctionTypeName(type));
        return call;
    }
    for (const std::string& assignment : assignments) {
        // Assignments are stored in the order given, and the first one refused ends the
        // preparation.
        call.refusal = Assign(*function, assignment);
        if (!call.refusal.empty()) {
            return call;
        }
    }
    const CUECP::ParamList& params = function->GetOutParams();
    // Checked after all assignments, as they may come in any order. A parameter that has a value
    // without being assigned one passes.
    for (int32_t i = 0; i < params.Count(); ++i) {
        const CUECP::CuecpParam& param = *params.GetAt(i);
        if (!param.HasValue()) {
            call.refusal = function->GetName() + " needs a value for \"" + param.GetName() + "\" (" +
                           DescribeParam(param) + ")";
            return call;
        }
    }
    // Handed over only at the end, so a call with a refusal holds no function.
    call.function = std::move(function);
    return call;
}

// The order of the tests chooses the most specific wording: a wrong length first, then a number
// outside its range, then the list of options, and last the type. result must be a refusal, since
// Ok would get a reason as well.
std::string RefusalReason(const CUECP::CuecpParam& param, CUECP::ParamResult result) {
    const bool has_options = param.GetOptions().Count() > 0;
    if (result == CUECP::ParamResult::BadLength) {
        return "its length must be " + Limits(param);
    }
    // With options the allowed values are names, so a range would not help; that case falls
    // through to the list below.
    if (result == CUECP::ParamResult::NotAllowed && !has_options) {
        const CUECP::ValueRange range = param.GetEffectiveRange();
        return "outside " + std::to_string(range.min) + ".." + std::to_string(range.max);
    }
    if (has_options) {
        return "not one of " + OptionNames(param);
    }
    // Left for parameters without options whose text was refused for something other than
    // BadLength or NotAllowed.
    switch (param.GetType()) {
        case CUECP::ParamType::String:
            return "its length must be " + Limits(param);
        case CUECP::ParamType::Binary:
            return "not hexadecimal bytes of length " + Limits(param);
        default:
            return "cannot be read as " + std::string(param.GetTypeName());
    }
}

// Lengths are given for strings and binaries only. Two options named A and B with the values 0 and
// 1 are appended as " {A=0,B=1}".
std::string DescribeParam(const CUECP::CuecpParam& param) {
    std::string text(param.GetTypeName());
    if (param.GetType() == CUECP::ParamType::String || param.GetType() == CUECP::ParamType::Binary) {
        text += " " + Limits(param);
    }
    const CUECP::OptionList& options = param.GetOptions();
    if (options.Count() > 0) {
        text += " {";
        for (int32_t i = 0; i < options.Count(); ++i) {
            const CUECP::Option& option = *options.GetAt(i);
            text += (i > 0 ? "," : "") + option.GetName() + "=" + std::to_string(option.GetValue());
        }
        text += "}";
    }
    return text;
}

// Pairs in a vector keep the catalog's order of the answer parameters, which a map sorted by name
// would lose.
std::vector<std::pair<std::string, std::string>> AnswerValues(const CUECP::CuecpFunction& function) {
    std::vector<std::pair<std::string, std::string>> values;
    const CUECP::ParamList& params = function.GetRetParams();
    for (int32_t i = 0; i < params.Count(); ++i) {
        values.emplace_back(params.GetAt(i)->GetName(), params.GetAt(i)->GetText(true));
    }
    return values;
}
