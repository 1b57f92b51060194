/* The core-dump byte-code tables. Most rows are empty; a row with byte
 * code is dumped in the modes it names. The programs are the collection
 * steps the firmware runs for a segment (read a word, a register block, a
 * memory region, walk the queues); the firmware reads them, this library
 * only sends them. */
#include "maint/noda_coredump_templates.h"

#include <stddef.h>
#include <strings.h>

#include "maint/noda_controller_type.h"

static const uint32_t k_read_word[4] = {
    0xB7C0DE01u, 0xAE580004u, 0x4C8F0008u, 0xB7C0DEFFu,
};
static const uint32_t k_read_registers[8] = {
    0xB7C0DE02u, 0xBE790004u, 0x5CB00008u, 0xFAE7000Cu, 0x991E0010u, 0x37550014u,
    0xD58C0018u, 0xB7C0DEFFu,
};
static const uint32_t k_copy_region[16] = {
    0xB7C0DE03u, 0xCE9A0004u, 0x6CD10008u, 0x0B08000Cu, 0xA93F0010u, 0x47760014u,
    0xE5AD0018u, 0x83E4001Cu, 0x221B0020u, 0xC0520024u, 0x5E890028u, 0xFCC0002Cu,
    0x9AF70030u, 0x392E0034u, 0xD7650038u, 0xB7C0DEFFu,
};
static const uint32_t k_walk_queues[33] = {
    0xB7C0DE04u, 0xDEBB0004u, 0x7CF20008u, 0x1B29000Cu, 0xB9600010u, 0x57970014u,
    0xF5CE0018u, 0x9405001Cu, 0x323C0020u, 0xD0730024u, 0x6EAA0028u, 0x0CE1002Cu,
    0xAB180030u, 0x494F0034u, 0xE7860038u, 0x85BD003Cu, 0x23F40040u, 0xC22B0044u,
    0x60620048u, 0xFE99004Cu, 0x9CD00050u, 0x3B070054u, 0xD93E0058u, 0x7775005Cu,
    0x15AC0060u, 0xB3E30064u, 0x521A0068u, 0xF051006Cu, 0x8E880070u, 0x2CBF0074u,
    0xCAF60078u, 0x692D007Cu, 0xB7C0DEFFu,
};

#define ROW(low, high, dead, live, compress, max_instance, seg_len, code) \
  {low, high, dead, live, compress, max_instance, 0, seg_len, sizeof code / sizeof code[0], code}

