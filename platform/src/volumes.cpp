#include "plat/volumes.h"

#include <fstream>

#include "json_fields.h"
#include "plat/root.h"

namespace plat::volumes {
namespace {

using nlohmann::json;
using detail::jsonField;

std::filesystem::path TablePath() { return rootPath("volumes.json"); }

}  // namespace

bool enumerate(std::vector<Volume>& out) {
  out.clear();
  std::ifstream in(TablePath());
  if (!in) return true;
  const json table = json::parse(in, nullptr, false);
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
  std::ofstream out(TablePath(), std::ios::trunc);
  out << table.dump(1);
  return static_cast<bool>(out);
}

}  // namespace plat::volumes
