// Whether an output would be written over an input: the same file however it is named (a symlink,
// a hard link, /proc/self/fd, standard output redirected to it). same_file.cpp is the POSIX one,
// same_file_windows.cpp the Windows one (volume serial number and file index).
#pragma once

#include <string>

namespace qadb::host {

// output: a path, or empty for standard output. False when either is not there.
bool IsSameFile(const std::string &input, const std::string &output);

}  // namespace qadb::host
