#pragma once

#include <string>
#include <string_view>

// Every function of the catalog's name table: code, name, the types it offers and, per type,
// the request and answer parameters with their types, limits and options.
std::string ListFunctions();

// The XML form of the function named (any case) or coded, one document per type it offers
// (set before get). False with a refusal in text when no function has that name.
bool FunctionXml(std::string_view name, std::string& text);