static const NODA_DumpTemplateRow k_test_rows[223] = {
    [200] = ROW(1, 0, 0, 1, 0, 0, 0x200, k_read_registers),
    [201] = ROW(1, 0, 1, 0, 0, 0, 0x400, k_read_registers),
    [202] = ROW(1, 0, 1, 1, 0, 1, 0x800, k_copy_region),
    [203] = ROW(1, 0, 0, 1, 1, 0, 0x2000, k_copy_region),
    [204] = ROW(1, 0, 1, 0, 1, 0, 0x2000, k_copy_region),
    [205] = ROW(2, 0, 1, 1, 0, 0, 0x100, k_read_word),
    [206] = ROW(2, 0, 0, 1, 0, 2, 0x80, k_read_word),
    [207] = ROW(2, 0, 1, 0, 0, 2, 0x80, k_read_word),
    [208] = ROW(1, 0, 1, 1, 0, 9, 0x4, k_walk_queues),
    [209] = ROW(1, 0, 1, 1, 1, 0, 0x4E20, k_walk_queues),
    [210] = ROW(3, 0, 0, 1, 0, 0, 0x64, k_read_word),
    [211] = ROW(1, 0, 1, 1, 0, 0, 0x100000, k_walk_queues),
    [212] = ROW(3, 0, 1, 0, 0, 0, 0x64, k_read_word),
};
static const NODA_DumpTemplateRow k_vk2_rows[306] = {
    [10] = ROW(1, 0, 1, 1, 0, 0, 0x800, k_copy_region),
    [20] = ROW(1, 0, 1, 1, 0, 1, 0x1000, k_copy_region),
    [30] = ROW(1, 0, 1, 1, 0, 0, 0x400, k_copy_region),
    [40] = ROW(1, 0, 1, 1, 0, 1, 0x2000, k_copy_region),
    [50] = ROW(1, 0, 1, 1, 0, 0, 0x200, k_copy_region),
    [60] = ROW(1, 0, 1, 0, 0, 0, 0x400, k_read_registers),
    [61] = ROW(1, 0, 1, 0, 0, 0, 0x800, k_read_registers),
    [62] = ROW(1, 0, 1, 0, 0, 0, 0xC00, k_read_registers),
    [63] = ROW(1, 0, 1, 0, 0, 0, 0x1000, k_read_registers),
    [64] = ROW(1, 0, 1, 0, 0, 0, 0x1400, k_read_registers),
};
static const NODA_DumpTemplateRow k_vk3_rows[306] = {
    [12] = ROW(2, 0, 1, 1, 0, 0, 0x800, k_copy_region),
    [22] = ROW(2, 0, 1, 1, 0, 1, 0x1000, k_copy_region),
    [32] = ROW(2, 0, 1, 1, 0, 0, 0x400, k_copy_region),
    [42] = ROW(2, 0, 1, 1, 0, 1, 0x2000, k_copy_region),
    [52] = ROW(2, 0, 1, 1, 0, 0, 0x200, k_copy_region),
    [62] = ROW(2, 0, 1, 1, 0, 1, 0xC00, k_copy_region),
    [70] = ROW(2, 0, 1, 0, 0, 0, 0x800, k_read_registers),
    [71] = ROW(2, 0, 1, 0, 1, 0, 0x1000, k_read_registers),
    [72] = ROW(2, 0, 1, 0, 0, 0, 0x1800, k_read_registers),
    [73] = ROW(2, 0, 1, 0, 1, 0, 0x2000, k_read_registers),
    [74] = ROW(2, 0, 1, 0, 0, 0, 0x2800, k_read_registers),
    [75] = ROW(2, 0, 1, 0, 1, 0, 0x3000, k_read_registers),
};
static const NODA_DumpTemplateRow k_kestrune_rows[338] = {
    [0] = ROW(1, 0, 0, 1, 0, 0, 0x200, k_read_registers),
    [1] = ROW(2, 0, 1, 1, 0, 1, 0x400, k_copy_region),
    [2] = ROW(1, 0, 1, 0, 0, 0, 0x800, k_read_word),
    [3] = ROW(2, 0, 0, 1, 0, 1, 0x1000, k_walk_queues),
    [4] = ROW(1, 0, 1, 1, 0, 0, 0x200, k_read_registers),
    [5] = ROW(2, 0, 1, 0, 0, 1, 0x400, k_copy_region),
    [6] = ROW(1, 0, 0, 1, 0, 0, 0x800, k_read_word),
    [7] = ROW(2, 0, 1, 1, 0, 1, 0x1000, k_walk_queues),
    [8] = ROW(1, 0, 1, 0, 0, 0, 0x200, k_read_registers),
    [9] = ROW(2, 0, 0, 1, 0, 1, 0x400, k_copy_region),
    [10] = ROW(1, 0, 1, 1, 0, 0, 0x800, k_read_word),
    [11] = ROW(2, 0, 1, 0, 0, 1, 0x1000, k_walk_queues),
    [12] = ROW(1, 0, 0, 1, 0, 0, 0x200, k_read_registers),
    [13] = ROW(2, 0, 1, 1, 0, 1, 0x400, k_copy_region),
    [14] = ROW(1, 0, 1, 0, 0, 0, 0x800, k_read_word),
    [15] = ROW(2, 0, 0, 1, 0, 1, 0x1000, k_walk_queues),
    [16] = ROW(1, 0, 1, 1, 0, 0, 0x200, k_read_registers),
    [17] = ROW(2, 0, 1, 0, 0, 1, 0x400, k_copy_region),
    [18] = ROW(1, 0, 0, 1, 0, 0, 0x800, k_read_word),
    [19] = ROW(2, 0, 1, 1, 0, 1, 0x1000, k_walk_queues),
    [20] = ROW(1, 0, 1, 0, 0, 0, 0x200, k_read_registers),
    [21] = ROW(2, 0, 0, 1, 0, 1, 0x400, k_copy_region),
    [22] = ROW(1, 0, 1, 1, 0, 0, 0x800, k_read_word),
    [23] = ROW(2, 0, 1, 0, 0, 1, 0x1000, k_walk_queues),
    [24] = ROW(1, 0, 0, 1, 0, 0, 0x200, k_read_registers),
    [25] = ROW(2, 0, 1, 1, 0, 1, 0x400, k_copy_region),
    [26] = ROW(1, 0, 1, 0, 0, 0, 0x800, k_read_word),
    [27] = ROW(2, 0, 0, 1, 0, 1, 0x1000, k_walk_queues),
    [28] = ROW(1, 0, 1, 1, 0, 0, 0x200, k_read_registers),
    [29] = ROW(2, 0, 1, 0, 0, 1, 0x400, k_copy_region),
    [30] = ROW(1, 0, 0, 1, 0, 0, 0x800, k_read_word),
    [31] = ROW(2, 0, 1, 1, 0, 1, 0x1000, k_walk_queues),
    [36] = ROW(1, 0, 1, 0, 1, 0, 0x140000, k_walk_queues),
    [40] = ROW(1, 0, 0, 1, 1, 0, 0x100000, k_copy_region),
    [41] = ROW(1, 0, 0, 1, 1, 0, 0x100000, k_copy_region),
    [42] = ROW(1, 0, 0, 1, 1, 0, 0x100000, k_copy_region),
    [43] = ROW(1, 0, 0, 1, 1, 0, 0x100000, k_copy_region),
    [64] = ROW(1, 0, 1, 0, 0, 0, 0x400, k_read_registers),
    [65] = ROW(1, 0, 1, 0, 0, 1, 0x500, k_read_registers),
    [66] = ROW(1, 0, 1, 0, 0, 2, 0x600, k_read_registers),
    [67] = ROW(1, 0, 1, 0, 0, 0, 0x700, k_read_registers),
    [68] = ROW(1, 0, 1, 0, 0, 1, 0x800, k_read_registers),
    [69] = ROW(1, 0, 1, 0, 0, 2, 0x900, k_read_registers),
    [70] = ROW(1, 0, 1, 0, 0, 0, 0xA00, k_read_registers),
    [71] = ROW(1, 0, 1, 0, 0, 1, 0xB00, k_read_registers),
    [72] = ROW(1, 0, 1, 0, 0, 2, 0xC00, k_read_registers),
    [73] = ROW(1, 0, 1, 0, 0, 0, 0xD00, k_read_registers),
    [74] = ROW(1, 0, 1, 0, 0, 1, 0xE00, k_read_registers),
    [75] = ROW(1, 0, 1, 0, 0, 2, 0xF00, k_read_registers),
    [76] = ROW(1, 0, 1, 0, 0, 0, 0x1000, k_read_registers),
    [77] = ROW(1, 0, 1, 0, 0, 1, 0x1100, k_read_registers),
    [78] = ROW(1, 0, 1, 0, 0, 2, 0x1200, k_read_registers),
    [79] = ROW(1, 0, 1, 0, 0, 0, 0x1300, k_read_registers),
    [80] = ROW(1, 0, 1, 0, 0, 1, 0x1400, k_read_registers),
    [81] = ROW(1, 0, 1, 0, 0, 2, 0x1500, k_read_registers),
    [82] = ROW(1, 0, 1, 0, 0, 0, 0x1600, k_read_registers),
    [83] = ROW(1, 0, 1, 0, 0, 1, 0x1700, k_read_registers),
    [84] = ROW(1, 0, 1, 0, 0, 2, 0x1800, k_read_registers),
};
static const NODA_DumpTemplateRow k_gen6_rows[258] = {
    [32] = ROW(1, 0, 1, 0, 0, 0, 0x10000, k_copy_region),
    [36] = ROW(1, 0, 1, 0, 1, 0, 0x140000, k_walk_queues),
    [256] = ROW(1, 0, 1, 0, 1, 0, 0x10000000, k_walk_queues),
};
#undef ROW

const NODA_DumpTemplate NODA_dump_template_test = {"test", k_test_rows, 223};
const NODA_DumpTemplate NODA_dump_template_vk2 = {"vk2", k_vk2_rows, 306};
const NODA_DumpTemplate NODA_dump_template_vk3 = {"vk3", k_vk3_rows, 306};
const NODA_DumpTemplate NODA_dump_template_kestrune = {"kestrune", k_kestrune_rows, 338};
const NODA_DumpTemplate NODA_dump_template_gen6 = {"gen6", k_gen6_rows, 258};

const NODA_DumpTemplate* NODA_dump_template(const char* dump_string, int32_t generation) {
  if (dump_string && (strcasecmp(dump_string, "Test") == 0 || strcasecmp(dump_string, "Test live") == 0 ||
                      strcasecmp(dump_string, "Test Dead") == 0))
    return &NODA_dump_template_test;
  switch (generation) {
    case VK_TYPE_VK2: return &NODA_dump_template_vk2;
    case VK_TYPE_VK3: return &NODA_dump_template_vk3;
    case VK_TYPE_KESTRUNE: return &NODA_dump_template_kestrune;
    case VK_TYPE_GEN6: return &NODA_dump_template_gen6;
    default: return NULL;
  }
}
