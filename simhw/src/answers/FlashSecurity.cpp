// The security mailbox (0xF9) of the older Fibre Channel adapters: the
// download key-encryption key (KEK) the adapter holds, its update by SET
// KEK along the adapter's own chain of keys, and the zeroize that takes it
// back to the default key.
//
// Board state "kek": {"id": text (default the default key), "supported":
// bool (default true; false answers 0xF06), "zeroized": count}. The key
// fields of SET KEK are never stored or logged; the request log has the
// sub-command ("securitySub") and the id a SET asked for ("kekId").
#include <algorithm>
#include <cstring>
#include <string>

#include "../FcFirmware.h"
#include "../Model.h"
#include "simhw/Host.h"

namespace simhw::fw {
namespace {

using nlohmann::json;

constexpr uint16_t kNotSupported = 0xF06;
constexpr uint16_t kKekRefused = 0xF07;  // not the key's predecessor, or a malformed request
constexpr uint8_t kSubZeroize = 5, kSubGetKekId = 12, kSubSetKek = 13;
constexpr uint32_t kIdAt = 12, kIdBytes = 64;  // the answer's id
constexpr uint32_t kSetIdAt = 64, kSetIdBytes = 60;

// The adapter's keys and the one each must follow.
struct KeyRow {
  const char* id;
  const char* predecessor;  // null: reached by zeroizing only
};
constexpr KeyRow kKeys[] = {
    {"KORVAT DEFAULT DOWNLOAD KEK", nullptr},
    {"KORVAT DOWNLOAD KEK 1", "KORVAT DEFAULT DOWNLOAD KEK"},
    {"KORVAT DOWNLOAD KEK 2", "KORVAT DOWNLOAD KEK 1"},
};

const KeyRow* findKey(const std::string& id) {
  for (const KeyRow& k : kKeys)
    if (id == k.id) return &k;
  return nullptr;
}

// Texts travel as words: each group of four bytes reversed.
void reverseWords(uint8_t* out, const uint8_t* in, size_t count) {
  for (size_t i = 0; i < count; i += 4)
    for (size_t b = 0; b < 4; ++b) out[i + b] = in[i + 3 - b];
}

std::string heldKey(const json& s) { return s.value("kek", json::object()).value("id", std::string(kKeys[0].id)); }

}  // namespace

uint16_t security(mbox::Call& c) {
  const FunctionRef& f = *c.ctx.fn;
  const uint8_t sub = static_cast<uint8_t>(mbox::word(c.mb, 1) >> 24);
  c.ctx.fields["securitySub"] = sub;
  const json state = boardState(f);
  if (!state.value("kek", json::object()).value("supported", true)) return kNotSupported;
  switch (sub) {
    case kSubGetKekId: {
      const std::string id = heldKey(state);
      uint8_t text[kIdBytes] = {};
      std::memcpy(text, id.data(), std::min(id.size(), sizeof text));
      mbox::setWord(c.mb, 2, static_cast<uint32_t>(id.size()));
      reverseWords(c.mb + kIdAt, text, sizeof text);
      return mbox::kOk;
    }
    case kSubSetKek: {
      uint8_t text[kSetIdBytes + 1] = {};
      reverseWords(text, c.mb + kSetIdAt, kSetIdBytes);
      uint16_t length = 0;
      std::memcpy(&length, c.mb + 14, 2);
      const std::string id(reinterpret_cast<const char*>(text), strnlen(reinterpret_cast<const char*>(text), kSetIdBytes));
      c.ctx.fields["kekId"] = id;
      const uint8_t header[] = {0x20, 0x02, 0x01, 0x00, 0x28, 0x02};
      const KeyRow* key = findKey(id);
      if (std::memcmp(c.mb + 8, header, sizeof header) != 0 || length != id.size() || !key || !key->predecessor ||
          heldKey(state) != key->predecessor)
        return kKekRefused;
      updateBoardState(scsiPort(f), [&](json& s) { s["kek"]["id"] = id; });
      return mbox::kOk;
    }
    case kSubZeroize:
      updateBoardState(scsiPort(f), [&](json& s) {
        s["kek"]["id"] = kKeys[0].id;
        s["kek"]["zeroized"] = s["kek"].value("zeroized", 0u) + 1;
      });
      return mbox::kOk;
    default:
      return kNotSupported;
  }
}

}  // namespace simhw::fw
