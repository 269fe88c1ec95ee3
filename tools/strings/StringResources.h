#pragma once

#include <optional>
#include <string_view>

// String tables compiled into the executable, found by name without regard to case: what
// stands in for resources of the type "STRINGMANAGER". The bytes are an XML document in
// UTF-8 and must stay valid for the rest of the process (static storage).
//
// Registration happens during start-up or before the first lookup, on one thread.
// Registering a name again replaces its bytes.
void RegisterStringResource(std::string_view name, std::string_view bytes);
std::optional<std::string_view> FindStringResource(std::string_view name);
