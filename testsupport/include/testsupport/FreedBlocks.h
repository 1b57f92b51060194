#pragma once
// A search of the memory a program gives back, for tests that a secret
// leaves no copy behind. Linking kvt_freed_blocks replaces the global
// operator new and delete of the test program (new takes its blocks from
// malloc; delete searches each block before it frees it), so only the
// memory test programs link it, each a binary apart.
#include <cstddef>
#include <string_view>

namespace kvttest::freed {

// Starts a search for 'needle' (at most 64 bytes) in every block given back.
void Arm(std::string_view needle);
// Ends the search; whether a block given back while it ran held the needle.
bool Disarm();
// Searches one block about to be given back (for a program that also
// replaces free).
void Inspect(void* block);

}  // namespace kvttest::freed
