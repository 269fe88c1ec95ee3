#pragma once

#include <string>

namespace platform {

// What a program's own file holds decides where it goes when it cannot stay beside the program.
enum class OwnFileKind {
    kSettings,  // the user's configuration folder: $XDG_CONFIG_HOME, else ~/.config
    kLog,       // the user's state folder: $XDG_STATE_HOME, else ~/.local/state
};

// The folder in which the running program keeps its own files of that kind. That is the
// program's folder unless that folder is read-only or is the folder the programs are
// installed to; then it is the user's folder for that kind with a folder named after the
// program inside (~/.config/ZelFirmwareUpdate2), made for the user alone when missing.
// Without a home folder to go to, the program's folder.
std::string OwnFilesFolder(OwnFileKind kind);

// Where the package puts the programs (fixed when they are built).
std::string InstalledProgramFolder();

}  // namespace platform
