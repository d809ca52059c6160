// CAS codes in words, as casctl and the README show them.
#include <gtest/gtest.h>

#include "platform/cas/cas_error.h"

namespace {

TEST(CasErrorWords, CodesAnOperatorMeets) {
  const struct {
    int16_t code;
    const char* words;
  } cases[] = {
      {0, "done"},
      {-1123, "no answer: cannot get through to the remote unit"},
      {-1037, "line dropped during the call"},
      {-645, "busy: the number stayed busy through every dial retry"},
      {cas::DosFailure(2), "DOS error 2"},
      {cas::CasError(4, 0x21), "fax error 4:21h"},
      {cas::CasError(9, 1), "class 9:01h"},
  };
  for (const auto& c : cases) EXPECT_EQ(cas::ErrorWords(c.code), c.words) << c.code;
}

}  // namespace
