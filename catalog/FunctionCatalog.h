#pragma once

#include <cstdint>
#include <memory>

#include "catalog/CuecpFunction.h"
#include "catalog/FunctionNames.h"
#include "catalog/FunctionType.h"

namespace CUECP {

// A new function of the built-in catalog, ready to fill: parameters with a default text hold
// that value, the others none. Null when the catalog has no entry for the code and type.
std::unique_ptr<CuecpFunction> CreateFunction(uint8_t code, FunctionType type);

}  // namespace CUECP
