#include "verify/CompatList.h"

#include <gtest/gtest.h>

#include <string>

TEST(FindIdInCompatList, FindsTheValueOnlyInItsIdsGroup) {
  const char* list = "T2:0X10,0X11T5:0X20";
  const struct {
    const char* text;
    uint8_t id, value;
    uint32_t answer;
  } rows[] = {
      {list, 2, 0x11, 0}, {list, 5, 0x11, 1}, {list, 5, 0x20, 0}, {list, 2, 0x20, 1}, {list, 3, 0x10, 1},
      {"T0a:0xff,1f", 0x0a, 0x1f, 0}, {"T102:0X05", 2, 5, 0}, {"T2:", 2, 0, 1}, {"", 2, 0x10, 1},
  };
  for (const auto& r : rows) EXPECT_EQ(maint::FindIdInCompatList(r.text, r.id, r.value), r.answer) << r.text;
  const std::string beyond = std::string(250, ' ') + "T2:0X10";
  EXPECT_EQ(maint::FindIdInCompatList(beyond.c_str(), 2, 0x10), 1u) << "past 256 characters";
}

