#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/CuecpFunction.h"
#include "catalog/CuecpParam.h"
#include "catalog/FunctionType.h"

// A catalog function named on the command line, its request filled from NAME=VALUE texts.
struct PreparedCall {
    std::unique_ptr<CUECP::CuecpFunction> function;  // null when refused
    std::string refusal;                             // names the function or parameter and why
};

// The function by name (any case) or "0x.." code, of the given type, with every request
// parameter holding a value: given ones from the texts (option names accepted), the others
// from their defaults. Anything unknown, refused or missing gives a refusal and no function.
PreparedCall PrepareCall(std::string_view name, CUECP::FunctionType type,
                         const std::vector<std::string>& assignments);

// Why the parameter refuses a value, e.g. "not one of Standard, HTTP".
std::string RefusalReason(const CUECP::CuecpParam& param, CUECP::ParamResult result);

// The parameter's type and what it accepts, e.g. "byte {Standard=0,HTTP=1}" or "string 0..31".
std::string DescribeParam(const CUECP::CuecpParam& param);

// The answer parameters as (name, text) in wire order, option names shown.
std::vector<std::pair<std::string, std::string>> AnswerValues(const CUECP::CuecpFunction& function);
