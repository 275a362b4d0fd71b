// The parts of a zip file (as libxlsxwriter writes an xlsx: stored or deflated entries, zip64
// sizes where the library puts them), read through its central directory with zlib.
#pragma once

#include <map>
#include <string>

namespace qadb::fuzz {

// Each part's name and its bytes; false, with *error set, on a zip that does not read.
bool ReadZipParts(const std::string &zip, std::map<std::string, std::string> *parts, std::string *error);

}  // namespace qadb::fuzz
