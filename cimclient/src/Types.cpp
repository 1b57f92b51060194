/*
 * Implements the client's basic value types: the names of the CIM types, a UTF-16 String built
 * from and turned back into UTF-8, and checked namespace names. Positions that do not exist raise
 * the index exception, while a search without a result returns CIM_NOT_FOUND.
 */
#include "AsciiCase.h"
#include "cimclient/Exceptions.h"
#include "cimclient/Types.h"
#include "plat/text.h"

namespace kvtcim {

namespace {
// The position in this table is the numeric value of the CIMType, in both directions, so the order
// must match the enumeration.
constexpr std::string_view kTypeNames[] = {"boolean", "uint8",  "sint8",  "uint16", "sint16",   "uint32",   "sint32",
                                      "uint64",  "sint64", "real32", "real64", "char16",   "string",   "datetime",
                                      "reference"};
}  // namespace

const char* cimTypeToString(CIMType type) {
  // The unsigned cast turns a negative value into a large one, so a single comparison covers both
  // ends.
  return static_cast<unsigned>(type) < std::size(kTypeNames) ? kTypeNames[type].data() : "unknown";
}

// Matches the exact spelling, case included; 'out' is left alone when nothing matches.
bool cimTypeFromString(std::string_view name, CIMType& out) {
  for (size_t i = 0; i < std::size(kTypeNames); ++i) {
    if (name == kTypeNames[i]) {
      out = static_cast<CIMType>(i);
      return true;
    }
  }
  return false;
}

const String String::EMPTY;

String::String(const char* utf8) : text_(utf8 ? plat::toUtf16(utf8) : std::u16string()) {}
String::String(const std::string& utf8) : text_(plat::toUtf16(utf8)) {}
String::String(const char16_t* text) : text_(text ? text : u"") {}

Char16 String::operator[](Uint32 index) const {
  if (index >= size()) throwIndexOutOfBounds(index, size());
  return text_[index];
}

std::string String::getCString() const { return plat::toUtf8(text_); }

String& String::append(const String& more) {
  text_ += more.text_;
  return *this;
}
String& String::append(Char16 c) {
  text_ += c;
  return *this;
}

Uint32 String::find(const String& needle, Uint32 from) const {
  size_t at = text_.find(needle.text_, from);
  return at == std::u16string::npos ? CIM_NOT_FOUND : static_cast<Uint32>(at);
}
Uint32 String::find(Char16 c, Uint32 from) const {
  size_t at = text_.find(c, from);
  return at == std::u16string::npos ? CIM_NOT_FOUND : static_cast<Uint32>(at);
}

String String::subString(Uint32 pos, Uint32 count) const {
  // A position equal to the size is allowed and gives an empty string; a count past the end is cut
  // to what is there.
  if (pos > size()) throwIndexOutOfBounds(pos, size());
  return String(text_.substr(pos, count == CIM_NOT_FOUND ? std::u16string::npos : count));
}

void String::toLower() {
  for (char16_t& c : text_) c = lowerAscii(c);
}

// Orders by UTF-16 code unit after lowerAscii; when one text begins the other, the shorter comes
// first, so "AB" against "abc" gives -1.
int String::compareNoCase(const String& a, const String& b) {
  size_t n = std::min(a.text_.size(), b.text_.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = lowerAscii(a.text_[i]), y = lowerAscii(b.text_[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.text_.size() == b.text_.size() ? 0 : (a.text_.size() < b.text_.size() ? -1 : 1);
}

bool String::equalNoCase(const String& a, const String& b) {
  return a.text_.size() == b.text_.size() && compareNoCase(a, b) == 0;
}

CIMNamespaceName::CIMNamespaceName(const String& name) {
  // A leading '/' is not part of the name; empty elements are not names.
  std::u16string text = name.u16();
  while (!text.empty() && text.front() == u'/') text.erase(0, 1);
  // "/root/cimv2" becomes "root/cimv2", while "root//cimv2" and "root/" throw; "/" alone ends up
  // as the empty name, which is accepted.
  if (text.find(u"//") != std::u16string::npos || (!text.empty() && text.back() == u'/'))
    throw InvalidNamespaceNameException(name);
  name_ = String(text);
}

}  // namespace kvtcim
