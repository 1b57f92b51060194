/*
 * Streams XML through libxml2's text writer to a file or standard output, and turns raw bytes into
 * text and names that XML 1.0 accepts. The constructor sets writer_ last, so a null writer_ marks
 * a failed opening step and makes the writing methods do nothing. Calls run Header, Start,
 * attributes, children, End and then Finish, which the destructor also runs. Values pass through
 * XmlValueText and names from data through XmlNameText, both walking their input with Decode. The
 * names_ stack holds one map per open element, pushed by Start and popped by End.
 */
#include "report/XmlWriter.h"

#include <libxml/xmlwriter.h>

#include <cstring>
#include <string>

#include "base/FileNames.h"

namespace report {

namespace {

// The code point of the UTF-8 sequence at s[i] and its length; length 0
// for an invalid sequence (overlong, surrogate, past U+10FFFF, cut off).
uint32_t Decode(std::string_view s, size_t i, size_t* length) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  *length = 0;
  if (b0 < 0x80) {
    *length = 1;
    return b0;
  }
  size_t n = 0;
  uint32_t cp = 0, min = 0;
  // The lead byte gives the length, the first payload bits and the smallest code point that length
  // may carry. A stray continuation byte such as 0x80 matches no case and is invalid.
  if ((b0 & 0xE0) == 0xC0) n = 2, cp = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0) n = 3, cp = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0) n = 4, cp = b0 & 0x07, min = 0x10000;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b & 0x3F);
  }
  // min refuses overlong forms: C0 80 decodes to 0, below 0x80. *length is still 0 here, which is
  // how the caller tells a failure from a real code point 0.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *length = n;
  return cp;
}

bool XmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The colon is absent although XML allows it, so XmlNameText turns it into "_".
bool NameStart(uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool NameChar(uint32_t c) {
  return NameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool Reserved(uint32_t c) { return c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c == 0xCC; }

xmlTextWriterPtr W(void* w) { return static_cast<xmlTextWriterPtr>(w); }
const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

}  // namespace

std::string XmlValueText(std::string_view raw) {
  // A value's control characters (C0 and C1) are written escaped, as every
  // printer shows them, never dropped or kept raw.
  const std::string escaped = core::LoggableAsItIs(raw) ? std::string() : core::LoggableName(raw);
  const std::string_view s = escaped.empty() ? raw : std::string_view(escaped);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    const uint32_t c = Decode(s, i, &n);
    if (n == 0) {
      // Skip one byte only, since the next one may begin a valid sequence.
      ++i;
      continue;
    }
    if (XmlChar(c) && c != 0xCC) out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

// Example: "1 a&b" keeps the "1", turns the space into "_" and loses the "&", giving "1_ab"; as no
// name may start with a digit, the result is "_1_ab".
std::string XmlNameText(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 1);
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    const uint32_t c = Decode(s, i, &n);
    if (n == 0) {
      out.push_back('_');
      ++i;
      continue;
    }
    if (!Reserved(c)) {
      if (NameChar(c))
        out.append(s.substr(i, n));
      else
        out.push_back('_');
    }
    i += n;
  }
  if (out.empty()) return "_";
  size_t n = 0;
  if (!NameStart(Decode(out, 0, &n)) || n == 0) out.insert(out.begin(), '_');
  return out;
}

XmlWriter::XmlWriter(const std::string& path) {
  if (path.empty()) {
    file_ = stdout;
  } else {
    file_ = fopen(path.c_str(), "w");
    ownsFile_ = file_ != nullptr;
  }
  if (file_ == nullptr) return;
  // The declaration names no encoding: characters past ASCII go out as
  // character references, so the file is UTF-8 and ASCII alike.
  xmlOutputBufferPtr out = xmlOutputBufferCreateFile(file_, nullptr);
  if (out == nullptr) return;
  xmlTextWriterPtr w = xmlNewTextWriter(out);
  // On success the text writer owns the output buffer; only on failure must it be closed here.
  if (w == nullptr) {
    xmlOutputBufferClose(out);
    return;
  }
  // One element a line, nothing indented.
  xmlTextWriterSetIndent(w, 1);
  // libxml2 indents by one space unless told otherwise, hence the empty string.
  xmlTextWriterSetIndentString(w, X(""));
  writer_ = w;
}

// Finish comes before fclose because it still writes buffered text to file_. Standard output is
// left open.
XmlWriter::~XmlWriter() {
  Finish();
  if (ownsFile_) fclose(file_);
}

void XmlWriter::Header(const char* comment) {
  if (writer_ == nullptr) return;
  xmlTextWriterStartDocument(W(writer_), nullptr, nullptr, nullptr);
  xmlTextWriterWriteComment(W(writer_), X(comment));
}

void XmlWriter::Start(const char* name) {
  if (writer_ == nullptr) return;
  xmlTextWriterStartElement(W(writer_), X(name));
  names_.emplace_back();
}

// The name goes out as given and is not entered in names_, so DataAttribute does not count it as a
// repeat.
void XmlWriter::Attribute(const char* name, std::string_view value) {
  if (writer_ == nullptr) return;
  const std::string text = XmlValueText(value);
  xmlTextWriterWriteAttribute(W(writer_), X(name), X(text.c_str()));
}

void XmlWriter::DataAttribute(std::string_view name, std::string_view value) {
  if (writer_ == nullptr || names_.empty()) return;
  std::string unique = XmlNameText(name);
  auto& seen = names_.back();
  // Example: "a", "a" gives "a" and "a_2"; "a_2", "a", "a" gives "a_2", "a" and "a_3".
  const int n = ++seen[unique];
  if (n > 1) {
    // "_2" itself may have been given as a name: count on until free.
    for (int k = n;; ++k) {
      std::string candidate = unique + "_" + std::to_string(k);
      if (seen.find(candidate) == seen.end()) {
        // Recording the made-up name keeps a later "_2" name from data from colliding with it.
        seen[candidate] = 1;
        unique = std::move(candidate);
        break;
      }
    }
  }
  const std::string text = XmlValueText(value);
  xmlTextWriterWriteAttribute(W(writer_), X(unique.c_str()), X(text.c_str()));
}

void XmlWriter::End() {
  if (writer_ == nullptr || names_.empty()) return;
  xmlTextWriterEndElement(W(writer_));
  names_.pop_back();
}

void XmlWriter::Finish() {
  if (writer_ == nullptr) return;
  xmlTextWriterEndDocument(W(writer_));
  xmlFreeTextWriter(W(writer_));  // flushes and frees the output buffer, leaves the file open
  // Cleared so that a second call, such as the destructor's, returns at once.
  writer_ = nullptr;
  names_.clear();
  fflush(file_);
}

}  // namespace report
