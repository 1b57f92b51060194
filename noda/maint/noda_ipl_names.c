/* The initial-program-load file base names of the controller models, by
 * IPL file number: entries 1 to 113 serve the VK3 generation, entries from
 * 114 the Kestrune generation (reached as the reported number minus 142).
 * Entry 0 is unused. */
#include "maint/noda_ipl_names.h"

#include <stddef.h>

static const char* const k_ipl_base_names[] = {
    "", "KV3I001", "KV3I002", "KV3I003", "KV3I004", "KV3I005", "KV3I006", "KV3I007",
    "KV3I008", "KV3I009", "KV3I010", "KV3I011", "KV3I012", "KV3I013", "KV3I014", "KV3I015",
    "KV3I016", "KV3I017", "KV3I018", "KV3I019", "KV3I020", "KV3I021", "KV3I022", "KV3I023",
    "KV3I024", "KV3I025", "KV3I026", "KV3I027", "KV3I028", "KV3I029", "KV3I030", "KV3I031",
    "KV3I032", "KV3I033", "KV3I034", "KV3I035", "KV3I036", "KV3I037", "KV3I038", "KV3I039",
    "KV3I040", "KV3I041", "KV3I042", "KV3I043", "KV3I044", "KV3I045", "KV3I046", "KV3I047",
    "KV3I048", "KV3I049", "KV3I050", "KV3I051", "KV3I052", "KV3I053", "KV3I054", "KV3I055",
    "KV3I056", "KV3I057", "KV3I058", "KV3I059", "KV3I060", "KV3I061", "KV3I062", "KV3I063",
    "KV3I064", "KV3I065", "KV3I066", "KV3I067", "KV3I068", "KV3I069", "KV3I070", "KV3I071",
    "KV3I072", "KV3I073", "KV3I074", "KV3I075", "KV3I076", "KV3I077", "KV3I078", "KV3I079",
    "KV3I080", "KV3I081", "KV3I082", "KV3I083", "KV3I084", "KV3I085", "KV3I086", "KV3I087",
    "KV3I088", "KV3I089", "KV3I090", "KV3I091", "KV3I092", "KV3I093", "KV3I094", "KV3I095",
    "KV3I096", "KV3I097", "KV3I098", "KV3I099", "KV3I100", "KV3I101", "KV3I102", "KV3I103",
    "KV3I104", "KV3I105", "KV3I106", "KV3I107", "KV3I108", "KV3I109", "KV3I110", "KV3I111",
    "KV3I112", "KV3I113", "KV5I114", "KV5I115", "KV5I116", "KV5I117", "KV5I118", "KV5I119",
    "KV5I120", "KV5I121", "KV5I122", "KV5I123", "KV5I124", "KV5I125", "KV5I126", "KV5I127",
    "KV5I128", "KV5I129", "KV5I130", "KV5I131", "KV5I132", "KV5I133", "KV5I134", "KV5I135",
    "KV5I136", "KV5I137", "KV5I138", "KV5I139", "KV5I140", "KV5I141", "KV5I142", "KV5I143",
    "KV5I144", "KV5I145", "KV5I146", "KV5I147", "KV5I148", "KV5I149", "KV5I150",
};

const char* NODA_ipl_base_name(uint32_t number) {
  if (number == 0 || number >= sizeof k_ipl_base_names / sizeof k_ipl_base_names[0]) return NULL;
  return k_ipl_base_names[number];
}
