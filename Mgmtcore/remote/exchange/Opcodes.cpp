#include "remote/exchange/Opcodes.h"

namespace remote {
namespace {

constexpr OpcodeRow kRows[] = {
#define KVT_OPCODE(code, vm, q, r, name, handler) {code, vm != 0, q, r, name, true},
#define KVT_CLIENT_OPCODE(code, q, r) {code, false, q, r, nullptr, false},
#include "remote/exchange/Opcodes.def"
};

}  // namespace

std::span<const OpcodeRow> OpcodeRows() { return kRows; }

const OpcodeRow* FindOpcode(uint16_t code) {
  for (const OpcodeRow& row : kRows)
    if (row.code == code) return &row;
  return nullptr;
}

}  // namespace remote
