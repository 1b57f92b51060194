// Helpers the readers, setters and actions of the MAL_ layer share: name
// lookups, single property reads and writes, and the parameter and output
// block of one action. Every NODA call goes through NodaAccess.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "cna/mal/MalValues.h"
#include "cna/mal/NodaAccess.h"

namespace mal {

// Child group, property or action of 'parent' by name (114 when missing).
uint32_t findGroup(uint32_t parent, const char* name, uint32_t* tag);
uint32_t findProperty(uint32_t parent, const char* name, uint32_t* tag);
uint32_t findAction(uint32_t parent, const char* name, uint32_t* tag);
// Groups below 'start' one after another; the first failure is returned.
uint32_t findGroupPath(uint32_t start, std::initializer_list<const char*> path, uint32_t* tag);

// One property's text into a 256-byte buffer (lookup, then read).
uint32_t readText(uint32_t group, const char* name, char* value, uint32_t length = kNodaValueSize);
// Writes a text (lookup, then write).
uint32_t writeText(uint32_t group, const char* name, const char* value);
uint32_t writeTextf(uint32_t group, const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));

// One MAC property: 0, the read's failure (zeros), or kMalMalformedMac for
// fewer than six groups (untouched).
inline constexpr uint32_t kMalMalformedMac = 1;
uint32_t readMacValue(uint32_t group, const char* name, uint8_t mac[6]);

// Fills the text fields of a batch that are still empty with "Not
// Available" when the batch failed (not when busy).
void markUnavailable(uint32_t status, std::initializer_list<MAL_PropertyRequest> texts);

// NODA's last status code; false when it cannot be read.
bool lastStatusCode(uint32_t* code);
// Whether NODA's last status code can be read and is 'code'.
bool lastStatusIs(uint32_t code);

// The outcome of an action: a failure reads (and so traces) NODA's last
// status and keeps the action's own status.
uint32_t actionOutcome(uint32_t status);

// A fresh block of six parameters (all empty) and a zeroed output area.
class ActionBlock {
 public:
  ActionBlock();
  void set(uint32_t index, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // At most 'max' characters of 'text'.
  void copy(uint32_t index, const char* text, uint32_t max = kNodaValueSize - 1);
  void absent(uint32_t index);
  char* params() { return params_.data(); }
  void* output() { return output_.data(); }
  // The first word of the output: the first group the action created.
  int32_t firstOutputWord() const;

 private:
  std::array<char, kNodaParamsSize> params_;
  std::array<int32_t, kNodaOutputSize / 4> output_;
};

// Whether a caller's text fits one action parameter (255 characters).
bool fitsParameter(const char* text);

// Looks up the action under 'group' and runs it.
uint32_t runAction(uint32_t group, const char* action, ActionBlock& block, int32_t raw = 0);

// Address texts sent to the tree.
void formatIPv4(const uint8_t address[4], char* text, uint32_t size);
void formatIPv6(const uint8_t address[16], char* text, uint32_t size);
void formatMac(const uint8_t mac[6], char* text, uint32_t size);

// Copies a text into a fixed field, cut to the field (always terminated).
void copyText(char* field, uint32_t size, const char* text);
template <uint32_t N>
void copyText(char (&field)[N], const char* text) {
  copyText(field, N, text);
}

// The hex texts <base>0 .. <base>(pieces-1) of 'group' (at most 11), joined
// and converted into 'buffer', whose room is *size; *size becomes the byte
// count (0 when they do not fit: 7). A failed read leaves *size.
uint32_t readHexPieces(uint32_t group, const char* base, uint32_t pieces, uint8_t* buffer, uint32_t* size);

// The node tags of at most 'limit' instances of 'group' below 'parent', in
// instance order; the first failing lookup.
uint32_t limitedInstanceTags(uint32_t parent, const char* group, uint32_t limit, std::vector<uint32_t>* tags);

// Request helpers for the typed readers.
template <uint32_t N>
MAL_PropertyRequest textField(const char* name, char (&field)[N]) {
  return {name, field, N};
}
inline MAL_PropertyRequest field(const char* name, void* dest) { return {name, dest, 0}; }

// The typed readers over an initializer list.
using Reader = uint32_t (*)(uint32_t, int32_t, const MAL_PropertyRequest*);
inline uint32_t readAll(Reader reader, uint32_t group, std::initializer_list<MAL_PropertyRequest> requests) {
  return reader(group, static_cast<int32_t>(requests.size()), requests.begin());
}

}  // namespace mal

namespace mal {
inline bool isBusy(uint32_t status) { return status == kMalAdapterBusy; }
}  // namespace mal
