// What another account can plant at the name of a file a program opens in
// a root of that account's own, and the check every such test makes: the
// step ends at once, answers as for a file it cannot read, and neither
// writes through a link nor changes the root account's file it leads to.
#pragma once
#include <filesystem>
#include <functional>

#include "testsupport/Accounts.h"

namespace kvttest {

struct Plant {
  const char* what;
  Planted planted;
  bool toOutside = false;  // a link to the root account's file outside the root
};

inline constexpr Plant kPlants[] = {
    {"a pipe", Planted::Pipe},
    {"a link to /dev/zero", Planted::Link},
    {"a link to a file outside the root", Planted::Link, true},
    {"a folder", Planted::Folder},
};

// Removes 'file', gives its folders up to 'root' to the other account,
// which plants 'plant' there; then 'refused' must answer true within the
// planted-file limit, and the root account's file 'outside' (owner-only,
// made here) keeps its text and mode. Gtest failures name the plant.
void ExpectPlantRefused(const std::filesystem::path& root, const std::filesystem::path& file, const Plant& plant,
                        const std::filesystem::path& outside, const std::function<bool()>& refused);

}  // namespace kvttest
