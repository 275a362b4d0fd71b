// Paths as text: the folder and the name of a path, and joining them again. On Windows both '/'
// and '\' separate; on POSIX only '/'. Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <string>

namespace qadb::host {

// The folder a path names a file in: "." for a bare name, the root itself ("/", or "C:\" on
// Windows) for a file in the root.
std::string DirectoryOf(const std::string &path);
// The last part of a path: what follows its last separator.
std::string BaseName(const std::string &path);
// name inside folder, with one separator between them however folder ends.
std::string JoinPath(const std::string &folder, const std::string &name, char separator = '/');

}  // namespace qadb::host
