// What a database says about its fields and its display: each field's type as the filter uses it
// and the database-wide display settings, read from the file's describing blocks (never from the
// records). Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/database/byte_source.h"
#include "host/table/error.h"
#include "host/table/field_format.h"
#include "qaformat/field_definition.h"

namespace qadb::host {

struct DatabaseSchema {
  bool newerLayout = false;
  uint32_t definitionBlock = 0;      // the field-definition block's first byte
  uint32_t definitionBlockNext = 0;  // where the block after it begins
  uint32_t definitionSize = 30;
  size_t fieldCount = 0;
  std::vector<FieldFormat> definitions;  // as the reader keeps them: at most one group
  DisplaySettings settings;

  // The format field k is read with.
  FieldFormat ForField(size_t k) const;
  // Where the class byte of kept definition k lies in the file.
  uint64_t ClassBytePosition(size_t k) const;
};

// Reads the describing blocks as the filter finds them; false, with *error, when a block the
// filter needs is missing.
bool ReadSchema(ByteSource &source, DatabaseSchema *schema, Error *error);

// The definition decode: class byte and attribute byte to the field's format.
FieldFormat DecodeDefinition(uint8_t classByte, uint8_t attribute);

// The type in words: "text", "number(2, grouped)", "number(as stored)", "money(grouped)", "date".
std::string TypeWords(const FieldFormat &format);

}  // namespace qadb::host
