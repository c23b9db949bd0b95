#include "replacement/turn_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sys/stat.h>
#include <tuple>
#include <utility>

#include "replacement/staged_names.h"
#include "system/platform.h"
#include "system/sys_io.h"

namespace daqsplit {

std::string turn_lock::lock_path(const std::string& place)
{
    size_t directory = directory_length(place);
    return place.substr(0, directory) + lock_file_name(std::string_view(place).substr(directory));
}

bool turn_lock::holds(const std::string& path) const
{
    return std::any_of(locks_.begin(), locks_.end(), [&](const auto& l) { return l->path == path; });
}

bool turn_lock::take(const std::vector<std::string>& files, const std::function<void()>& waiting)
{
    // One order for every run: by which folder a lock file lies in, then
    // by its name, however each run spells its way there. Beside the link
    // itself where it is not followed: the conversion then refuses it, and
    // nothing is made where it leads.
    struct turn {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::string name;
        std::string path;

        auto key() const { return std::tie(device, inode, name); }
    };
    std::vector<turn> turns;
    for (const std::string& file : files) {
        turn t;
        t.path = lock_path(final_target(file).place);
        t.name = t.path.substr(directory_length(t.path));
        struct stat folder;
        if (folder_state(t.path, folder) == 0) {
            t.device = static_cast<std::uint64_t>(folder.st_dev);
            t.inode = static_cast<std::uint64_t>(folder.st_ino);
        }
        turns.push_back(std::move(t));
    }
    std::sort(turns.begin(), turns.end(), [](const turn& a, const turn& b) { return a.key() < b.key(); });
    turns.erase(std::unique(turns.begin(), turns.end(), [](const turn& a, const turn& b) { return a.key() == b.key(); }),
                turns.end());
    // Told once, however many turns are waited for.
    bool told = false;
    auto wait_once = [&] {
        if (!told && waiting) waiting();
        told = true;
    };
    for (turn& t : turns) {
        if (!take_one(std::move(t.path), wait_once, true)) return false;
        if (no_turn_ != 0) return true;
    }
    return true;
}

bool turn_lock::take_at_once(const std::string& path)
{
    if (holds(path)) return true;
    size_t before = locks_.size();
    if (take_one(path, {}, false) && locks_.size() > before) return true;
    // Another conversion is at work on it, or it is no lock file: left to
    // whoever may.
    refused_.clear();
    no_turn_ = 0;
    no_turn_name_.clear();
    return false;
}

turn_lock::~turn_lock() { end(); }

}  // namespace daqsplit
