#include "platform/winfw/ole_data_source.h"

#include <cstring>

namespace winfw {

COleDataSource::~COleDataSource() {
  for (auto& [format, block] : cache_) win16::GlobalFree(block);
}

void COleDataSource::CacheGlobalData(win16::UINT format, win16::HGLOBAL block) {
  auto found = cache_.find(format);
  if (found != cache_.end()) win16::GlobalFree(found->second);
  cache_[format] = block;
}

win16::HGLOBAL COleDataSource::GetGlobalData(win16::UINT format) const {
  auto found = cache_.find(format);
  if (found == cache_.end()) return 0;
  win16::DWORD size = win16::GlobalSize(found->second);
  win16::HGLOBAL copy = win16::GlobalAlloc(win16::GMEM_MOVEABLE | win16::GMEM_DDESHARE, size);
  if (copy == 0) return 0;
  std::memcpy(win16::GlobalLock(copy), win16::GlobalLock(found->second), size);
  win16::GlobalUnlock(found->second);
  win16::GlobalUnlock(copy);
  return copy;
}

}  // namespace winfw
