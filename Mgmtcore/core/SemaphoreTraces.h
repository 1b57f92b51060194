// The semaphore traces of the attribute builders and their readers, one
// row a function, written under LOG_MODE 0x1000 before each take and
// release, followed by "handle=%x". A builder numbers its release points
// by path; a reader has one release (release[0]).
#pragma once

namespace core {

// One function's trace texts around its semaphore: acquire before the take, failed when the take
// does not succeed, and release indexed by the path that gives the semaphore up. Each text ends in
// a colon and a space because the handle is appended to it. The array has room for the unnumbered
// text and five numbered ones; a row that lists fewer leaves the remaining pointers null, so an
// index is valid only if that row fills it.
struct SemaphoreTraceTexts {
  const char* acquire;
  const char* failed;
  const char* release[6];  // [0] unnumbered, [n] release point n
};

// Builder rows fill all six release slots, and the index equals the number in the text: release[3]
// reads "releaseHbaSemaphore(3): ". Keep the order when editing, or a trace will name the wrong
// release path.
inline constexpr SemaphoreTraceTexts kBuildHbaAttributesTraces = {
    "buildHbaAttributes: calling acquireHbaSemaphore: ",
    "buildHbaAttributes: ERROR: could not acquire semaphore: ",
    {"buildHbaAttributes: calling releaseHbaSemaphore: ", "buildHbaAttributes: calling releaseHbaSemaphore(1): ",
     "buildHbaAttributes: calling releaseHbaSemaphore(2): ", "buildHbaAttributes: calling releaseHbaSemaphore(3): ",
     "buildHbaAttributes: calling releaseHbaSemaphore(4): ", "buildHbaAttributes: calling releaseHbaSemaphore(5): "}};
// Same layout as the row above, with only the function name changed, so a release point number
// selects the matching text in either table.
inline constexpr SemaphoreTraceTexts kBuildDiscoveryAttributesTraces = {
    "buildDiscoveryAttributes: calling acquireHbaSemaphore: ",
    "buildDiscoveryAttributes: ERROR: could not acquire semaphore: ",
    {"buildDiscoveryAttributes: calling releaseHbaSemaphore: ",
     "buildDiscoveryAttributes: calling releaseHbaSemaphore(1): ",
     "buildDiscoveryAttributes: calling releaseHbaSemaphore(2): ",
     "buildDiscoveryAttributes: calling releaseHbaSemaphore(3): ",
     "buildDiscoveryAttributes: calling releaseHbaSemaphore(4): ",
     "buildDiscoveryAttributes: calling releaseHbaSemaphore(5): "}};
// Slot 0 has no number in its text, so a trace without one comes from release[0] and not from
// release point 1.
inline constexpr SemaphoreTraceTexts kBuildPortAttributesTraces = {
    "buildPortAttributes: calling acquireHbaSemaphore: ",
    "buildPortAttributes: ERROR: could not acquire semaphore: ",
    {"buildPortAttributes: calling releaseHbaSemaphore: ", "buildPortAttributes: calling releaseHbaSemaphore(1): ",
     "buildPortAttributes: calling releaseHbaSemaphore(2): ", "buildPortAttributes: calling releaseHbaSemaphore(3): ",
     "buildPortAttributes: calling releaseHbaSemaphore(4): ", "buildPortAttributes: calling releaseHbaSemaphore(5): "}};
// The numbered texts here have a space before the parenthesis, "releaseHbaSemaphore (1): ", unlike
// the attribute builders' rows. A log search for "releaseHbaSemaphore(1)" does not find them.
inline constexpr SemaphoreTraceTexts kBuildPortStatisticsTraces = {
    "buildPortStatistics: calling acquireHbaSemaphore: ",
    "buildPortStatistics: ERROR: could not acquire semaphore: ",
    {"buildPortStatistics: calling releaseHbaSemaphore: ", "buildPortStatistics: calling releaseHbaSemaphore (1): ",
     "buildPortStatistics: calling releaseHbaSemaphore (2): ", "buildPortStatistics: calling releaseHbaSemaphore (3): ",
     "buildPortStatistics: calling releaseHbaSemaphore (4): ", "buildPortStatistics: calling releaseHbaSemaphore (5): "}};
// A separate row from kBuildHbaAttributesTraces: the 2 in the function name is part of every text,
// and is the only thing that tells the two builders apart in a log.
inline constexpr SemaphoreTraceTexts kBuildHbaAttributes2Traces = {
    "buildHbaAttributes2: calling acquireHbaSemaphore: ",
    "buildHbaAttributes2: ERROR: could not acquire semaphore: ",
    {"buildHbaAttributes2: calling releaseHbaSemaphore: ", "buildHbaAttributes2: calling releaseHbaSemaphore(1): ",
     "buildHbaAttributes2: calling releaseHbaSemaphore(2): ", "buildHbaAttributes2: calling releaseHbaSemaphore(3): ",
     "buildHbaAttributes2: calling releaseHbaSemaphore(4): ", "buildHbaAttributes2: calling releaseHbaSemaphore(5): "}};
inline constexpr SemaphoreTraceTexts kBuildPortAttributes2Traces = {
    "buildPortAttributes2: calling acquireHbaSemaphore: ",
    "buildPortAttributes2: ERROR: could not acquire semaphore: ",
    {"buildPortAttributes2: calling releaseHbaSemaphore: ", "buildPortAttributes2: calling releaseHbaSemaphore(1): ",
     "buildPortAttributes2: calling releaseHbaSemaphore(2): ", "buildPortAttributes2: calling releaseHbaSemaphore(3): ",
     "buildPortAttributes2: calling releaseHbaSemaphore(4): ", "buildPortAttributes2: calling releaseHbaSemaphore(5): "}};
// Keeps the space before the parenthesis, as in kBuildPortStatisticsTraces; the unnumbered text in
// slot 0 has none.
inline constexpr SemaphoreTraceTexts kBuildPortStatistics2Traces = {
    "buildPortStatistics2: calling acquireHbaSemaphore: ",
    "buildPortStatistics2: ERROR: could not acquire semaphore: ",
    {"buildPortStatistics2: calling releaseHbaSemaphore: ", "buildPortStatistics2: calling releaseHbaSemaphore (1): ",
     "buildPortStatistics2: calling releaseHbaSemaphore (2): ", "buildPortStatistics2: calling releaseHbaSemaphore (3): ",
     "buildPortStatistics2: calling releaseHbaSemaphore (4): ", "buildPortStatistics2: calling releaseHbaSemaphore (5): "}};

// From here on the rows give a single release text. Aggregate initialization sets release[1] to
// release[5] to null, so code handling these rows must use release[0] alone.
inline constexpr SemaphoreTraceTexts kGetAddlHbaAttributesSLI4Traces = {
    "getAddlHbaAttributesSLI4: calling acquireHbaSemaphore: ",
    "getAddlHbaAttributesSLI4: ERROR: could not acquire semaphore: ",
    {"getAddlHbaAttributesSLI4: calling releaseHbaSemaphore: "}};
inline constexpr SemaphoreTraceTexts kGetBootAttributesSLI4Traces = {
    "getBootAttributesSLI4: calling acquireHbaSemaphore: ", "getBootAttributesSLI4: ERROR: could not acquire semaphore: ",
    {"getBootAttributesSLI4: calling releaseHbaSemaphore: "}};
// Its texts differ from the SLI4 row's only by that suffix, so a search for
// "getAddlHbaAttributes:" with the colon finds this function alone.
inline constexpr SemaphoreTraceTexts kGetAddlHbaAttributesTraces = {
    "getAddlHbaAttributes: calling acquireHbaSemaphore: ", "getAddlHbaAttributes: ERROR: could not acquire semaphore: ",
    {"getAddlHbaAttributes: calling releaseHbaSemaphore: "}};
inline constexpr SemaphoreTraceTexts kGetAddlPortAttributesSLI4Traces = {
    "getAddlPortAttributesSLI4: calling acquireHbaSemaphore: ",
    "getAddlPortAttributesSLI4: ERROR: could not acquire semaphore: ",
    {"getAddlPortAttributesSLI4: calling releaseHbaSemaphore: "}};
inline constexpr SemaphoreTraceTexts kGetFCLinkSpeedStringAttrTraces = {
    "getFCLinkSpeedStringAttr: calling acquireHbaSemaphore: ",
    "getFCLinkSpeedStringAttr: ERROR: could not acquire semaphore: ",
    {"getFCLinkSpeedStringAttr: calling releaseHbaSemaphore: "}};
// Although this one reads statistics, its release text has no number and so none of the spacing
// difference of the statistics builders.
inline constexpr SemaphoreTraceTexts kGetAddlHbaStatisticsTraces = {
    "getAddlHbaStatistics: calling acquireHbaSemaphore: ", "getAddlHbaStatistics: ERROR: could not acquire semaphore: ",
    {"getAddlHbaStatistics: calling releaseHbaSemaphore: "}};

}  // namespace core
