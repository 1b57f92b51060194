// The bridge routines of the disk-encryption operations: the storage
// features' calls of the client library (storage/encryption), installed at
// the library's start.
#include "api/EncryptionBridge.h"
#include "api/LocalHelpers.h"
#include "encryption/KvtSecOperations.h"

namespace api {
namespace {

uint32_t RunOperation(const EncryptionCall& c) {
  using Op = EncryptionOperation;
  // The out texts of the front's records are the caller's buffers.
  char* outText = const_cast<char*>(c.text);
  const char* recordText = static_cast<const char*>(c.record);
  char* recordOut = static_cast<char*>(c.record);
  switch (c.op) {
    case Op::ListEAdapters: return storage::_IntListEAdapters(c.count, c.record);
    case Op::SetSoftwareEncryption: return storage::_IntSetSoftwareEncryption(recordText, c.value);
    case Op::AssociateELun: return storage::_IntAssociateELun(c.text, recordText);
    case Op::ExportELunAssociation: return storage::_IntExportELunAssociation(c.text, recordText);
    case Op::GetELunInformation: return storage::_IntGetELunInformation(c.text, c.record);
    case Op::ListELuns: return storage::_IntListELuns(c.count, c.record);
    case Op::ListCryptoParams: return storage::_IntListCryptoParams(c.count, c.record);
    case Op::ProvisionELun: return storage::_IntProvisionELun(c.text);
    case Op::GetCryptoParams: return storage::_IntGetCryptoParams(c.count);
    case Op::SetCryptoParams: return storage::_IntSetCryptoParams(c.value);
    case Op::ShredELun: return storage::_IntShredELun(c.text);
    case Op::UnprovisionELun: return storage::_IntUnprovisionELun(c.text);
    case Op::ConfigureKeyManagerClient: return storage::_IntConfigureKeyManagerClient(recordText);
    case Op::GetKeyManagerClientParamsFile: return storage::_IntGetKeyManagerClientParamsFile(recordText);
    case Op::GetKeyManagerVersion: return storage::_IntGetKeyManagerVersion(recordOut);
    case Op::GetSelectedKeyManagerClient: return storage::_IntGetSelectedKeyManagerClient(recordOut);
    case Op::ListKeyManagerClients: return storage::_IntListKeyManagerClients(c.count, c.record);
    case Op::SelectKeyManagerClient: return storage::_IntSelectKeyManagerClient(recordText);
    case Op::GetKvtSecInfo: return storage::_IntGetKvtSecInfo(outText, static_cast<uint32_t*>(c.record));
    case Op::ApplyPolicy: return storage::_IntApplyPolicy(c.text);
    case Op::GetPolicyFile: return storage::_IntGetPolicyFile(c.text);
    case Op::CreateServerKey: return storage::_IntCreateServerKey(c.value, outText);
    case Op::InstallServerKeys: return storage::_IntInstallServerKeys(c.text);
    case Op::ListServerKeys: return storage::_IntListServerKeys(c.count, c.record);
    case Op::ListServerKeyAttributes: return storage::_IntListServerKeyAttributes(c.text, c.count, c.record);
    case Op::GetELunMigrationStatus: return storage::_IntGetELunMigrationStatus(c.text, c.count, c.record);
    case Op::PauseELunMigration: return storage::_IntPauseELunMigration(c.text);
    case Op::ResumeELunMigration: return storage::_IntResumeELunMigration(c.text);
    case Op::StartELunMigration: return storage::_IntStartELunMigration(c.text);
    case Op::StopELunMigration: return storage::_IntStopELunMigration(c.text);
    case Op::InitializeKeyManagerClient: return storage::_IntInitializeKeyManagerClient();
    case Op::Count: break;
  }
  return kStatusKvtSecNotLoaded;
}

}  // namespace

void InstallEncryptionLayerRoutines() {
  EncryptionBridge bridge;
  bridge.run = RunOperation;
  bridge.errorString = storage::_IntGetKvtSecErrorString;
  InstallEncryptionBridge(bridge);
}

}  // namespace api
