/*
 * Serves the Global calls from the C heap through one table, guarded by a single mutex, that turns
 * 16-bit handles into addresses. GlobalAlloc takes a slot off the free list; locking, sizing,
 * resizing and freeing look the handle up through Find, and GlobalFree returns the slot with its
 * next generation. Handles that IsDeskGlobal recognises go to the DeskGlobal functions before the
 * table is touched. A second index, from address to slot, answers GlobalHandle, so allocating,
 * resizing and freeing must keep it in step with the slots.
 */
#include "platform/win16/global_memory.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/win16/desk_client.h"

namespace win16 {
namespace {

constexpr unsigned kSlotBits = 12;
constexpr unsigned kSlotCount = 1u << kSlotBits;  // slot 0 is never used
constexpr unsigned kGenerationLimit = 16;          // generations 1 to 15

struct Slot {
  void* memory = nullptr;
  DWORD size = 0;
  UINT flags = 0;
  uint16_t locks = 0;
  uint8_t generation = 1;
  bool live = false;
};

struct Table {
  std::mutex mutex;
  std::vector<Slot> slots = std::vector<Slot>(kSlotCount);
  std::deque<uint16_t> free_slots;
  std::unordered_map<const void*, uint16_t> by_address;
  size_t live = 0;

  Table() {
    for (uint16_t i = 1; i < kFirstDeskSlot; ++i) free_slots.push_back(i);  // the rest: the desk's
  }

  // Generation 2 of slot 5 gives 0x2005. As neither part is ever 0, no handle equals 0, the value
  // that reports failure.
  HGLOBAL HandleOf(uint16_t slot) const {
    return static_cast<HGLOBAL>((slots[slot].generation << kSlotBits) | slot);
  }

  // The caller must hold the mutex while it uses the result. The vector never changes size, so the
  // pointer stays valid. The live test is needed besides the generation: once 0x1005 is freed,
  // slot 5 already carries generation 2, and only live makes 0x2005 fail.
  Slot* Find(HGLOBAL handle) {
    const uint16_t slot = handle & (kSlotCount - 1);
    if (slot == 0) return nullptr;
    Slot& s = slots[slot];
    if (!s.live || s.generation != (handle >> kSlotBits)) return nullptr;
    return &s;
  }
};

Table& GetTable() {
  static Table* table = new Table;  // never destroyed: blocks may be freed during exit
  return *table;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, DWORD size) {
  if (size > kGlobalBlockLimit) return 0;
  if ((flags & GMEM_DDESHARE) && DeskOn()) return DeskGlobalAlloc(flags, size);
  Table& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.free_slots.empty()) return 0;
  // malloc(0) may return null, which would look like a failure; one byte also gives the block an
  // address of its own. The recorded size stays 0.
  const DWORD bytes = size == 0 ? 1 : size;
  void* memory = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
  if (memory == nullptr) return 0;
  // The slot is taken only once the memory is there, so a failed allocation loses no slot.
  const uint16_t slot = t.free_slots.front();
  t.free_slots.pop_front();
  Slot& s = t.slots[slot];
  s.memory = memory;
  s.size = size;
  s.flags = flags;
  s.locks = 0;
  s.live = true;
  t.by_address[memory] = slot;
  ++t.live;
  return t.HandleOf(slot);
}

void* GlobalLock(HGLOBAL handle) {
  if (IsDeskGlobal(handle)) return DeskGlobalLock(handle);
  Table& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot* s = t.Find(handle);
  if (s == nullptr) return nullptr;
  // The count stops at 0xFFFF; wrapping to 0 would make a locked block look unlocked.
  if (s->locks < 0xFFFF) ++s->locks;
  return s->memory;
}

BOOL GlobalUnlock(HGLOBAL handle) {
  if (IsDeskGlobal(handle)) return DeskGlobalUnlock(handle);
  Table& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot* s = t.Find(handle);
  if (s == nullptr) return 0;
  if (s->locks > 0) --s->locks;
  return s->locks > 0 ? 1 : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  if (IsDeskGlobal(handle)) return DeskGlobalFree(handle);
  Table& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot* s = t.Find(handle);
  if (s == nullptr) return handle;
  t.by_address.erase(s->memory);
  std::free(s->memory);
  // Read before the reset below, which puts the generation back to 1. Generation 15 is followed by
  // 1, since 16 does not fit in the handle's 4 bits.
  const uint8_t next = static_cast<uint8_t>(s->generation + 1);
  *s = Slot{};
  s->generation = next >= kGenerationLimit ? 1 : next;
  t.free_slots.push_back(handle & (kSlotCount - 1));
  --t.live;
  return 0;
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, DWORD size, UINT flags) {
  if (size > kGlobalBlockLimit) return 0;
  if (IsDeskGlobal(handle)) return DeskGlobalReAlloc(handle, size, flags);
  Table& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot* s = t.Find(handle);
  if (s == nullptr) return 0;
  const DWORD bytes = size == 0 ? 1 : size;
  void* memory = std::realloc(s->memory, bytes);
  if (memory == nullptr) return 0;
  // Compares with the old size, so this must come before the size is updated. A block of size 0
  // grown to 10 has all 10 bytes cleared, including the one it already owned.
  if ((flags & GMEM_ZEROINIT) && size > s->size) {
    std::memset(static_cast<uint8_t*>(memory) + s->size, 0, size - s->size);
  }
  t.by_address.erase(s->memory);
  t.by_address[memory] = handle & (kSlotCount - 1);
  s->memory = memory;
  s->size = size;
  return handle;
}

DWORD GlobalSize(HGLOBAL handle) {
  if (IsDeskGlobal(handle)) return DeskGlobalSize(handle);
  Table& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot* s = t.Find(handle);
  return s == nullptr ? 0 : s->size;
}

HGLOBAL GlobalHandle(const void* address) {
  Table& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.by_address.find(address);
  // Only the exact start of a block is found; an address unknown to this table is passed on to the
  // desk.
  return it == t.by_address.end() ? DeskGlobalHandle(address) : t.HandleOf(it->second);
}

size_t GlobalBlockCount() {
  Table& t = GetTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.live;
}

DWORD GlobalCompact(DWORD) { return kGlobalBlockLimit; }

}  // namespace win16
