// Global memory: movable blocks named by 16-bit handles.
//
// A handle is a slot of one process-wide table: its low 12 bits name the slot
// (1 to 4095), its high 4 bits the slot's generation (1 to 15). Freeing a block
// advances its slot's generation and puts the slot at the back of the free
// list, so a stale handle fails every call (GlobalLock returns null) until its
// slot has been reused fifteen times. A block is at most 16 MiB less 64 KiB,
// the limit of Windows 3.1 in enhanced mode; a larger request fails (handle 0)
// instead of aborting the program, which matters when the size comes from a
// file. Blocks never move except in GlobalReAlloc. With a desk (desk.h), a
// GMEM_DDESHARE block is the desk's: a memory mapping with a handle from the
// desk's slots (0xE00 and up), the same handle and bytes in every process;
// without one it is the process's own like any other block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win16/types.h"

namespace win16 {

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GMEM_SHARE = GMEM_DDESHARE;

constexpr DWORD kGlobalBlockLimit = 16u * 1024 * 1024 - 64u * 1024;

// A new block of `size` bytes (0 is allowed and gives a 1-byte block), zeroed
// with GMEM_ZEROINIT; 0 when the table is full or the size is over the limit.
HGLOBAL GlobalAlloc(UINT flags, DWORD size);

// The block's address and one more lock; null for a handle that names no live
// block.
void* GlobalLock(HGLOBAL handle);

// One lock less; returns nonzero while the block stays locked, 0 otherwise
// (also for a bad handle).
BOOL GlobalUnlock(HGLOBAL handle);

// Frees the block, locked or not. Returns 0 on success, the handle when it
// names no live block.
HGLOBAL GlobalFree(HGLOBAL handle);

// Resizes the block, keeping its contents (and its handle); bytes added are
// zeroed with GMEM_ZEROINIT. The block may move: an address taken before is
// stale. Returns the handle, or 0 when it fails (the block is then unchanged).
HGLOBAL GlobalReAlloc(HGLOBAL handle, DWORD size, UINT flags);

// Size in bytes of a live block; 0 for a bad handle.
DWORD GlobalSize(HGLOBAL handle);

// The handle of the live block that starts at `address`, or 0.
HGLOBAL GlobalHandle(const void* address);

// Nothing moves or is discarded to make room here: the answer is the
// largest block that can be allocated, the layer's block limit.
DWORD GlobalCompact(DWORD min_free);

// Blocks alive in this process (for tests that check nothing leaks).
size_t GlobalBlockCount();

}  // namespace win16
