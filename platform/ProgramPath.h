#pragma once

#include <string>

namespace platform {

// Full path of the running executable (/proc/self/exe), or the path set for tests.
std::string ProgramPath();

// Makes ProgramPath answer path, so tests place "the program" in a folder of their own;
// an empty path restores the real one.
void SetProgramPath(std::string path);

}  // namespace platform
