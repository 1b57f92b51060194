// What the simulated host holds for the dumps of its adapters: the data
// a converged controller keeps for the management library to collect
// (which decides what each dump kind answers), and files in the host's
// dump folder as earlier dumps would have left them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace simhw::dumps {

// The dump data of the converged controller of adapter 'adapterId' (its
// controller state "extFatSnapshot", "fatSize" and "coreDump"."chipState"):
// - ExtFAT log entries in RAM and in flash: an EFD dump from a source
//   without entries writes no file and answers "no entries" (108);
// - FAT data bytes: 0 is "no valid FAT data" (600); a FAT dump clears it;
// - a stopped chip: a core dump runs in dead mode and leaves the adapter
//   stopped (247).
struct ControllerDumps {
  uint32_t ramEntries = 0;
  uint32_t flashEntries = 0;
  uint32_t fatBytes = 0;
  bool chipStopped = false;
};
void setControllerDumps(const std::string& adapterId, const ControllerDumps& dumps);

// The dump folder of the current root (the default install folder's
// "Dump", as the host path), made when missing.
std::string dumpFolderPath();
// One file of 'bytes' in it.
void writeDumpFile(const std::string& name, const std::vector<char>& bytes);
// 'count' files "<prefix><1000 + i><extension>", file i taking
// extensions[i % extensions.size()] and holding 'size' bytes; returns the
// names in that order.
std::vector<std::string> writeDumpFiles(const std::string& prefix, uint32_t count,
                                        const std::vector<std::string>& extensions, size_t size = 1);

}  // namespace simhw::dumps
