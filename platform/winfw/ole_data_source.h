// A data source: formats offered as global memory blocks, rendered at once
// (cached) and handed to whoever asks.
#pragma once

#include <map>

#include "platform/win16/global_memory.h"
#include "platform/winfw/winfw.h"

namespace winfw {

class COleDataSource : public CCmdTarget {
 public:
  COleDataSource() = default;
  ~COleDataSource() override;
  COleDataSource(const COleDataSource&) = delete;
  COleDataSource& operator=(const COleDataSource&) = delete;

  // The source takes the block and frees it with itself (a second block for
  // a format replaces the first).
  void CacheGlobalData(win16::UINT format, win16::HGLOBAL block);
  bool IsDataAvailable(win16::UINT format) const { return cache_.count(format) != 0; }
  // A copy of the format's block for the receiver, who frees it; 0 when
  // the source does not offer the format.
  win16::HGLOBAL GetGlobalData(win16::UINT format) const;

 private:
  std::map<win16::UINT, win16::HGLOBAL> cache_;
};

}  // namespace winfw
