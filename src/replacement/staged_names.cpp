#include "replacement/staged_names.h"

#include "system/platform.h"

namespace daqsplit {
namespace {

constexpr std::string_view PREFIX = "daqsplit-";
constexpr std::string_view LOCK_SUFFIX = ".lock";
constexpr std::string_view RECORD_SUFFIX = ".record";

// `PREFIX`, `file` and `suffix`, or, where that is longer than a name may
// be, `PREFIX`, a hash of `file` and `suffix`: still one per section file.
std::string beside(std::string_view file, std::string_view suffix)
{
    std::string name = std::string(PREFIX).append(file).append(suffix);
    if (name.size() > NAME_MAX_BYTES) name = std::string(PREFIX) + name_hash(file) + std::string(suffix);
    return name;
}

bool has_shape(std::string_view path, std::string_view suffix)
{
    std::string_view file = path.substr(directory_length(path));
    return file.size() > PREFIX.size() + suffix.size() && file.substr(0, PREFIX.size()) == PREFIX &&
           file.substr(file.size() - suffix.size()) == suffix;
}

// Takes one or more digits from the front of `text`.
bool take_digits(std::string_view& text)
{
    size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    text.remove_prefix(n);
    return n > 0;
}

}  // namespace

std::string staged_stem(std::string_view target_file)
{
    // Room for the process, the counter, an attempt and the suffix.
    constexpr size_t ROOM = 48;
    bool long_name = target_file.size() + ROOM > NAME_MAX_BYTES;
    return std::string(PREFIX) + (long_name ? name_hash(target_file) : std::string(target_file)) + "-";
}

bool is_staged_name(std::string_view name, std::string_view target_file, std::string_view suffix)
{
    std::string stem = staged_stem(target_file);
    if (name.substr(0, stem.size()) != stem) return false;
    name.remove_prefix(stem.size());
    if (!take_digits(name) || name.substr(0, 1) != "-") return false;
    name.remove_prefix(1);
    if (!take_digits(name)) return false;
    if (name.substr(0, 1) == "-") {
        name.remove_prefix(1);
        if (!take_digits(name)) return false;
    }
    return name == suffix;
}

std::string lock_file_name(std::string_view target_file) { return beside(target_file, LOCK_SUFFIX); }

std::string record_file_name(std::string_view target_file, unsigned user)
{
    return beside(target_file, "." + std::to_string(user) + std::string(RECORD_SUFFIX));
}

bool is_lock_name(std::string_view path) { return has_shape(path, LOCK_SUFFIX); }

bool is_record_name(std::string_view path) { return has_shape(path, RECORD_SUFFIX); }

bool is_plain_name(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && directory_length(name) == 0;
}

}  // namespace daqsplit
