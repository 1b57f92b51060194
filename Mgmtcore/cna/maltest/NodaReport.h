// The text report of the converged-adapter node tree: every group with its
// path, and under it each property with its value (wrapped at 79 columns).
// It only reads the tree; every NODA call holds the NODA access lock for
// that one call. Secret properties print as "********".
#pragma once
#include <cstdint>
#include <cstdio>

namespace mal {

// The whole tree from the root; 'limit' 0 is no depth limit, a null
// stream is standard output. Returns the groups plus property lines.
uint32_t Dump_NodaTree(uint32_t limit, FILE* stream);
// The body of RM_NodaReport.
uint32_t _IntNodaReport(uint32_t limit, FILE* stream);

uint32_t Dump_NodaNode(uint32_t tag, const char* path, uint32_t depth, uint32_t limit, FILE* stream);
uint32_t Dump_NodaNodeProperties(uint32_t tag, FILE* stream);
uint32_t Dump_NodaNodeChildren(uint32_t tag, const char* path, uint32_t depth, uint32_t limit, FILE* stream);

}  // namespace mal
