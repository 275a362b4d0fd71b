#pragma once

#include "filter/instance.h"

// Decodes the field-definition block at fieldDefPos (up to blockEnd) into the descriptor table.
void ReadFieldDefinitions(FilterInstance *instance);

// One definition's type, alignment, decimals and grouping from its class and attribute bytes;
// decimals and grouping stay as they were where the type has none.
void DecodeFieldDefinition(FieldDescriptor *field, uint8_t typeClass, uint8_t attribute);
