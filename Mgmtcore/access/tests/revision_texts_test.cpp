#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "access/RevisionTexts.h"

namespace {

struct RevisionRow {
  uint32_t word;
  const char* text;      // FormatRevisionWord
  const char* decoded;   // DecodeProgramRevision; nullptr: nothing written
};

const RevisionRow kRows[] = {
    {0x00003215, "3.20a5", "3.20a5"},
    {0x00003230, "3.20", "3.20"},           // release x, level 0: no letter
    {0x00003232, "3.20x2", "3.20x2"},
    {0x00003200, "3.20n0", "3.20n0"},
    {0x000032E7, "3.23b7", "3.23b7"},       // sub-level 3, release b
    {0x0000FFFF, "15.153x15", "15.153x15"},
    {0x02000000, "0.00n0", "Load 0.00n0"},  // kind 2 with all numbers 0 is still written
    {0x00000000, "0.00n0", nullptr},        // empty word: nothing
    {0x0000003F, "0.00x15", nullptr},       // kind 0, only release and level: nothing
    {0x07003215, "3.20a5", "SLI-2 Overlay 3.20a5"},
    {0x06001100, "1.10n0", "SLI-1 Overlay 1.10n0"},
    {0x0B004321, "4.30b1", "SLI-3 Overlay 4.30b1"},
    {0x03003215, "3.20a5", "3.20a5"},       // boot BIOS: no prefix
};

TEST(RevisionTexts, FormatsAndDecodesWords) {
  for (const RevisionRow& row : kRows) {
    SCOPED_TRACE(row.word);
    char text[kvtaccess::kRevisionTextRoom] = "old";
    EXPECT_EQ(kvtaccess::FormatRevisionWord(&row.word, text, sizeof text), 0);
    EXPECT_STREQ(text, row.text);
    char number[kvtaccess::kRevisionTextRoom];
    kvtaccess::FormatRevisionNumber(&row.word, number, sizeof number);
    EXPECT_STREQ(number, row.text);

    char decoded[kvtaccess::kRevisionTextRoom] = "untouched";
    kvtaccess::DecodeProgramRevision(&row.word, decoded, sizeof decoded);
    EXPECT_STREQ(decoded, row.decoded ? row.decoded : "untouched");
  }
}

TEST(RevisionTexts, NullWordAndSmallRoomAreSafe) {
  char text[8] = "keep";
  kvtaccess::DecodeProgramRevision(nullptr, text, sizeof text);
  EXPECT_STREQ(text, "keep");
  const uint32_t word = 0x0B004321;
  kvtaccess::DecodeProgramRevision(&word, text, sizeof text);
  EXPECT_STREQ(text, "SLI-3 O");  // cut to the room, terminated
}

}  // namespace
