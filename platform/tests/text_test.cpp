// UTF-16 to UTF-8 and back: plain ASCII, ASCII before and after the longer
// forms, surrogate pairs and the unpaired surrogates that read as U+FFFD.
#include <gtest/gtest.h>

#include <string>

#include "plat/text.h"

namespace {

struct Utf8Row {
  const char* what;
  std::u16string utf16;
  std::string utf8;
  bool roundTrip;  // the UTF-8 reads back as the same units
};

const Utf8Row kUtf8Rows[] = {
    {"empty", u"", "", true},
    {"ascii", u"REDIVU_FCPort", "REDIVU_FCPort", true},
    {"two-byte form after ascii", u"port \u00e9", "port \xc3\xa9", true},
    {"three-byte form between ascii", u"ab\u20accd", "ab\xe2\x82\xac" "cd", true},
    {"surrogate pair", u"x\U0001F600y", "x\xf0\x9f\x98\x80y", true},
    {"unpaired high surrogate at the end", std::u16string(u"ab") + char16_t(0xD800), "ab\xef\xbf\xbd", false},
    {"unpaired low surrogate", std::u16string(u"a") + char16_t(0xDC00) + u"b", "a\xef\xbf\xbd" "b", false},
};

TEST(Utf8Text, ConvertsEachForm) {
  for (const Utf8Row& row : kUtf8Rows) {
    EXPECT_EQ(plat::toUtf8(row.utf16), row.utf8) << row.what;
    if (row.roundTrip) {
      EXPECT_EQ(plat::toUtf16(row.utf8), row.utf16) << row.what;
    }
  }
}

}  // namespace
