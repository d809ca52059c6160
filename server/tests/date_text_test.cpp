// Date and time texts in the country's date order, across the century.
#include "server/date_text.h"

#include <gtest/gtest.h>

#include "server/server_settings.h"

namespace server {
namespace {

TEST(DateText, FollowsTheCountryDateOrder) {
  const struct {
    dos::DateTime moment;
    int order;
    const char *stamp, *date, *time;
  } cases[] = {
      {{1999, 12, 31, 23, 59, 58, 99}, 0, "12/31/99 23:59:58", "12/31/99", "23:59"},
      {{2000, 1, 2, 3, 4, 5, 0}, 0, "01/02/00 03:04:05", "01/02/00", "03:04"},
      {{2000, 1, 2, 3, 4, 5, 0}, 1, "02.01.00 03:04:05", "02.01.00", "03:04"},
      {{2026, 11, 9, 0, 0, 0, 0}, 2, "09.11.26 00:00:00", "09.11.26", "00:00"},
  };
  for (const auto& c : cases) {
    Settings().date_order = c.order;
    EXPECT_EQ(DateTimeStamp(c.moment), c.stamp);
    EXPECT_EQ(DateText(c.moment), c.date);
    EXPECT_EQ(TimeText(c.moment), c.time);
  }
  Settings().date_order = 0;
}

}  // namespace
}  // namespace server
