// The questions the mode tool asks of a management host text before it
// takes it: does it resolve, does it name this computer, is it an IPv6
// address text (and its compressed form), and does an unresolvable text
// look like a mistyped address rather than an unknown name.
//
// This computer is the system root's host: its computer name resolves to
// the root's own addresses (core::OwnHostAddressTexts); other texts go to
// the system's resolver.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace modeset {

// Starts the socket library once per process (nothing to start here).
void InitSockets();
bool IsHostResolvable(const char16_t* text);
bool IsLocalHost(const char16_t* text);
// Hex digits, ':' and '%' only; no group before a colon longer than four
// characters; 2 to 7 colons.
bool IsIPv6Text(std::u16string_view text);
// Compresses an IPv6 text in place within 'capacity' characters (its NUL
// included); a text that is none, or whose compressed form would not fit,
// stays as it is. False when it was left for want of room.
bool NormalizeIPv6Text(char16_t* text, size_t capacity);
// The compressed form of an IPv6 text; any other text unchanged.
std::u16string NormalizedIPv6(std::u16string_view text);
bool IsAddressLike(std::u16string_view text);

}  // namespace modeset
