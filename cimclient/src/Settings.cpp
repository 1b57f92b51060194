#include "cimclient/Settings.h"

#include <string_view>

#include "base/Settings.h"
#include "plat/registry.h"

namespace kvtcim {
namespace {

namespace reg = plat::reg;
using core::RowOf;
using core::Setting;
using core::SettingRow;

static_assert(std::string_view(kClientSettingsKey) == core::kCimClientKey,
              "the client's settings are the catalogue's CimClient rows");

// The client sits on the platform alone, so it reads its rows of the
// catalogue here: a value that is missing, of another type or out of the
// row's range gives the row's default.
std::string ReadTextRow(const SettingRow& row) {
  const auto text = reg::getString(reg::Hive::LocalMachine, row.key, row.name);
  if (!text || text->size() < row.minimum || text->size() > row.maximum) return row.defaultText;
  return *text;
}

uint32_t ReadDwordRow(const SettingRow& row) {
  const auto number = reg::getDword(reg::Hive::LocalMachine, row.key, row.name);
  if (!number || *number < row.minimum || *number > row.maximum) return row.defaultNumber;
  return *number;
}

}  // namespace

ClientSettings readClientSettings() {
  ClientSettings s{};
  s.caBundle = ReadTextRow(RowOf(Setting::CimCaBundle));
  s.replyLimitBytes = ReadDwordRow(RowOf(Setting::CimReplyLimitBytes));
  s.replyDepthLimit = ReadDwordRow(RowOf(Setting::CimReplyDepthLimit));
  return s;
}

}  // namespace kvtcim
