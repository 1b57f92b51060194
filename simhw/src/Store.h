// Files of the simulated host under the system root (<root>/simhw): the lab,
// per-board persistent state, the fault plan and the request log. Every
// writer takes the file's lock, re-reads, applies and replaces the file
// atomically, so processes on one root see one host.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace simhw::store {

std::filesystem::path dir();  // <root>/simhw, created on demand
std::filesystem::path labFile();
std::filesystem::path faultsFile();
std::filesystem::path requestLogFile();
std::filesystem::path stateFile(const std::string& boardKey);

// The parsed contents of a JSON file (null when missing or unreadable),
// shared and never changed once returned. Repeated reads of an unchanged
// file cost one stat and return the same object, so callers may compare
// the pointers to tell whether the file changed.
std::shared_ptr<const nlohmann::json> readShared(const std::filesystem::path& file);
// The same as a copy of its own.
nlohmann::json readJson(const std::filesystem::path& file);
// Under the file's lock: read, let 'fn' change the value, write it back
// (only when fn returns true). Returns fn's result.
bool updateJson(const std::filesystem::path& file, const std::function<bool(nlohmann::json&)>& fn);
// Write a whole file atomically (under its lock).
void writeJson(const std::filesystem::path& file, const nlohmann::json& value);
// Append one line to a file under its lock.
void appendLine(const std::filesystem::path& file, const std::string& line);

}  // namespace simhw::store
