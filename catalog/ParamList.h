#pragma once

#include "catalog/CuecpParam.h"
#include "tools/ObjectList.h"

namespace CUECP {

// Owning, ordered list of parameters, in wire order.
class ParamList : public ObjectList<CuecpParam, 16> {};

}  // namespace CUECP
