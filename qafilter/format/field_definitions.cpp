/*
 * Turns stored field definitions into descriptors, one entry of fieldDefSize bytes at a time. It
 * must run while the definition block is still the current one, since blockEnd changes with each
 * header read.
 */
#include "format/field_definitions.h"

#include "format/block_chain.h"

void DecodeFieldDefinition(FieldDescriptor *field, uint8_t typeClass, uint8_t attribute) {
  const qaformat::FieldDescription decoded = qaformat::DescribeField(typeClass, attribute);
  field->type = decoded.type;
  field->align = decoded.align;
  if (decoded.setsDecimals) field->decimals = decoded.decimals;
  if (decoded.setsGrouping) field->groupDigits = decoded.groupDigits;
}

void ReadFieldDefinitions(FilterInstance *instance) {
  FilterState &state = instance->state;
  BufferedStream *stream = state.stream;
  auto size = static_cast<uint32_t>(state.fieldDefSize);
  uint32_t start = state.fieldDefPos + qaformat::kDefinitionsPos;
  // Bounded by the table, not by fieldCount: the field list looks descriptors up by i %
  // kMaxDescriptors, so later fields reuse these entries.
  for (int k = 0; k < kMaxDescriptors; ++k, start += size) {
    // The first definition is always read; each further one only while it ends inside the block.
    if (k > 0 && start + qaformat::kDefinitionReadSpan > state.blockEnd) break;
    FieldDescriptor *field = &state.fields[k];
    // One seek serves the three reads below, so these bytes must stay adjacent and in this order.
    static_assert(qaformat::kTypeClassPos == qaformat::kUnnamedMarkPos + 1 &&
                  qaformat::kUnnamedFlagPos == qaformat::kTypeClassPos + 1);
    StreamSeek(stream, start + qaformat::kUnnamedMarkPos);
    // At the end of the data a read gives 0xFFFF, which the casts below narrow to 0xFF.
    uint16_t mark = StreamGetByte(stream);
    uint16_t typeClass = StreamGetByte(stream);
    uint16_t flag = StreamGetByte(stream);
    field->unnamed = qaformat::IsUnnamed(static_cast<uint8_t>(mark), static_cast<uint8_t>(flag)) ? 1 : 0;
    StreamSeek(stream, start + qaformat::kAttributePos);
    uint16_t attribute = StreamGetByte(stream);
    DecodeFieldDefinition(field, static_cast<uint8_t>(typeClass), static_cast<uint8_t>(attribute));
  }
}
