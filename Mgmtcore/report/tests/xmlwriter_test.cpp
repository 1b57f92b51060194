// The XML writer: values escaped and cleaned, names from data made valid
// and unique, one element a line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "report/XmlWriter.h"

namespace {

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TextCase {
  std::string in, value, name;
};

TEST(XmlWriterTexts, ValuesAndNames) {
  const std::vector<TextCase> cases = {
      {"plain", "plain", "plain"},
      {"a<b c", "a<b c", "ab_c"},
      {"1X", "1X", "_1X"},
      {"&<>\"'", "&<>\"'", "_"},
      {"", "", "_"},
      {"line\nfeed", "line\\x0Afeed", "line_feed"},        // a control written escaped, as printers show it
      {"\xC3\x8C" "x", "x", "x"},                 // U+00CC removed everywhere
      {"\xC3\x88\xC3\x8D", "\xC3\x88\xC3\x8D", "\xC3\x88\xC3\x8D"},  // U+00C8, U+00CD stay
      {"\xE4\xB8\xAD", "\xE4\xB8\xAD", "\xE4\xB8\xAD"},              // U+4E2D kept whole
      {"a\x01" "b", "a\\x01b", "a_b"},
      {"\x1b]0;t\x07", "\\x1B]0;t\\x07", "__0_t_"},   // a terminal's title, escaped
      {"csi\x9b" "2J", "csi\\x9B2J", "csi_2J"},     // C1 CSI, a lone byte
      {"\xc2\x9b", "\\xC2\\x9B", "_"},            // C1 CSI as UTF-8
      {"bad\xFF" "byte", "badbyte", "bad_byte"},   // not UTF-8
      {"ns:name", "ns:name", "ns_name"},
      {"-lead", "-lead", "_-lead"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report::XmlValueText(c.in), c.value) << c.in;
    EXPECT_EQ(report::XmlNameText(c.in), c.name) << c.in;
  }
}

TEST(XmlWriterOutput, OneElementALineEscapedAndUnique) {
  const auto path = std::filesystem::path(testing::TempDir()) / "kvt_xmlwriter_test.xml";
  {
    report::XmlWriter x(path.string());
    x.Header("the comment");
    x.Start("Root");
    x.Attribute("A", "x&y \"q\"\nz");
    x.Start("Empty");
    x.End();
    x.Start("Data");
    x.DataAttribute("V0", "1");
    x.DataAttribute("V0", "2");
    x.DataAttribute("V0_2", "3");
    x.DataAttribute("1X", "4");
    x.End();
    x.End();
    x.Finish();
  }
  EXPECT_EQ(Slurp(path),
            "<?xml version=\"1.0\"?>\n"
            "<!--the comment-->\n"
            "<Root A=\"x&amp;y &quot;q&quot;\\x0Az\">\n"
            "<Empty/>\n"
            "<Data V0=\"1\" V0_2=\"2\" V0_2_2=\"3\" _1X=\"4\"/>\n"
            "</Root>\n");
  std::filesystem::remove(path);
}

TEST(XmlWriterOutput, AFileThatCannotBeOpenedIsWrittenNowhere) {
  report::XmlWriter x("/nonexistent-folder/r.xml");
  EXPECT_FALSE(x.writing());
  x.Start("Hosts");
  x.End();
  x.Finish();
}

}  // namespace
