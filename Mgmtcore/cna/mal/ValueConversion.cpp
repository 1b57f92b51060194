// The typed table readers and the address and text helpers.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cna/mal/MalNodes.h"

namespace mal {

namespace {

constexpr int32_t kNotAvailableEto = 0x0FFFFFFF;

// One request's text: 0, or the failure of its lookup or read.
uint32_t readRequest(uint32_t group, const MAL_PropertyRequest& r, char (&value)[kNodaValueSize]) {
  // Keeps the buffer a valid empty string should the read write nothing.
  value[0] = '\0';
  return readText(group, r.name, value, kNodaValueSize);
}

// The frame every reader but the MAC reader shares: each request in order;
// 64 ends the reader; 'convert' applies the value or the failure rule and
// says whether the failure counts.
template <typename Convert>
uint32_t readTable(uint32_t group, int32_t count, const MAL_PropertyRequest* requests, Convert convert) {
  // Holds the last failure that counted. If requests 1 and 3 of four fail, all four are still
  // tried and the status of the third is returned.
  uint32_t result = kMalOk;
  for (int32_t i = 0; i < count; ++i) {
    char value[kNodaValueSize];
    const uint32_t status = readRequest(group, requests[i], value);
    // Returns before convert, so this destination and the ones after it keep their old contents.
    if (status == kMalAdapterBusy) return status;
    // A null value tells convert that the read failed. It returns true when its default settles
    // the matter, and the failure is then forgotten.
    if (!convert(requests[i], status == 0 ? value : nullptr)) result = status;
  }
  return result;
}

// Only a capital N followed by a slash matches. An empty text is fine, since the second character
// is looked at only after an N.
bool isNotAvailable(const char* text) { return text[0] == 'N' && text[1] == '/'; }

int32_t notAvailableValue(const char* name) {
  return std::strcmp(name, "ETO") == 0 || std::strcmp(name, "DefaultETO") == 0 ? kNotAvailableEto : 0;
}

// Tokens of 'text' split at any of 'separators', empty ones skipped (the
// text is modified).
template <size_t N>
size_t tokenize(char* text, const char* separators, char* (&tokens)[N]) {
  // Stops when the array is full and ignores the rest: 1.2.3.4.5 split into four tokens gives 1,
  // 2, 3 and 4.
  size_t n = 0;
  char* save = nullptr;
  for (char* t = strtok_r(text, separators, &save); t && n < N; t = strtok_r(nullptr, separators, &save))
    tokens[n++] = t;
  return n;
}

bool allBytes(const uint8_t* bytes, size_t n, uint8_t value) {
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] != value) return false;
  return true;
}

// The cast matters because isxdigit is undefined for negative char values.
bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Groups of one side of "::" into 16-bit values; false when one is not 1
// to 4 hex digits.
size_t parseGroups(char* text, uint16_t* groups, size_t capacity, bool* ok) {
  char* tokens[8];
  const size_t n = tokenize(text, ":", tokens);
  for (size_t i = 0; i < n; ++i) {
    const size_t len = std::strlen(tokens[i]);
    // More than four digits wouldn't fit 16 bits, so 12345 refuses the whole address and isn't
    // cut.
    if (len > 4 || i >= capacity) {
      *ok = false;
      return 0;
    }
    for (size_t j = 0; j < len; ++j)
      if (!isHexDigit(tokens[i][j])) {
        *ok = false;
        return 0;
      }
    groups[i] = static_cast<uint16_t>(std::strtoul(tokens[i], nullptr, 16));
  }
  // An empty side returns 0 with *ok unchanged; that is the normal case for the left side of ::1.
  return n;
}

}  // namespace

uint32_t MAL_ReadBoolProperties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests) {
  static constexpr const char* kYes[] = {"yes", "enabled", "true", "CEE"};
  static constexpr const char* kNo[] = {"no", "disabled", "false", "CIN"};
  // Only a busy adapter is reported.
  const uint32_t status = readTable(group, count, requests, [](const MAL_PropertyRequest& r, const char* value) {
    // The value 2 set below stays when the read fails or no word matches, so callers have three
    // states to handle and can't test for non-zero alone.
    int32_t* dest = static_cast<int32_t*>(r.dest);
    *dest = 2;
    if (value) {
      for (const char* w : kYes)
        if (strcasecmp(value, w) == 0) *dest = 1;
      for (const char* w : kNo)
        if (strcasecmp(value, w) == 0) *dest = 0;
    }
    return true;
  });
  return status == kMalAdapterBusy ? status : kMalOk;
}

// A failed read stores 0 and is reported. A text that isn't hexadecimal leaves the destination as
// it was and isn't reported, so preset the field if that matters. 1F and 0x1F both give 31.
uint32_t MAL_ReadHex32Properties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests) {
  return readTable(group, count, requests, [](const MAL_PropertyRequest& r, const char* value) {
    uint32_t* dest = static_cast<uint32_t*>(r.dest);
    if (!value) return *dest = 0, false;
    unsigned int parsed = 0;
    if (std::sscanf(value, "%x", &parsed) == 1) *dest = parsed;
    return true;
  });
}

