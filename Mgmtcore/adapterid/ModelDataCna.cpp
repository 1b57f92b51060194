// Row data of the three converged-adapter family tables. Invented product
// data: the maker's and its OEM customers' boards. Rules the rows keep:
// one board is one (subsystem vendor id, subsystem id) pair with one row
// per function kind it offers, all carrying the board's model; within a
// table every row of one kind carries the same port description; rows run
// grouped NIC, iSCSI, FCoE. The lookup rules are in ModelLookup.cpp.
#include "adapterid/FamilyTests.h"
#include "adapterid/ModelTables.h"
#include "adapterid/VendorIds.h"

namespace adapterid {

namespace {

// ------------------------------------------------- third converged family
// Board rows carry the generic port descriptions of the family.
#define UF3_FAMILY "Korvat UniFabric 3 Converged Network Adapter"
#define UF3_NIC UF3_FAMILY ", NIC, Port x"
#define UF3_ISCSI UF3_FAMILY ", iSCSI Initiator, Port x"
#define UF3_FCOE UF3_FAMILY ", FCoE Initiator, Port x"

constexpr uint16_t kM = MakerVendorId;

constexpr CnaBoardRow kThirdRows[] = {
    // NIC functions
    {0x0720, kM, 0xE701, "UF3102", UF3_NIC, "Korvat UF3102 dual-port 10GbE converged network adapter"},
    {0x0720, kM, 0xE702, "UF3104", UF3_NIC, "Korvat UF3104 quad-port 10GbE converged network adapter"},
    {0x0720, kM, 0xE711, "UF3202", UF3_NIC, "Korvat UF3202 dual-port 25GbE converged network adapter"},
    {0x0720, kM, 0xE721, "UF3102-M", UF3_NIC, "Korvat UF3102-M dual-port 10GbE converged mezzanine adapter"},
    {0x0720, kM, 0xE731, "UF3102-L", UF3_NIC, "Korvat UF3102-L dual-port 10GbE converged LOM"},
    {0x0720, kM, 0xE741, "UF3100-N", UF3_NIC, "Korvat UF3100-N dual-port 10GbE network adapter"},
    {0x0720, kM, 0xE742, "UF3200-N", UF3_NIC, "Korvat UF3200-N dual-port 25GbE network adapter"},
    {0x0720, OemVendorIdA, 0x3A01, "AX-3102", UF3_NIC, "AX-3102 dual-port 10GbE converged network adapter"},
    {0x0720, OemVendorIdC, 0x3C10, "CV-310", UF3_NIC, "CV-310 dual-port 10GbE converged network adapter"},
    {0x0720, OemVendorIdF, 0x3F20, "FN-3320", UF3_NIC, "FN-3320 dual-port 25GbE converged network adapter"},
    {0x0720, OemVendorIdG, 0x3011, "GN-3100", UF3_NIC, "GN-3100 dual-port 10GbE network adapter"},
    {0x0720, OemVendorIdB, 0x3B01, "BX-3102", UF3_NIC, "BX-3102 dual-port 10GbE NIC and iSCSI adapter"},
    {0x0720, OemVendorIdD, 0x3D01, "DX-3102", UF3_NIC, "DX-3102 dual-port 10GbE NIC and FCoE adapter"},
    // iSCSI functions
    {0x0722, kM, 0xE701, "UF3102", UF3_ISCSI, "Korvat UF3102 dual-port 10GbE converged network adapter"},
    {0x0722, kM, 0xE702, "UF3104", UF3_ISCSI, "Korvat UF3104 quad-port 10GbE converged network adapter"},
    {0x0722, kM, 0xE711, "UF3202", UF3_ISCSI, "Korvat UF3202 dual-port 25GbE converged network adapter"},
    {0x0722, kM, 0xE721, "UF3102-M", UF3_ISCSI, "Korvat UF3102-M dual-port 10GbE converged mezzanine adapter"},
    {0x0722, kM, 0xE731, "UF3102-L", UF3_ISCSI, "Korvat UF3102-L dual-port 10GbE converged LOM"},
    {0x0722, OemVendorIdA, 0x3A01, "AX-3102", UF3_ISCSI, "AX-3102 dual-port 10GbE converged network adapter"},
    {0x0722, OemVendorIdC, 0x3C10, "CV-310", UF3_ISCSI, "CV-310 dual-port 10GbE converged network adapter"},
    {0x0722, OemVendorIdF, 0x3F20, "FN-3320", UF3_ISCSI, "FN-3320 dual-port 25GbE converged network adapter"},
    {0x0722, OemVendorIdH, 0x3081, "HS-3102i", UF3_ISCSI, "HS-3102i dual-port 10GbE iSCSI adapter"},
    {0x0722, OemVendorIdB, 0x3B01, "BX-3102", UF3_ISCSI, "BX-3102 dual-port 10GbE NIC and iSCSI adapter"},
    // FCoE functions
    {0x0724, kM, 0xE701, "UF3102", UF3_FCOE, "Korvat UF3102 dual-port 10GbE converged network adapter"},
    {0x0724, kM, 0xE702, "UF3104", UF3_FCOE, "Korvat UF3104 quad-port 10GbE converged network adapter"},
    {0x0724, kM, 0xE711, "UF3202", UF3_FCOE, "Korvat UF3202 dual-port 25GbE converged network adapter"},
    {0x0724, kM, 0xE721, "UF3102-M", UF3_FCOE, "Korvat UF3102-M dual-port 10GbE converged mezzanine adapter"},
    {0x0724, kM, 0xE731, "UF3102-L", UF3_FCOE, "Korvat UF3102-L dual-port 10GbE converged LOM"},
    {0x0724, OemVendorIdA, 0x3A01, "AX-3102", UF3_FCOE, "AX-3102 dual-port 10GbE converged network adapter"},
    {0x0724, OemVendorIdC, 0x3C10, "CV-310", UF3_FCOE, "CV-310 dual-port 10GbE converged network adapter"},
    {0x0724, OemVendorIdF, 0x3F20, "FN-3320", UF3_FCOE, "FN-3320 dual-port 25GbE converged network adapter"},
    {0x0724, OemVendorIdI, 0x3091, "IF-3102f", UF3_FCOE, "IF-3102f dual-port 10GbE FCoE adapter"},
    {0x0724, OemVendorIdD, 0x3D01, "DX-3102", UF3_FCOE, "DX-3102 dual-port 10GbE NIC and FCoE adapter"},
};

// ------------------------------------------------ second converged family
// Board rows carry one fixed port description per kind.
#define UF2_FAMILY "Korvat UniFabric 2 Converged Network Adapter"
#define UF2_NIC "Korvat UniFabric 2 10GbE, NIC/TOE"
#define UF2_ISCSI "Korvat UniFabric 2 10GbE, iSCSI Initiator"
#define UF2_FCOE "Korvat UniFabric 2 10GbE, FCoE Initiator"

constexpr CnaBoardRow kSecondRows[] = {
    // NIC functions
    {0x0710, kM, 0xE601, "UF2102", UF2_NIC, "Korvat UF2102 dual-port 10GbE converged network adapter"},
    {0x0710, kM, 0xE602, "UF2104", UF2_NIC, "Korvat UF2104 quad-port 10GbE converged network adapter"},
    {0x0710, kM, 0xE611, "UF2102-M", UF2_NIC, "Korvat UF2102-M dual-port 10GbE converged mezzanine adapter"},
    {0x0710, kM, 0xE621, "UF2100-N", UF2_NIC, "Korvat UF2100-N dual-port 10GbE network adapter"},
    {0x0710, kM, 0xE631, "UF2102-T", UF2_NIC, "Korvat UF2102-T dual-port 10GbE NIC and FCoE adapter"},
    {0x0710, kM, 0xE641, "UF2102-S", UF2_NIC, "Korvat UF2102-S dual-port 10GbE NIC and iSCSI adapter"},
    {0x0710, OemVendorIdA, 0x2A01, "AX-2102", UF2_NIC, "AX-2102 dual-port 10GbE converged network adapter"},
    {0x0710, OemVendorIdC, 0x2C01, "CV-210", UF2_NIC, "CV-210 dual-port 10GbE converged network adapter"},
    {0x0710, OemVendorIdE, 0x2E01, "EN-2100", UF2_NIC, "EN-2100 dual-port 10GbE network adapter"},
    // iSCSI functions
    {0x0712, kM, 0xE601, "UF2102", UF2_ISCSI, "Korvat UF2102 dual-port 10GbE converged network adapter"},
    {0x0712, kM, 0xE602, "UF2104", UF2_ISCSI, "Korvat UF2104 quad-port 10GbE converged network adapter"},
    {0x0712, kM, 0xE611, "UF2102-M", UF2_ISCSI, "Korvat UF2102-M dual-port 10GbE converged mezzanine adapter"},
    {0x0712, kM, 0xE641, "UF2102-S", UF2_ISCSI, "Korvat UF2102-S dual-port 10GbE NIC and iSCSI adapter"},
    {0x0712, OemVendorIdA, 0x2A01, "AX-2102", UF2_ISCSI, "AX-2102 dual-port 10GbE converged network adapter"},
    {0x0712, OemVendorIdC, 0x2C01, "CV-210", UF2_ISCSI, "CV-210 dual-port 10GbE converged network adapter"},
    // FCoE functions
    {0x0714, kM, 0xE601, "UF2102", UF2_FCOE, "Korvat UF2102 dual-port 10GbE converged network adapter"},
    {0x0714, kM, 0xE602, "UF2104", UF2_FCOE, "Korvat UF2104 quad-port 10GbE converged network adapter"},
    {0x0714, kM, 0xE611, "UF2102-M", UF2_FCOE, "Korvat UF2102-M dual-port 10GbE converged mezzanine adapter"},
    {0x0714, kM, 0xE631, "UF2102-T", UF2_FCOE, "Korvat UF2102-T dual-port 10GbE NIC and FCoE adapter"},
    {0x0714, OemVendorIdA, 0x2A01, "AX-2102", UF2_FCOE, "AX-2102 dual-port 10GbE converged network adapter"},
    {0x0714, OemVendorIdC, 0x2C01, "CV-210", UF2_FCOE, "CV-210 dual-port 10GbE converged network adapter"},
};

// ------------------------------------------------- first converged family
#define UF1_FAMILY "Korvat UniFabric 1 Converged Network Adapter"
#define UF1_NIC "Korvat UniFabric 1 10GbE, NIC/TOE"
#define UF1_ISCSI "Korvat UniFabric 1 10GbE, iSCSI Initiator"
#define UF1_FCOE "Korvat UniFabric 1 10GbE, FCoE Initiator"

constexpr CnaBoardRow kFirstRows[] = {
    // NIC functions
    {0x0700, kM, 0xE501, "UF1102", UF1_NIC, "Korvat UF1102 dual-port 10GbE converged network adapter"},
    {0x0700, kM, 0xE502, "UF1102-M", UF1_NIC, "Korvat UF1102-M dual-port 10GbE converged mezzanine adapter"},
    {0x0700, OemVendorIdA, 0x1A01, "AX-1102", UF1_NIC, "AX-1102 dual-port 10GbE converged network adapter"},
    {0x0700, OemVendorIdB, 0x1B01, "BX-1100", UF1_NIC, "BX-1100 dual-port 10GbE network adapter"},
    // iSCSI functions
    {0x0702, kM, 0xE501, "UF1102", UF1_ISCSI, "Korvat UF1102 dual-port 10GbE converged network adapter"},
    {0x0702, kM, 0xE502, "UF1102-M", UF1_ISCSI, "Korvat UF1102-M dual-port 10GbE converged mezzanine adapter"},
    {0x0702, OemVendorIdA, 0x1A01, "AX-1102", UF1_ISCSI, "AX-1102 dual-port 10GbE converged network adapter"},
    // FCoE functions
    {0x0704, kM, 0xE501, "UF1102", UF1_FCOE, "Korvat UF1102 dual-port 10GbE converged network adapter"},
    {0x0704, kM, 0xE502, "UF1102-M", UF1_FCOE, "Korvat UF1102-M dual-port 10GbE converged mezzanine adapter"},
    {0x0704, OemVendorIdA, 0x1A01, "AX-1102", UF1_FCOE, "AX-1102 dual-port 10GbE converged network adapter"},
};

}  // namespace

const CnaFamilyTable& ThirdCnaFamilyTable() {
  static const CnaFamilyTable table{"third converged family", IsThirdCnaFamilyDeviceId, MakerVendorId, 0x0720,
                                    0x0722, 0x0724, "UF3000", UF3_FAMILY, kThirdRows};
  return table;
}

const CnaFamilyTable& SecondCnaFamilyTable() {
  static const CnaFamilyTable table{"second converged family", IsSecondCnaFamilyDeviceId, ChipVendorId, 0x0710,
                                    0x0712, 0x0714, "UF2000", UF2_FAMILY, kSecondRows};
  return table;
}

const CnaFamilyTable& FirstCnaFamilyTable() {
  static const CnaFamilyTable table{"first converged family", IsFirstCnaFamilyDeviceId, ChipVendorId, 0x0700,
                                    0x0702, 0x0704, "UF1000", UF1_FAMILY, kFirstRows};
  return table;
}

}  // namespace adapterid
