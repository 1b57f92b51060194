// A remote caller's firmware download run as a diagnostic test: the file
// it sent earlier lies in the repository folder; the test is queued at
// once and the caller follows it through the diagnostic results.
#include "api/LocalOperations.h"
#include "base/FileNames.h"
#include "handlers/Handlers.h"
#include "service/AgentStartup.h"

namespace agent {
namespace {

constexpr WwnField kPortWwn{8};
constexpr NetworkWordField kOption{24};
constexpr NetworkWordField kNameLength{28};
constexpr uint32_t kNameOffset = 32;

constexpr ReplyWordField kTestId{108};
constexpr ReplyWordField kStatus{112};
constexpr uint32_t kReplySize = 116;

constexpr size_t kPathRoom = 1024;
constexpr uint8_t kReasonVendor = 0xFF;
constexpr uint8_t kVendorDownloadFailed = 23;

}  // namespace

void ProcessCmdDDfw(AgentRequest& request) {
  request.TraceEntry("EPT: ProcessCmdDDfw: ");
  ReplyWriter& reply = request.Accept();
  reply.SetSize(kReplySize);
  reply.Put(kStatus, 0);
  const RequestView& payload = request.payload();
  const uint8_t* wwn = payload.Read(kPortWwn);
  const uint32_t option = payload.Read(kOption).value_or(0);
  const uint32_t nameLength = payload.Read(kNameLength).value_or(0);
  const std::string folder = AgentRepositoryFolder();

  auto refuse = [&](uint32_t status) {
    reply.Reject(kReasonVendor, 0, kVendorDownloadFailed);
    reply.Put(kStatus, status);
  };
  if (folder.size() + nameLength >= kPathRoom) return refuse(kStatusPathLength);
  // The name runs to its NUL within what arrived, and never makes the path
  // longer than its room, whatever length the request declared.
  const std::string given = payload.Read(TextField{kNameOffset, static_cast<uint32_t>(kPathRoom - folder.size())})
                                .value_or("");
  // Only a file of the repository folder itself may be flashed: a path
  // lands by its base name.
  const std::optional<std::string> name = core::PlainBaseName(given);
  if (wwn == nullptr || !name) return refuse(kStatusInvalidArgument);

  uint32_t id = 0;
  const uint32_t status = api::Local().diagDownloadFirmware(wwn, (folder + *name).c_str(), option, &id);
  reply.Put(kStatus, status);
  if (status != 0) return refuse(status);
  reply.Put(kTestId, id);
}

}  // namespace agent
