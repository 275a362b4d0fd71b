// Converting cells from the database's code page to UTF-8 by table lookup. The tables are
// compiled in (generated from the system's iconv at build time), so the Linux and the Windows
// build convert alike. Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/table/cell_conversion.h"
#include "host/table/error.h"

namespace qadb::host {

class ByteTranscoder : public CellConversion {
 public:
  // "cp437", "cp850", "cp1252", "latin1", or "raw" (bytes unchanged; "utf8" and "utf-8" too), in
  // any letter case. Null with *error set for a name it does not know.
  static std::unique_ptr<ByteTranscoder> Create(const std::string &name, Error *error);
  static const std::vector<std::string> &Names();

  bool raw() const { return raw_; }
  // True when every byte below 0x80 maps to itself.
  bool asciiIdentity() const { return raw_ || asciiIdentity_; }
  bool asciiUnchanged() const override { return asciiIdentity(); }
  std::string_view ToOutput(std::string_view text, std::string &scratch) const override {
    if (Unchanged(text)) return text;
    scratch.clear();
    Append(text, scratch);
    return scratch;
  }
  // True when text comes out unchanged: raw, or only bytes the code page maps to themselves.
  bool Unchanged(std::string_view text) const;
  // Appends text, converted, to out.
  void Append(std::string_view text, std::string &out) const;
  std::string Convert(std::string_view text) const;
  // The other way: UTF-8 text into the code page. False, with *bad the first character that the
  // code page does not hold (or that is not UTF-8), when the text cannot be converted.
  bool Encode(std::string_view utf8, std::string &out, std::string *bad) const;

 private:
  struct Mapping {
    char bytes[4];
    unsigned char size;
  };
  bool raw_ = true;
  bool asciiIdentity_ = false;  // bytes below 0x80 map to themselves
  std::array<Mapping, 256> table_{};
  std::unordered_map<std::string, char> reverse_;  // UTF-8 sequence -> byte
};

}  // namespace qadb::host
