/*
 * Builds a new CuecpFunction from the factory table. CreateFunction finds the entry for a code and
 * type, then adds its request parameters and its answer parameters in table order, which becomes
 * the order of the bytes in the message.
 */
#include "catalog/FunctionCatalog.h"

#include "catalog/FactoryTable.h"

namespace CUECP {

namespace {

const factory::FunctionEntry* FindEntry(uint8_t code, FunctionType type) {
    for (const factory::FunctionEntry& entry : factory::FunctionEntries()) {
        if (entry.code == code && entry.type == type) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<CuecpFunction> CreateFunction(uint8_t code, FunctionType type) {
    const factory::FunctionEntry* entry = FindEntry(code, type);
    if (entry == nullptr) {
        return nullptr;
    }
    auto function = std::make_unique<CuecpFunction>(code, type);
    for (const factory::ParamEntry& param : entry->request) {
        // Option parameters are added without the entry's type and limits, so those fields have no
        // effect for them.
        if (param.options.empty()) {
            function->AddOutParamOfType(param.name, param.type, param.default_text, param.max_length,
                                        param.min_length);
        } else {
            function->AddOutOptionParam(param.name, param.options, param.default_text);
        }
    }
    // A default text in an answer entry would be ignored, since neither call passes it on.
    for (const factory::ParamEntry& param : entry->answer) {
        if (param.options.empty()) {
            function->AddRetParamOfType(param.name, param.type, param.max_length, param.min_length);
        } else {
            function->AddRetOptionParam(param.name, param.options);
        }
    }
    return function;
}

}  // namespace CUECP
