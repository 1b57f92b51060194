// The discovery list of one local port: the HBA ids a discovery pass needs
// to identify and group ports (names, model, PCI identity, port and
// function numbers, states), little of the firmware detail of the HBA list.
// In this list 0x24B is a flag (a NIC virtual function was seen), not a
// BIOS version.
#pragma once
#include <cstdint>

namespace core {

// 0; 72; 64; an HBA API status; 1 when the model tables do not know a Fibre
// Channel port without VPD model; 191; 231 for an adapter stopped for
// temperature, after a complete list (count and size valid).
uint32_t buildDiscoveryAttributes(const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size,
                                  uint16_t capacity);

}  // namespace core
