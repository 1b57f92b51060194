// Printers of the port statistics.
#include <cstring>

#include "commands/AttributeValues.h"
#include "commands/Printers.h"
#include "base/AttributeCatalog.h"
#include "cli/Output.h"
#include "cli/RunState.h"

namespace portcmd::commands {

// A value of the list that could not be read.
constexpr const char* kUnreadStatistic =
    "\nERROR: RM_GetPortStatistics: RM_GetAttributeValue call failed for Attribute ID %x (%d)\n";

namespace {

using core::AttrList;

constexpr int kStatisticsLabelWidth = 24;
// Counters are kept signed so that these two markers can be told from real counts; a value with
// all 64 bits set reads as -1.
constexpr int64_t kNotApplicable = -1;
constexpr int64_t kNotAvailable = -2;

// Rows print in this order. The ids have gaps (0x41A to 0x41F and 0x425 are not listed), so the
// table cannot be replaced by a plain range loop.
constexpr uint16_t kStatisticRows[] = {0x402, 0x403, 0x404, 0x405, 0x406, 0x407, 0x408, 0x409, 0x40A, 0x40B, 0x40C,
                                       0x40D, 0x40E, 0x40F, 0x410, 0x411, 0x412, 0x413, 0x414, 0x415, 0x416, 0x417,
                                       0x418, 0x419, 0x420, 0x421, 0x422, 0x423, 0x424, 0x426, 0x427};
// Adding or removing a row stops the build until this count is changed too.
static_assert(std::size(kStatisticRows) == 31, "portstatistics walks 31 rows");

bool InRange(uint16_t id, uint16_t low, uint16_t high) { return id >= low && id <= high; }

// The counter in the first 8 bytes of the value.
int64_t Counter(const AttributeValue& value) {
  // A missing or short value leaves the counter at 0, so the row prints 0 and no error. memcpy
  // lets the value sit at any alignment.
  int64_t counter = 0;
  if (value.data && value.length >= 8) std::memcpy(&counter, value.data, 8);
  return counter;
}

void Label(const char* label) { Out("%-*s: ", kStatisticsLabelWidth, label); }

// A counter's value after its label: " N/A", " Not Available" or the number.
void PrintCounter(int64_t counter) {
  // Both markers are tested before the number is printed; otherwise they would appear as -1 and
  // -2.
  if (counter == kNotApplicable) {
    Out(" N/A\n");
  } else if (counter == kNotAvailable) {
    Out(" Not Available\n");
  } else {
    Out(" %lld\n", static_cast<long long>(counter));
  }
}

}  // namespace

void PrintPortStatistics(RM_AttributeList* list, uint32_t functionType, const PortFeatures& features,
                         uint8_t generation) {
  // For other function types, failed reads of 0x401 to 0x419 and 0x420 to 0x423 are expected and
  // pass silently.
  bool fcKindOrFcoe = functionType == kFunctionFc || functionType == kFunctionFcoe || functionType == kFunctionFcOfCna;
  for (uint16_t id : kStatisticRows) {
    AttributeValue value = ReadAttribute(list, id);
    if (!value.ok()) {
      // A 10GBASE-T port (feature 426) has no error frame count: the
      // library leaves it out, so its absence is no error either.
      bool quiet = (!features.linkSpeedAutoNeg && (id == 0x424 || id == 0x426 || id == 0x427)) ||
                   (features.linkSpeedAutoNeg && id == 0x40E) ||
                   (!fcKindOrFcoe && (InRange(id, 0x401, 0x419) || InRange(id, 0x420, 0x423)));
      // Ids 0x424, 0x426 and 0x427 lie outside both ranges, so for them the auto-negotiation
      // feature alone decides: without it a failed read is quiet, with it the failure is reported,
      // even on a NIC port.
      if (!quiet) {
        ReportUnreadAttribute(kUnreadStatistic, id, value.status);
      }
      // Quiet or reported, an unread row prints no label, and the walk goes on with the next id.
      continue;
    }
    // On generation 4 the value read for 0x421 to 0x423 is replaced by the -1 marker, so these
    // rows print " N/A" whatever the library returned. A failed read has already left the loop
    // body by then.
    int64_t counter = Counter(value);
    // This adapter generation has no such counters.
    if (generation == 4 && InRange(id, 0x421, 0x423)) counter = kNotApplicable;
    Label(core::AttributeLabel(AttrList::Statistics, id));
    PrintCounter(counter);
  }
}

void PrintPortStatistics2(RM_AttributeList* list) {
  // Both ends are included: ids 2 to 29 make 28 rows.
  for (uint16_t id = 2; id <= 29; ++id) {
    AttributeValue value = ReadAttribute(list, id);
    if (!value.ok()) {
      ReportUnreadAttribute(kUnreadStatistic, id, value.status);
      continue;
    }
    int64_t counter = Counter(value);
    Label(core::AttributeLabel(AttrList::OldStatistics, id));
    // Here just -1 turns into text. A -2 prints as a number, unlike in PrintCounter.
    if (counter == kNotApplicable) {
      Out(" N/A\n");
    } else {
      Out(" %lld\n", static_cast<long long>(counter));
    }
  }
}

void PrintComstarStatistics(const ComstarPortStatistics& s) {
  uint64_t reads = 0;
  uint64_t writes = 0;
  // Reads and writes are each spread over 16 slots, and the sums give the totals.
  for (int i = 0; i < 16; ++i) {
    reads += s.ReadCommands[i];
    writes += s.WriteCommands[i];
  }
  // Commands that are neither reads nor writes count here as well, so the total can exceed the sum
  // of the two rows above it.
  uint64_t total = reads + writes + s.OtherCommands;
  Out("\nSCSI Target Statistics\n");
  Out("SCSI Read I/O Count     :  %lld\n", static_cast<long long>(reads));
  Out("SCSI Write I/O Count    :  %lld\n", static_cast<long long>(writes));
  Out("Total SCSI I/O Count    :  %lld\n", static_cast<long long>(total));
  // Integer division drops the remainder: 1535 bytes show as 1 KB and 1000 bytes as 0.
  Out("SCSI Read KB Count      :  %lld\n", static_cast<long long>(s.BytesRead / 1024));
  Out("SCSI Write KB Count     :  %lld\n", static_cast<long long>(s.BytesWritten / 1024));
  Out("Outstanding SCSI I/O Cnt:  %u\n", s.Outstanding);
  Out("Queue Depth Overflow Cnt:  %u\n", s.QueueDepthOverflows);
  Out("No Receive Buffer Cnt   :  %u\n", s.NoReceiveBuffer);
  Out("Aborted SCSI I/O Cnt    :  %u\n", s.Aborted);
  Out("Dropped SCSI I/O Cnt    :  %u\n", s.Dropped);
  Out("SCSI Status Errors      :  %u\n", s.StatusErrors);
  Out("SCSI Sense Errors       :  %u\n", s.SenseErrors);
  Out("SCSI Queue Full Errors  :  %u\n", s.QueueFullErrors);
  Out("SCSI Residual Over      :  %u\n", s.ResidualOver);
  Out("SCSI Residual Under     :  %u\n", s.ResidualUnder);
}

}  // namespace portcmd::commands
