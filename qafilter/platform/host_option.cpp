/*
 * Asks the host for one option and yields its first four bytes, leaving the output untouched on
 * failure.
 */
#include "host_option.h"

#include <string.h>

#include "brelix.h"

bool ReadHostOptionU32(uint32_t option, uint32_t *value) {
  uint8_t store[16];
  uint32_t size = sizeof store;
  memset(store, 0, sizeof store);
  if (UTGetGlobalOption(option, store, &size) != 0) return false;
  memcpy(value, store, sizeof *value);
  return true;
}
