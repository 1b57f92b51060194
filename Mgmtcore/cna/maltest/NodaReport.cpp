#include "cna/maltest/NodaReport.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "base/SecretMask.h"
#include "base/Trace.h"
#include "cna/mal/NodaAccess.h"
#include "noda/noda.h"

namespace mal {

namespace {

constexpr int kLineWidth = 76;  // value columns of a line, less the name

// Names of NODA's statuses 1 to 14 (the third error form).
constexpr const char* kNodaStatusNames[] = {
    "Failed",
    "Version mismatch",
    "Not Implemented",
    "Resource Busy",
    "Unknown Error",
    "Invalid Value",
    "Value out of range",
    "Invalid number of characters",
    "Parameter Missing",
    "Read only property",
    "Array length small",
    "Hierarchy Not initialised",
    "The IPAddress for the \"lo\" interface should be \"127.0.0.1\" for NODA daemon to start.",
    "Failed to execute command because adapter is in busy state.",
};

// The tags of one kind of children, or false. A node with more children
// than NODA hands out is traced and reported without them.
bool childTags(uint32_t tag, int32_t kind, int32_t* tags, int32_t* count) {
  uint32_t noda;
  {
    NodaAccessGuard guard;
    noda = NODA_get_child_tags(static_cast<int32_t>(tag), tags, count, kind);
  }
  if (noda != 0 && core::LogOn(core::kLogMal))
    core::LogLinePrintf(core::RmLogFile.load(), "Dump_NodaTree: child tags of %u (kind %d) refused: status=%u\n", tag,
                        kind, noda);
  return noda == 0;
}

bool nodeName(uint32_t tag, int32_t kind, char (&name)[NODA_NAME_SIZE]) {
  NodaAccessGuard guard;
  name[0] = '\0';
  return NODA_get_node_name(static_cast<int32_t>(tag), name, kind) == 0;
}

// The value of a property, the mask for a secret, or the error text.
void propertyValue(uint32_t group, uint32_t property, char (&value)[512]) {
  std::memset(value, 0, sizeof value);
  uint32_t noda;
  bool secret = false;
  {
    NodaAccessGuard guard;
    noda = NODA_get_property_val(static_cast<int32_t>(group), static_cast<int32_t>(property), value,
                                 NODA_VALUE_SIZE);
  }
  if (noda == 0) {
    secret = property_is_secret(property);
    if (secret) std::snprintf(value, sizeof value, "%s", core::kMaskedText);
    return;
  }
  uint32_t code = 0;
  char message[NODA_MESSAGE_SIZE] = {};
  {
    NodaAccessGuard guard;
    NODA_get_last_status(&code, message);
  }
  message[sizeof message - 1] = '\0';
  if (message[0])
    std::snprintf(value, sizeof value, "ERROR: NODA_get_property_val - get_last_status code=%d, Error msg='%s'",
                  static_cast<int32_t>(code), message);
  else if (code != 0)
    std::snprintf(value, sizeof value, "ERROR: NODA_get_property_val - get_last_status code=%d, no error msg.",
                  static_cast<int32_t>(code));
  else if (noda >= 1 && noda <= std::size(kNodaStatusNames))
    std::snprintf(value, sizeof value, "ERROR: NODA_get_property_val - noda_status=%d (%s)",
                  static_cast<int32_t>(noda), kNodaStatusNames[noda - 1]);
  else
    std::snprintf(value, sizeof value, "ERROR: NODA_get_property_val - noda_status=%d", static_cast<int32_t>(noda));
}

// "  name=value", continuation lines under the value's first character.
void writeProperty(FILE* out, const char* name, const char* value) {
  const int nameLength = static_cast<int>(std::strlen(name));
  const size_t width = static_cast<size_t>(kLineWidth - nameLength);
  std::fprintf(out, "  %s=", name);
  size_t left = std::strlen(value);
  while (left > width) {
    std::fwrite(value, 1, width, out);
    std::fprintf(out, "\n%*s", nameLength + 3, "");
    value += width;
    left -= width;
  }
  std::fwrite(value, 1, left, out);
  std::fputc('\n', out);
}

std::unique_ptr<int32_t[]> tagTable() { return std::unique_ptr<int32_t[]>(new int32_t[NODA_MAX_CHILD_TAGS]); }

}  // namespace

uint32_t Dump_NodaNodeProperties(uint32_t tag, FILE* stream) {
  FILE* out = stream ? stream : stdout;
  auto tags = tagTable();
  int32_t count = 0;
  if (!childTags(tag, NODA_KIND_PROPERTY, tags.get(), &count)) return 0;
  uint32_t reported = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t property = static_cast<uint32_t>(tags[i]);
    char name[NODA_NAME_SIZE];
    if (!nodeName(property, NODA_KIND_PROPERTY, name)) continue;
    char value[512];
    propertyValue(tag, property, value);
    writeProperty(out, name, value);
    ++reported;
  }
  return reported;
}

uint32_t Dump_NodaNodeChildren(uint32_t tag, const char* path, uint32_t depth, uint32_t limit, FILE* stream) {
  auto tags = tagTable();
  int32_t count = 0;
  if (!childTags(tag, NODA_KIND_GROUP, tags.get(), &count)) return 0;
  uint32_t reported = 0;
  const bool atRoot = std::strcmp(path, "/") == 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t child = static_cast<uint32_t>(tags[i]);
    char name[NODA_NAME_SIZE];
    if (!nodeName(child, NODA_KIND_GROUP, name)) continue;
    const std::string childPath = (atRoot ? std::string() : std::string(path)) + "/" + name;
    reported += Dump_NodaNode(child, childPath.c_str(), depth + 1, limit, stream);
  }
  return reported;
}

uint32_t Dump_NodaNode(uint32_t tag, const char* path, uint32_t depth, uint32_t limit, FILE* stream) {
  FILE* out = stream ? stream : stdout;
  std::fprintf(out, "\n%s :\n", path);
  if (limit != 0 && depth >= limit) return 1;
  const uint32_t properties = Dump_NodaNodeProperties(tag, stream);
  return 1 + properties + Dump_NodaNodeChildren(tag, path, depth, limit, stream);
}

uint32_t Dump_NodaTree(uint32_t limit, FILE* stream) { return Dump_NodaNode(0, "/", 0, limit, stream); }

uint32_t _IntNodaReport(uint32_t limit, FILE* stream) { return Dump_NodaTree(limit, stream); }

}  // namespace mal
