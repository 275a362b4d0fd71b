// JSON string literals: quotes, backslash and control characters escaped; other bytes, which
// must already be UTF-8, copied as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/writers/output_buffer.h"

namespace qadb::host {

void AppendJsonString(std::string_view text, OutputBuffer &out);
// Whether the text is ASCII with nothing to escape (its literal is the text in quotes): one pass.
bool IsPlainJsonAscii(std::string_view text);
std::string JsonString(std::string_view text);

}  // namespace qadb::host