// Follows the rules of the 32-bit reader, but the destination must be a uint64_t.
uint32_t MAL_ReadHex64Properties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests) {
  return readTable(group, count, requests, [](const MAL_PropertyRequest& r, const char* value) {
    uint64_t* dest = static_cast<uint64_t*>(r.dest);
    if (!value) return *dest = 0, false;
    unsigned long long parsed = 0;
    if (std::sscanf(value, "%llx", &parsed) == 1) *dest = parsed;
    return true;
  });
}

// Conversion stops at the first character that isn't a digit, so "10 Gb" gives 10 and a text
// without a leading number gives 0. A text starting with N/ counts as read and takes its value
// from notAvailableValue.
uint32_t MAL_ReadInt32Properties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests) {
  return readTable(group, count, requests, [](const MAL_PropertyRequest& r, const char* value) {
    int32_t* dest = static_cast<int32_t*>(r.dest);
    if (!value) return *dest = 0, false;
    *dest = isNotAvailable(value) ? notAvailableValue(r.name) : static_cast<int32_t>(std::strtoll(value, nullptr, 10));
    return true;
  });
}

// The value for an ETO that isn't available is the same as in the 32-bit reader, so both can be
// compared with one constant.
uint32_t MAL_ReadInt64Properties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests) {
  return readTable(group, count, requests, [](const MAL_PropertyRequest& r, const char* value) {
    int64_t* dest = static_cast<int64_t*>(r.dest);
    if (!value) return *dest = 0, false;
    *dest = isNotAvailable(value) ? notAvailableValue(r.name) : std::strtoll(value, nullptr, 10);
    return true;
  });
}

uint32_t MAL_ReadIPv4Properties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests) {
  return readTable(group, count, requests, [](const MAL_PropertyRequest& r, const char* value) {
    uint8_t* dest = static_cast<uint8_t*>(r.dest);
    std::memset(dest, 0, 4);
    if (!value) return false;
    if (!std::isdigit(static_cast<unsigned char>(value[0]))) return true;  // empty, "n/a", ...
    // tokenize writes terminators into its text, so a copy is split and the value stays whole.
    char text[kNodaValueSize];
    copyText(text, value);
    char* parts[4];
    if (tokenize(text, ".", parts) < 4) return true;
    for (int i = 0; i < 4; ++i) dest[i] = static_cast<uint8_t>(std::atoi(parts[i]));
    return true;
  });
}

uint32_t MAL_ReadIPv6Properties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests) {
  return readTable(group, count, requests, [](const MAL_PropertyRequest& r, const char* value) {
    MalIPv6Address* dest = static_cast<MalIPv6Address*>(r.dest);
    if (!value) {
      // Only the text is set here; the address bytes keep what the caller had, so they need
      // clearing beforehand.
      copyText(dest->text, "Not Available");
      return false;
    }
    copyText(dest->text, value);
    char text[kNodaValueSize];
    copyText(text, value);
    MAL_IPv6TextToBytes(text, dest->address);
    // Zero bytes come from the address :: as well as from a text that couldn't be parsed, and both
    // are shown the same way.
    if (MAL_IsZeroIPv6(dest->address)) copyText(dest->text, "Not Available");
    return true;
  });
}

// Takes six groups separated by '-' or ':'. A failed read zeroes mac, but a text with fewer than
// six groups returns kMalMalformedMac and leaves mac untouched.
uint32_t readMacValue(uint32_t group, const char* name, uint8_t mac[6]) {
  char value[kNodaValueSize] = "";
  if (uint32_t status = readText(group, name, value, kNodaValueSize)) {
    std::memset(mac, 0, 6);
    return status;
  }
  char* groups[6];
  if (tokenize(value, "-:", groups) < 6) return kMalMalformedMac;
  for (int j = 0; j < 6; ++j) {
    unsigned int byte = 0;
    // Reads at most two hex digits of a group; byte stays 0 when there are none.
    std::sscanf(groups[j], "%02x", &byte);
    mac[j] = static_cast<uint8_t>(byte);
  }
  return kMalOk;
}

// Has its own loop because its rules differ from readTable's: a malformed address ends it at once,
// and a failed read of a property named MACAddress is zeroed but not reported. Callers who must
// know of that failure use readMacValue.
uint32_t MAL_ReadMacProperties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests) {
  uint32_t result = kMalOk;
  for (int32_t i = 0; i < count; ++i) {
    const MAL_PropertyRequest& r = requests[i];
    const uint32_t status = readMacValue(group, r.name, static_cast<uint8_t*>(r.dest));
    if (status == kMalMalformedMac) return status;
    if (status != 0 && std::strcmp(r.name, "MACAddress") != 0) result = status;
  }
  return result;
}

