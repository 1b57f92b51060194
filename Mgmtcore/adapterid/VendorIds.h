// PCI vendor ids by role, as adapter identification knows them. The
// simulated lab keeps its own copy of the maker's id (simhw/Lab.h), so the
// tables are checked against the boards the lab describes.
#pragma once
#include <cstdint>

namespace adapterid {

// The maker's PCI vendor id: the Fibre Channel adapters and the third
// converged family.
inline constexpr uint16_t MakerVendorId = 0x1F2B;
// The chip company that merged into the maker: the first and second
// converged families (the converged controllers' vendor id).
inline constexpr uint16_t ChipVendorId = 0x1E8C;
// Subsystem vendor ids of OEM customers. A, C, D and E are also named by
// the model tests of the family predicates (adapterid/FamilyTests.h).
inline constexpr uint16_t OemVendorIdA = 0x1F4D;
inline constexpr uint16_t OemVendorIdB = 0x1F5E;
inline constexpr uint16_t OemVendorIdC = 0x1F6F;
inline constexpr uint16_t OemVendorIdD = 0x1F80;
inline constexpr uint16_t OemVendorIdE = 0x1F91;
inline constexpr uint16_t OemVendorIdF = 0x1FA2;
inline constexpr uint16_t OemVendorIdG = 0x1FB3;
inline constexpr uint16_t OemVendorIdH = 0x1FC4;
inline constexpr uint16_t OemVendorIdI = 0x1FD5;

// The maker's IEEE company identifiers (OUIs), which its adapters carry in
// their WWNs: bytes 2-4 of an NAA 1 or 2 name, the 24 bits after the NAA
// nibble of an NAA 5 name. The first is the principal one; the lab's
// adapters use it.
inline constexpr uint32_t MakerOuis[5] = {0x001F2B, 0x00A3C4, 0x0017B2, 0x00D0E9, 0x0062F1};
inline constexpr uint32_t MakerPrincipalOui = MakerOuis[0];

}  // namespace adapterid
