#pragma once

#include <string_view>

#include "catalog/Option.h"
#include "tools/ObjectList.h"

namespace CUECP {

// Owning list of a parameter's options. It has no element of its own: the options are
// stored inside their parameter's element.
class OptionList : public ObjectList<Option, 16> {
public:
    virtual std::string_view GetXmlName() const { return "CUECP_OptionList"; }
};

}  // namespace CUECP