uint32_t MAL_ReadStringProperties(uint32_t group, int32_t count, const MAL_PropertyRequest* requests) {
  return readTable(group, count, requests, [](const MAL_PropertyRequest& r, const char* value) {
    char* dest = static_cast<char*>(r.dest);
    if (value) {
      copyText(dest, r.size, value);
      return true;
    }
    // These five names get a text fit for display and their failure is dropped. A failed read of
    // another name stores an empty text and is reported.
    const std::string_view name = r.name;
    if (name == "LogicalLinkStatus") {
      copyText(dest, r.size, "n/a");
      return true;
    }
    if (name == "LUNSize" || name == "BlockSize" || name == "PortSpeed" || name == "PortMaxSpeed") {
      copyText(dest, r.size, "Not Available");
      return true;
    }
    copyText(dest, r.size, "");
    return false;
  });
}

// Returns no status: a text that is refused leaves sixteen zero bytes. The text is cut and split
// in place, so pass a copy. For fe80::1 the left side gives group 0 and the right side group 7, so
// the bytes are FE 80, thirteen zeros and 01.
void MAL_IPv6TextToBytes(char* text, uint8_t address[16]) {
  std::memset(address, 0, 16);
  if (std::strlen(text) < 3) return;
  size_t end = 0;
  while (text[end] && (text[end] == ':' || isHexDigit(text[end]))) ++end;
  // Drops what follows the first character that is neither a colon nor a hex digit, such as a /64
  // prefix length or a %eth0 zone.
  text[end] = '\0';

  size_t colons = 0;
  for (size_t i = 0; i < end; ++i) colons += text[i] == ':';
  char* gap = std::strstr(text, "::");
  // With two gaps it would be unclear how many zero groups each stands for.
  if (gap && std::strstr(gap + 2, "::")) return;
  // Eight groups written in full need exactly seven colons; fewer are allowed only with a gap.
  if (colons > 7 || (!gap && colons != 7)) return;

  uint16_t groups[8] = {};
  bool ok = true;
  if (!gap) {
    if (parseGroups(text, groups, 8, &ok) == 0 || !ok) return;
  } else {
    // Ends the left side here, so that each side is parsed on its own.
    gap[0] = '\0';
    uint16_t left[8] = {};
    uint16_t right[8] = {};
    const size_t nLeft = parseGroups(text, left, 8, &ok);
    const size_t nRight = ok ? parseGroups(gap + 2, right, 8, &ok) : 0;
    if (!ok || nLeft + nRight > 8) return;
    for (size_t i = 0; i < nLeft; ++i) groups[i] = left[i];
    // The right side is aligned to the end: two groups go to places 6 and 7, and the zeros left in
    // between are the gap.
    for (size_t i = 0; i < nRight; ++i) groups[8 - nRight + i] = right[i];
  }
  for (int i = 0; i < 8; ++i) {
    // The high byte comes first, so group FE80 becomes the bytes FE and 80.
    address[2 * i] = static_cast<uint8_t>(groups[i] >> 8);
    address[2 * i + 1] = static_cast<uint8_t>(groups[i]);
  }
}

// 40 characters hold the longest form: eight groups of four digits, seven colons and the
// terminator.
void MAL_IPv6BytesToText(const uint8_t address[16], char text[40]) { formatIPv6(address, text, 40); }

int MAL_IsZeroIPv4(const uint8_t address[4]) { return allBytes(address, 4, 0); }
int MAL_IsZeroIPv6(const uint8_t address[16]) { return allBytes(address, 16, 0); }
int MAL_IsValidIPv4(const uint8_t a[4]) { return !allBytes(a, 4, 0) && !allBytes(a, 4, 0xFF); }
int MAL_IsValidIPv6(const uint8_t a[16]) { return !allBytes(a, 16, 0) && !allBytes(a, 16, 0xFF); }
int MAL_IsValidMac(const uint8_t m[6]) { return !allBytes(m, 6, 0) && !allBytes(m, 6, 0xFF); }

int MAL_IsIPv4Text(const char* text) {
  if (!text) return 0;
  int dots = 0;
  int run = 0;
  for (const char* p = text; *p && run < 4 && dots < 4; ++p) {
    if (std::isdigit(static_cast<unsigned char>(*p))) {
      ++run;
    } else if (*p == '.') {
      ++dots;
      run = 0;
    } else {
      return 0;
    }
  }
  return dots == 3;
}

// *length is the room in bytes on entry and the number of bytes on return. When the room is too
// small it gets the size needed and nothing is written, so the caller can try again with a larger
// buffer.
uint32_t MAL_HexTextToBytes(uint8_t* bytes, const char* text, uint32_t* length) {
  if (!bytes || !text || !length || *length > kNodaParamsSize) return kMalInvalidArgument;
  const size_t chars = std::strlen(text);
  // Rounds up, so that an odd last digit gets a byte of its own: three characters need two bytes.
  const uint32_t needed = static_cast<uint32_t>((chars + 1) / 2);
  if (needed > *length) {
    *length = needed;
    return kMalMoreData;
  }
  for (uint32_t i = 0; i < needed; ++i) {
    // A last digit without a partner is read alone and fills the low half: ABC gives AB and 0C.
    char pair[3] = {text[2 * i], 2 * i + 1 < chars ? text[2 * i + 1] : '\0', '\0'};
    bytes[i] = static_cast<uint8_t>(std::strtoul(pair, nullptr, 16));
  }
  *length = needed;
  return kMalOk;
}

}  // namespace mal
