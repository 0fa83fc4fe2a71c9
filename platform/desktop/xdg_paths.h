#pragma once
// Per-user folders after the XDG base directory rules.
#include <sys/types.h>
#include <string>

namespace platform {

// The variable's value when it is an absolute path, else the empty text
// (the XDG rules say relative values are to be ignored).
std::string AbsoluteEnv(const char* name);

// $HOME, else the home folder of the effective user; empty when unknown.
std::string HomeFolder();

// $XDG_STATE_HOME, else ~/.local/state.
std::string UserStateFolder();

// $XDG_CONFIG_HOME, else ~/.config.
std::string UserConfigFolder();

// Creates the folder and its missing parents (new ones with mode); true when
// the folder exists afterwards.
bool MakeFolders(const std::string& path, mode_t mode);

}  // namespace platform
