/*
 * Checks the lookup from status code to message text, both through RM_StatusString and through the
 * table behind it, api::StatusTextRows. A full copy of the expected texts is compared with the
 * table in both directions, so a changed, missing, extra or doubled row fails. The other tests
 * cover what a caller's buffer holds afterwards: line breaks and trailing blanks kept, an empty
 * text for a code without a row, and a cut but terminated text when the buffer is small. The
 * return value reports only whether the code has a row: 0 if it does, 4 if it does not.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "api/StatusTexts.h"
#include "mgmtcore/rm_api.h"

namespace {

// Every status text, as the front ends must print it.
struct TextRow {
  // Unique within the list, while texts are not: 0 and 400 both give "OK", and 27 and 134 both
  // give "Target Not Found". A text therefore cannot be turned back into its code.
  int32_t code;
  // Compared byte for byte, including spelling, final full stops, the newline that ends the text
  // of 92 and the blank that ends those of 107 and 375. Any change of wording in the table has to
  // be made here too.
  const char* text;
};
// The codes rise with gaps, and the gaps matter: a code that is not listed must have no row in the
// table either. A new status needs a row here, a row in the table and a higher count in the first
// test below. The order is for the reader only, since the comparison goes through sets.
constexpr TextRow kExpected[] = {
    {0, "OK"},
    {1, "Error"},
    {2, "Not Supported"},
    {3, "Invalid Handle"},
    {4, "Invalid Argument"},
    {5, "Invalid WWN detected.\n\nA valid WWN must have one of the following formats:\n10:00:xx:xx:xx:xx:xx:xx\n\nor\n\nYx:xx:xx:xx:xx:xx:xx:xx\n\nwhere x is any hexadecimal character and Y is the hexadecimal value of 3, 5, C, D, E, or F."},
    {6, "Illegal Index"},
    {7, "More Data"},
    {9, "Not Supported for Target Mode Adapters"},
    {10, "Bad or unsupported personality name"},
    {11, "The version type is bad or unsupported"},
    {12, "LibZdl Error"},
    {14, "Firmware does not support command."},
    {15, "There is no connection from the port to the switch"},
    {16, "SFP does not support command."},
    {17, "Bad Local Bus Number"},
    {18, "Bad Local Target Number"},
    {19, "Bad Local LUN"},
    {20, "Local SCSI ID Already Bound"},
    {21, "Parameter Value Invalid"},
    {22, "Initiator Not Found"},
    {24, "This firmware version is not supported on this board model"},
    {26, "No Such Binding"},
    {27, "Target Not Found"},
    {28, "Internal Call Failed"},
    {29, "Insufficient Buff"},
    {30, "Install Dir Not Found"},
    {31, "Path Length"},
    {32, "Partial data returned"},
    {33, "Failed to create dump directory or dump file(s)"},
    {45, "LUN not found"},
    {64, "Adapter Busy running another critical operation. Please try again later"},
    {66, "LUN Mask: Move Configuration Failed"},
    {67, "LUN Mask: Configuration Settings Unavailable"},
    {68, "LUN Mask: Error Accessing configuration Settings"},
    {69, "LUN Mask: Set Lun Mask Failed"},
    {72, "The specified WWN or MAC could not be found."},
    {89, "WWN Management: operation NOT SUPPORTED"},
    {90, "WWN Management: the supplied WWNs NOT VALID"},
    {91, "WWN Management: the supplied WWPN ALREADY EXISTS.\nPlease check your SAN for name duplication."},
    {92, "WWN Management: feature NOT AVAILABLE.\n"},
    {97, "WWN Management: operation in progress"},
    {98, "Target login failed."},
    {99, "Vport was created by a third party and cannot be deleted."},
    {100, "NPIV driver parameter is not set."},
    {101, "SLI-3 is currently being used on port."},
    {102, "Not connected to a fabric."},
    {103, "Fabric switch does not support vports."},
    {104, "Not enough fabric resources."},
    {105, "Not enough HBA resources."},
    {106, "MAC address is not valid or does not exist."},
    {107, "Action will exceed maximum allowed by CNA. "},
    {108, "Entity does not exist."},
    {109, "The specified state does not have a valid value."},
    {110, "Virtual WWPN was not found."},
    {111, "Virtual Machine ID was not found."},
    {112, "Unable to format WWN."},
    {113, "Unable to retrieve data from the virtual machine server."},
    {114, "MAL or NODA error"},
    {115, "Target has existing sessions and cannot be removed."},
    {116, "Failure discovering targets."},
    {117, "Quality of Service version mismatch."},
    {118, "Quality of Service protocol mismatch."},
    {119, "Operation not allowed for this NIC function."},
    {120, "Duplicate - the item has already been added."},
    {121, "DHCP was enabled, but an IP address was not acquired. Check the port's link status and the DCHP server configuration."},
    {122, "Supported on local adapters only."},
    {126, "Invalid or Unavailable Virtual WWPN"},
    {127, "Not enough HBA or fabric resources"},
    {128, "HBA does not support vports."},
    {130, "VDS is still starting. Please try again."},
    {134, "Target Not Found"},
    {147, "Beacon operation is only allowed on one port at a time for this adapter. Beaconing has to be turned off on the other port before it can be turned on for this port."},
    {148, "Mailbox failed; Internal Driver Error"},
    {149, "Mailbox Timed Out"},
    {150, "Mailbox Busy Retry"},
    {152, "Disable Boot BIOS"},
    {153, "Update Wakeup Parms"},
    {154, "Read Wakeup Parms"},
    {155, "Boot BIOS Not Present"},
    {156, "Driver Params: Parameter value out of range"},
    {157, "Driver Params: Not Dynamic"},
    {158, "Driver Params: Internal"},
    {159, "Driver Params: Conf File Write"},
    {160, "Driver Params: Conf File Open"},
    {163, "Driver Params: IOCTL Set"},
    {164, "Driver Params: IOCTL Get"},
    {165, "Authentication credentials bad"},
    {166, "FC-CT GS3 / GS4 conversion error"},
    {167, "Invalid FC-CT format"},
    {168, "Security anti-replay digest mismatch"},
    {169, "This special firmware release requires the firmware download process to be\nperformed twice. You must reboot the system and download the same firmware\nfile again to complete the download process"},
    {170, "Bad Size for Rsp Buf"},
    {171, "File exists"},
    {172, "Cannot access the domain controller"},
    {173, "Header Data"},
    {174, "Error creating file"},
    {175, "Decryption"},
    {176, "Encryption"},
    {177, "Error reading file"},
    {178, "File not found."},
    {179, "Error writing File"},
    {180, "Authentication: User unknown"},
    {181, "Authentication: Insufficient credentials"},
    {182, "Error returned from PAM auth routine"},
    {183, "Secure Mgmt: user not a member of SVM group"},
    {184, "Secure Mgmt: anti-replay key unavailable from server"},
    {185, "Get Driver Type"},
    {186, "Null Buffer"},
    {187, "SCSI Check Condition"},
    {188, "Bad Data"},
    {189, "Download In Progress"},
    {190, "Not an Korvat Port"},
    {191, "Insufficient Buffer Size"},
    {192, "No Local HBA"},
    {193, "Buffer Allocation"},
    {194, "Incompatible Image"},
    {195, "Bad Checksum"},
    {196, "Long FW Image"},
    {197, "Short FW Image"},
    {198, "Invalid FW Image Base"},
    {199, "Reading Resource"},
    {200, "Error Opening Resource"},
    {201, "Session already exists for this target."},
    {203, "Failed validating firmware digital signature"},
    {204, "Switch does not support command."},
    {206, "Authentication Failed"},
    {207, "RSC Type"},
    {208, "Driver Params: Bad Param Name"},
    {209, "Firmware digital signature missing"},
    {211, "Invalid Access Key"},
    {212, "Link Down. Link must be up in order to create or delete vports."},
    {213, "Invalid Mount Point"},
    {214, "Mount Point Already Exists"},
    {215, "Bad Parameter Name"},
    {217, "Config Region Not Initialized"},
    {222, "DCB not available"},
    {223, "VEPA is only settable on NIC ports when the reboot configuration is non-multichannel and SR-IOV is enabled."},
    {224, "SCSI ID Already Bound"},
    {225, "Wrong Bind Type"},
    {226, "Resource Allocation"},
    {227, "Bount to Diff SCSI ID"},
    {228, "Set PBind Failed"},
    {229, "Node Bind Immediate Failed"},
    {230, "Node Bind Reboot"},
    {231, "Exceeded operational range - Adapter stopped. See the product documentation."},
    {232, "Could not read VPort AutoGen region"},
    {233, "Could not write to VPort AutoGen region"},
    {234, "Maximum number of auto-generated vports reached"},
    {235, "Auto-Generated VPort Already Exists in SAN"},
    {236, "LUN is not a disk type"},
    {237, "VPort Already Exists"},
    {238, "VPort has mounted LUN(s)"},
    {239, "No volumes found on LUN. LUN is unallocated."},
    {240, "LUN is offline or not ready"},
    {242, "The Vports currently defined for this physical port must be deleted before attempting this operation"},
    {244, "The specified firmware file is invalid or corrupted."},
    {245, "Firmware signature missing or incorrect"},
    {248, "Hardware does not support command."},
    {249, "Invalid WWN"},
    {250, "Invalid Tag"},
    {251, "Hardware or firmware does not support command."},
    {252, "Insufficient Resources"},
    {253, "Link Unavailable. The adapter is either remote and currently unreachable by any of the local adapters or not a compatible Korvat product."},
    {254, "Response Timeout"},
    {255, "Buffer Overflow"},
    {260, "The virtual function was not found on the port."},
    {261, "The version is bad or unsupported."},
    {262, "This command is restricted from running on a virtual machine."},
    {301, "Host not found or unreachable."},
    {302, "Timeout: the request was not completed in time on the remote host."},
    {303, "The remote host isn't responding to requests. Check connectivity to host."},
    {304, "The Solvanta Manager remote management service on the remote host is not responding."},
    {305, "Address is for local host (not allowed)."},
    {306, "The remote host can only be managed by the management host."},
    {307, "Remote management not allowed on management host."},
    {311, "Failed to get the available personalities for the controller. Please check noda2d.log file for more information."},
    {312, "Failed to get the configured personality for the controller. Please check noda2d.log file for more information."},
    {319, "Erased the Configuration. Please reboot your system for the changes to take effect."},
    {320, "The personality is invalid or not supported on this adapter."},
    {351, "The link is down."},
    {375, "Lun masking and OAS cannot co-exist on a LUN. "},
    {376, "Level Prioritization capability is not supported by the switch."},
    {377, "Tidemark is disabled."},
    {400, "OK"},
    {401, "Unknown CIM Exception"},
    {402, "Connection between the client and CIM server is already established"},
    {403, "Specified address is improperly formed"},
    {404, "Socket cannot be created"},
    {405, "Cannot connect"},
    {406, "Client connection failed"},
    {407, "Connection timeout"},
    {408, "Access to a CIM resource was not available to the client"},
    {409, "The target namespace does not exist."},
    {410, "One or more parameter values passed to the method were invalid."},
    {411, "The specified class does not exist."},
    {412, "The requested object could not be found"},
    {413, "The requested operation is not supported."},
    {414, "Operation cannot be carried out on this class since it has subclasses."},
    {415, "Operation cannot be carried out on this class since it has instances"},
    {416, "Operation cannot be carried out since the specified superClass does not exist."},
    {417, "Operation cannot be carried out because an object already exists."},
    {418, "The specified property does not exist:"},
    {419, "The value supplied is incompatible with the type."},
    {420, "The query language is not recognized or supported."},
    {421, "The query is not valid for the specified query language."},
    {422, "The extrinsic method could not be executed."},
    {423, "The specified extrinsic method does not exist."},
    {428, "Invalid file for the operation."},
    {430, "Speed required for force or auto-negotiate mode."},
    {431, "Cable length required for force mode and interface type."},
    {432, "Invalid or unsupported value specified for mode, speed or length parameters."},
    {433, "Failed to set port speed. Check noda2d.log file for more information."},
    {434, "The requested port speed is not supported for this port."},
    {445, "IPv4 cannot be set to all zeroes."},
    {501, "Failed to load KvtSec Module."},
    {800, "NVMe internal error."},
    {801, "NVMe Namespace error."},
    {802, "Invalid NVMe opcode."},
    {803, "The NVMe command was aborted."},
    {804, "Bad NVMe Namespace ID."},
    {805, "NVMe support not enabled."},
    {806, "NVMe feature entry failure."},
    {807, "NVMe namespace capcity error."},
    {808, "NVMe namespace ID unavailable."},
    {809, "The controller is not currently attached to the namespace."},
    {810, "The controller is already attached to the namespace."},
    {811, "The provided controller list is invalid."},
    {812, "Thin provisioning is not supported by the controller."},
    {813, "NVMe write error."},
    {814, "NVMe read error."},
    {815, "NVMe check error."},
    {816, "NVMe compare failure."},
    {817, "NVMe access denied."},
    {818, "NVMe deallocation error."},
    {819, "The subsystem management table is full."},
    {820, "The Specified subsystem already exists."},
    {821, "The specified subsystem was not found."},
    {823, "No subsystem entries were found for the specified initiator port."},
    {824, "The specified target was not found."},
    {825, "Invalid namespace settings."},
};

// Works in two passes. The first asks RM_StatusString for each expected code and collects the
// codes. The second walks the table itself, which finds rows the first pass could not notice
// because nobody asked for them.
TEST(StatusTexts, EveryRowGivesItsTextVerbatim) {
  // A fixed count guards the expected list itself: dropping the same row from both the list and
  // the table would otherwise go unseen. ASSERT ends the test here, while the EXPECT checks in the
  // loop go on and name each failing code.
  ASSERT_EQ(std::size(kExpected), 241u);
  std::set<int32_t> codes;
  for (const TextRow& row : kExpected) {
    // Large enough for the longest text, the WWN help of code 5 with 220 bytes plus its
    // terminator. A text of 256 bytes or more would arrive cut and fail the comparison.
    char text[256];
    // Fills the buffer with non-zero bytes so that the terminator must come from the call. For
    // code 0 the function has to write 'O', 'K' and a zero byte; without the zero the text would
    // run on into the x characters.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(RM_StatusString(row.code, text, sizeof text), 0u) << row.code;
    EXPECT_STREQ(text, row.text) << row.code;
    codes.insert(row.code);
  }
  // The table holds exactly these rows, one per code.
  EXPECT_EQ(api::StatusTextRows().size(), std::size(kExpected));
  std::set<int32_t> tableCodes;
  // insert returns false in second when the code is already in the set, so a code with two rows in
  // the table is reported by its number.
  for (const auto& row : api::StatusTextRows()) EXPECT_TRUE(tableCodes.insert(row.code).second) << row.code;
  // Equal sets together with equal sizes also rule out a doubled code in the expected list: with
  // 241 rows but only 240 different codes, the sets could not match a table of 241 different ones.
  EXPECT_EQ(tableCodes, codes);
}

// Picks out texts that would suffer if the lookup trimmed or reformatted them. The same buffer
// serves all three calls, so each call also has to replace what the one before left there.
TEST(StatusTexts, TextsKeepTheirBreaksAndTrailingBlanks) {
  char text[256];
  // The WWN format help arrives whole: 229 characters as written with its
  // nine line breaks escaped, 220 bytes as text.
  ASSERT_EQ(RM_StatusString(5, text, sizeof text), 0u);
  // Copied out because the next call overwrites the buffer.
  const std::string help = text;
  // Each line break counts twice here, once as a byte of the text and once for its escaped form:
  // 220 + 9 = 229.
  EXPECT_EQ(help.size() + std::count(help.begin(), help.end(), '\n'), 229u);
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 9);
  // The last eight characters, from position 212 on, show that the end of the text was not cut
  // off.
  EXPECT_EQ(help.substr(help.size() - 8), "E, or F.");
  ASSERT_EQ(RM_StatusString(107, text, sizeof text), 0u);
  // The blank after the final full stop belongs to the text, so a lookup that trimmed its result
  // would fail here.
  EXPECT_EQ(std::string(text).back(), ' ');
  ASSERT_EQ(RM_StatusString(400, text, sizeof text), 0u);
  // The buffer still holds the text of 107, which begins with "Action". Without a new terminator
  // after "OK" it would read "OKtion will exceed" and so on.
  EXPECT_STREQ(text, "OK");
}

// The 4 is the function's own answer and not the code that was asked for. Code 4 has a row itself,
// so asking for it returns 0 and the text "Invalid Argument".
TEST(StatusTexts, CodesWithoutRowGiveFourAndAnEmptyText) {
  // Covers a negative code, gaps inside the list (8, 23, 38 and 65) and codes beyond its end, with
  // 826 directly after the last row, 825. A lookup that fell back to the nearest row would fail on
  // these.
  for (int32_t code : {9999, 65, 1011, 1010, -1, 8, 23, 38, 826}) {
    // Starts with a visible text, so a call that returned 4 without touching the buffer would fail
    // the check for an empty text. A front end that prints the buffer without looking at the
    // status then shows nothing instead of an old message.
    char text[16] = "unchanged";
    EXPECT_EQ(RM_StatusString(code, text, sizeof text), 4u) << code;
    EXPECT_STREQ(text, "") << code;
  }
}

// The size passed counts the terminator, so a size of n leaves room for n - 1 characters. Cutting
// is not reported: the status stays 0, and a caller who needs the whole text must bring a large
// enough buffer.
TEST(StatusTexts, SmallBuffersGetACutTerminatedText) {
  char text[8];
  std::memset(text, 'x', sizeof text);
  // The size given is 5 although the array has 8 bytes, which leaves bytes behind the limit to
  // inspect. The text of 190 begins with "Not an", so four characters, "Not ", fill positions 0 to
  // 3 and the terminator takes position 4.
  ASSERT_EQ(RM_StatusString(190, text, 5), 0u);
  EXPECT_STREQ(text, "Not ");
  // Position 5 is the first byte outside the given size and must still hold the fill character.
  EXPECT_EQ(text[5], 'x') << "nothing written past the size";
  // A null buffer and a size of zero are both accepted. The answer is still 0 because 190 has a
  // row, so a caller can ask whether a code is known without fetching its text.
  EXPECT_EQ(RM_StatusString(190, nullptr, 256), 0u);
  EXPECT_EQ(RM_StatusString(190, text, 0), 0u);
}

}  // namespace
