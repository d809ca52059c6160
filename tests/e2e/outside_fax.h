// A fax machine outside the system on the test's telephone network: it
// dials a number and delivers pages, as a caller the servers do not know.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/faxnet/bitmap.h"
#include "platform/faxnet/network.h"
#include "platform/faxnet/pcx.h"

namespace e2e::test {

// 5559999 ("+1 555 9999") dials number, waiting for the line to be there
// and free, and delivers the pages whole.
inline void DialFromOutside(const std::string& number, const std::vector<faxnet::Bitmap>& pages) {
  faxnet::LineInfo outside;
  outside.number = "5559999";
  outside.station_id = "+1 555 9999";
  outside.pid = getpid();
  std::string error;
  ASSERT_TRUE(faxnet::RegisterLine(outside, &error)) << error;
  std::unique_ptr<faxnet::Call> call;
  faxnet::DialResult dialled = faxnet::DialResult::kBusy;
  for (int i = 0; i < 100; ++i) {
    dialled = faxnet::Call::Dial(outside, number, 0, call);
    if (dialled == faxnet::DialResult::kConnected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(dialled, faxnet::DialResult::kConnected);
  std::vector<faxnet::Bytes> encoded;
  for (const faxnet::Bitmap& page : pages) encoded.push_back(faxnet::EncodePcx(page));
  ASSERT_TRUE(call->Deliver(encoded, 0, 30));
  call.reset();
  faxnet::UnregisterLine("5559999");
}

}  // namespace e2e::test
