#include "plat/volumes.h"

#include "json_fields.h"
#include "plat/regularfile.h"
#include "plat/root.h"

namespace plat::volumes {
namespace {

using nlohmann::json;
using detail::jsonField;

std::filesystem::path TablePath() { return rootPath("volumes.json"); }

}  // namespace

bool enumerate(std::vector<Volume>& out) {
  out.clear();
  // No table, or one that cannot be read, is an empty one; a name that
  // holds no regular file (a pipe, a device) is refused at once as such.
  const std::optional<std::string> text = readRegularFile(TablePath());
  if (!text) return true;
  const json table = json::parse(*text, nullptr, false);
  if (!table.is_array()) return false;
  for (const json& v : table) {
    Volume vol;
    vol.name = jsonField<std::string>(v, "name", "");
    vol.driveType = jsonField<uint32_t>(v, "driveType", kDriveFixed);
    vol.openFails = jsonField<bool>(v, "openFails", false);
    vol.addressReadable = jsonField<bool>(v, "addressReadable", true);
    vol.address.portNumber = jsonField<uint8_t>(v, "port", 0);
    vol.address.pathId = jsonField<uint8_t>(v, "pathId", 0);
    vol.address.targetId = jsonField<uint8_t>(v, "targetId", 0);
    vol.address.lun = jsonField<uint8_t>(v, "lun", 0);
    vol.mountPointsReadable = jsonField<bool>(v, "mountPointsReadable", true);
    if (v.contains("mountPoints") && v["mountPoints"].is_array())
      for (const json& m : v["mountPoints"])
        if (m.is_string()) vol.mountPoints.push_back(m.get<std::string>());
    out.push_back(std::move(vol));
  }
  return true;
}

bool store(const std::vector<Volume>& volumes) {
  json table = json::array();
  for (const Volume& v : volumes) {
    table.push_back({{"name", v.name},
                     {"driveType", v.driveType},
                     {"openFails", v.openFails},
                     {"addressReadable", v.addressReadable},
                     {"port", v.address.portNumber},
                     {"pathId", v.address.pathId},
                     {"targetId", v.address.targetId},
                     {"lun", v.address.lun},
                     {"mountPointsReadable", v.mountPointsReadable},
                     {"mountPoints", v.mountPoints}});
  }
  return writeRegularFile(TablePath(), table.dump(1));
}

}  // namespace plat::volumes
