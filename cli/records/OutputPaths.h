#pragma once

#include <string>
#include <vector>

#include "cli/request/CliCommand.h"
#include "cli/request/UpdatePlan.h"

// A file the run reads or writes, with the option that names it: {"--arm", "arm.bin"}.
struct NamedPath {
    std::string option;
    std::string path;
};

// The refusal when an output is the same file as an input or as another output: the report
// would replace an image, a log line would go into the hosts file. Existing files are the
// same when they have the same device and inode (links resolved); a name not yet there is
// compared by its resolved path. Files that are no regular file (/dev/null) are not
// compared. Empty when every output is a file of its own.
std::string FindOutputClash(const std::vector<NamedPath>& inputs, const std::vector<NamedPath>& outputs);

// The refusal when an output cannot be written at all, found before anything is sent: a
// FIFO (opening it would wait for a reader), or a report whose file or folder this process
// may not write. Empty otherwise; other problems of the log are told as each line is lost.
std::string FindUnwritableOutput(const std::vector<NamedPath>& outputs);

// The update's inputs (images, hosts file, manifest) and outputs (log, state file, report) as
// given.
std::vector<NamedPath> UpdateInputs(const CliCommand& command);
// Every image file a manifest named (once read), whether a device of this run needs it or not.
std::vector<NamedPath> ManifestImageInputs(const std::vector<PlannedImage>& images);
std::vector<NamedPath> UpdateOutputs(const CliCommand& command);
