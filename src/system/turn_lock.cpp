#include "system/turn_lock.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "system/platform.h"
#include "system/sys_io.h"

namespace daqsplit {
namespace {

constexpr std::string_view LOCK_PREFIX = "daqsplit-";
constexpr std::string_view LOCK_SUFFIX = ".lock";

}  // namespace

std::string turn_lock::lock_name(const std::string& place)
{
    size_t directory = directory_length(place);
    std::string name = std::string(LOCK_PREFIX) + place.substr(directory) + std::string(LOCK_SUFFIX);
    // Still one per section file: named for a hash of its name.
    if (name.size() > NAME_MAX_BYTES) {
        name = std::string(LOCK_PREFIX) + name_hash(place.substr(directory)) + std::string(LOCK_SUFFIX);
    }
    return place.substr(0, directory) + name;
}

bool turn_lock::is_lock_name(std::string_view path)
{
    std::string_view file = path.substr(directory_length(path));
    return file.size() > LOCK_PREFIX.size() + LOCK_SUFFIX.size() && file.substr(0, LOCK_PREFIX.size()) == LOCK_PREFIX &&
           file.substr(file.size() - LOCK_SUFFIX.size()) == LOCK_SUFFIX;
}

bool turn_lock::holds(const std::string& path) const
{
    return std::any_of(locks_.begin(), locks_.end(), [&](const auto& l) { return l->path == path; });
}

bool turn_lock::take(const std::vector<std::string>& files, const std::function<void()>& waiting)
{
    // Beside the link itself where it is not followed: the conversion then
    // refuses it, and nothing is made where it leads.
    std::vector<std::string> names;
    for (const std::string& file : files) names.push_back(lock_name(final_target(file).place));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // Told once, however many turns are waited for.
    bool told = false;
    auto wait_once = [&] {
        if (!told && waiting) waiting();
        told = true;
    };
    for (std::string& name : names) {
        if (!take_one(std::move(name), wait_once, true)) return false;
        if (no_turn_ != 0) return true;
    }
    return true;
}

turn_lock::~turn_lock() { end(); }

}  // namespace daqsplit
