// How a writer that takes cells one at a time gets them into the output's character set. The
// code-page transcoder is one; the writers see only this, so they build without it.
// Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <string>
#include <string_view>

namespace qadb::host {

class CellConversion {
 public:
  virtual ~CellConversion() = default;
  // True when every ASCII text comes out as it is.
  virtual bool asciiUnchanged() const = 0;
  // The text itself when it comes out unchanged, else its conversion, made in scratch.
  virtual std::string_view ToOutput(std::string_view text, std::string &scratch) const = 0;
};

}  // namespace qadb::host
