// The developer self-test of the MAL_ layer: one test number runs one MAL
// operation on the node tags the user typed (text 1 is the node's tag) and
// returns its status; the printing tests write through MalPrinters.
#pragma once
#include <cstdint>

namespace mal {

// 'board' is not used: every test names its nodes by tag. Missing texts
// (null) read as empty. 4 for a test number that is not known.
uint32_t CRM_MalTest(int32_t board, uint32_t test, const char* text1, const char* text2, const char* text3,
                     const char* text4, const char* text5, const char* text6);

// A dotted IPv4 text (7 to 15 characters, four decimal parts up to 255)
// into four bytes in text order; 21 for anything else.
uint32_t ParseIpAddressText(uint8_t address[4], const char* text);
// Six two-digit hexadecimal parts joined by "-" (17 characters) into six
// bytes; 21 for anything else.
uint32_t ParseMacAddressText(uint8_t mac[6], const char* text);

}  // namespace mal
