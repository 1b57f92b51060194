// The XML document writer of the SAN report: elements with attributes
// only, written as they are started (no tree in memory), one element a
// line, to a file or to standard output.
//
// Values are UTF-8 and escaped (a line feed becomes "&#10;", a character
// past ASCII a character reference); characters
// XML 1.0 cannot hold are dropped and U+00CC is removed. Names taken from
// data lose the reserved characters, get "_" for any other character a
// name cannot hold, and a repeated attribute name within one element gets
// "_2", "_3"... There is no limit on children, attributes or lengths.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace report {

// A value as the document holds it: valid UTF-8 (an invalid byte is
// dropped), without U+00CC and without the characters XML 1.0 excludes.
std::string XmlValueText(std::string_view utf8);
// A name from data: the reserved characters < > & " ' and U+00CC removed,
// other characters a name cannot hold as "_", a leading "_" before a first
// character no name may start with; "_" for an empty name.
std::string XmlNameText(std::string_view utf8);

class XmlWriter {
 public:
  // An empty path writes to standard output; a path that cannot be opened
  // writes nowhere (every call then does nothing).
  explicit XmlWriter(const std::string& path);
  ~XmlWriter();
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  bool writing() const { return writer_ != nullptr; }
  // The declaration "<?xml version="1.0"?>" and the comment.
  void Header(const char* comment);
  void Start(const char* name);
  // Attributes of the element last started, before any child of it.
  void Attribute(const char* name, std::string_view value);
  // A name from data (see XmlNameText), made unique within the element.
  void DataAttribute(std::string_view name, std::string_view value);
  void End();
  // Ends every open element and the document, flushes the file.
  void Finish();

 private:
  void* writer_ = nullptr;  // xmlTextWriterPtr
  FILE* file_ = nullptr;
  bool ownsFile_ = false;
  // Attribute names given in each open element (for repeats).
  std::vector<std::unordered_map<std::string, int>> names_;
};

}  // namespace report
