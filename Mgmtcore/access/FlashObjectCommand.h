// The hidden engineering command on flash objects ("KorsitTest" on the
// command line): count and list the objects of a directory, give object
// sizes, copy an object to a file, write an object from a file, delete an
// object, force a flash dump and drive the three D_Port commands. The
// command's text is appended to 'out', which the caller prints (standard
// output of the command-line program); the result is an RM status.
//
// Administrators only; refused over the remote route unless secure
// management is on. The files of sub-commands 5 and 6 are plain names: the
// output file is created in the dump folder, the input file is read from
// the repository folder.
#pragma once
#include <cstdint>
#include <string>

namespace kvtaccess {

enum ObjectTestCommand : uint32_t {
  kObjTestCount = 1,
  kObjTestSize = 2,
  kObjTestSizeTable = 3,
  kObjTestList = 4,
  kObjTestReadToFile = 5,
  kObjTestWriteFromFile = 6,
  kObjTestDelete = 7,
  kObjTestForceDump = 8,
  kObjTestLinkDiagState = 9,
  kObjTestDPortMode = 10,
  kObjTestDPortResults = 11,
};

// The boards whose flash file system the command reaches (family codes).
inline constexpr uint32_t kObjTestFamilyA = 0xE200;
inline constexpr uint32_t kObjTestFamilyB = 0xE260;

// 'wwn' is the port's 8-byte WWN; p1-p5 may be null (the empty text).
uint32_t DoObjectTestCommand(const uint8_t* wwn, uint32_t subCommand, const char* p1, const char* p2, const char* p3,
                             const char* p4, const char* p5, std::string& out);

// A parameter read as a number: decimal, or hexadecimal after "0x"/"0X";
// 0 for an absent text or one that does not begin with a number.
uint32_t ObjTestNumber(const char* text);

}  // namespace kvtaccess
