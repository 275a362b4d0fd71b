// The host utility library's option store: a small fixed table, guarded by a mutex because a
// host may convert several databases on several threads at once.
#include "brelix.h"

#include <cstring>
#include <mutex>

namespace {

constexpr int kMaxOptions = 32;

struct OptionSlot {
  bool used;
  uint32_t option;
  uint32_t size;
  unsigned char value[BRELIX_OPTION_SIZE];
};

// The slots are scanned in order and entries never move. A cleared slot becomes a gap that the
// next new option may fill.
OptionSlot g_options[kMaxOptions];
std::mutex g_lock;

// The caller must hold g_lock, and may use the returned pointer only while it does. The used test
// matters because a cleared slot keeps its old option number.
OptionSlot *Find(uint32_t option) {
  for (OptionSlot &slot : g_options) {
    if (slot.used && slot.option == option) return &slot;
  }
  return nullptr;
}

}  // namespace

extern "C" BRELIX_API int32_t BRELIX_CDECL UTGetGlobalOption(uint32_t option, void *store, uint32_t *size) {
  if (store == nullptr || size == nullptr) return -1;
  std::lock_guard<std::mutex> guard(g_lock);
  const OptionSlot *slot = Find(option);
  if (slot == nullptr) return 1;
  // The shorter length wins and truncation still returns 0: a 4-byte value read with *size 2 gives
  // 2 bytes, with *size 16 it gives 4.
  uint32_t n = slot->size < *size ? slot->size : *size;
  std::memcpy(store, slot->value, n);
  *size = n;
  return 0;
}

extern "C" BRELIX_API int32_t BRELIX_CDECL UTSetGlobalOption(uint32_t option, const void *value, uint32_t size) {
  if (value == nullptr || size > BRELIX_OPTION_SIZE) return -1;
  std::lock_guard<std::mutex> guard(g_lock);
  OptionSlot *slot = Find(option);
  if (slot == nullptr) {
    // Only an option not yet stored takes a free slot, so a number never occupies two. When all 32
    // are used, new options get -1 but existing ones can still be changed.
    for (OptionSlot &candidate : g_options) {
      if (!candidate.used) {
        slot = &candidate;
        break;
      }
    }
  }
  if (slot == nullptr) return -1;
  slot->used = true;
  slot->option = option;
  slot->size = size;
  std::memset(slot->value, 0, sizeof slot->value);
  std::memcpy(slot->value, value, size);
  return 0;
}

extern "C" BRELIX_API int32_t BRELIX_CDECL UTClearGlobalOption(uint32_t option) {
  std::lock_guard<std::mutex> guard(g_lock);
  OptionSlot *slot = Find(option);
  if (slot == nullptr) return 1;
  slot->used = false;
  return 0;
}
