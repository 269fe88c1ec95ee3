#pragma once

#include <string>

#include "catalog/CuecpParam.h"

namespace CUECP {

// The value bytes as upper-case hexadecimal pairs joined by blanks ("" when empty).
inline std::string Hex(const CuecpParam& param) {
    return param.GetValue().ToHexText(' ', true);
}

}  // namespace CUECP
