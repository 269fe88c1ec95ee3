#pragma once

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the
// program opens later takes the place of a standard stream. Call it first in main.
void OpenMissingStandardStreams();
