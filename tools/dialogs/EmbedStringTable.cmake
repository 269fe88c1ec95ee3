# cmake -DINPUT=<xml> -DOUTPUT=<cpp> -DFUNCTION=<name> -DHEADER=<include> -P EmbedStringTable.cmake
# Writes a source whose function returns the file's bytes, so the table is part of the binary.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
"// Generated from ${input_name} by EmbedStringTable.cmake.
#include \"${HEADER}\"

namespace {

constexpr char kBytes[] = {
    ${bytes}
};

}  // namespace

std::string_view ${FUNCTION}() {
    return std::string_view(kBytes, sizeof(kBytes));
}
")
