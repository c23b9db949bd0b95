#include "conversion/file_names.h"

#include "system/platform.h"
#include "system/sys_io.h"
#include "text_stream/char_class.h"

namespace daqsplit {
namespace {

constexpr std::string_view SUFFIX = ".prb";
constexpr std::string_view CAPITAL_SUFFIX = ".PRB";

// Whether `name` is more than `suffix` and ends in it, in any case.
bool ends_in(std::string_view name, std::string_view suffix)
{
    return name.size() > suffix.size() && same_but_case(name.substr(name.size() - suffix.size()), suffix);
}

// Whether `name` ends in the measurement file suffix, in any case.
bool has_suffix(std::string_view name) { return ends_in(name, SUFFIX); }

// The measurement file's name: the base and its suffix.
void make_input_name(std::string_view base, std::string_view extension, std::string& name)
{
    name.assign(base);
    name.append(extension);
}

// A section file's name: the prefix goes before the base's file part.
void make_output_name(std::string_view base, std::string_view prefix, std::string& name)
{
    size_t file_part = directory_length(base);
    // This overwrites name before base is read again, so base must not be a view into name.
    name.assign(base.substr(0, file_part));
    name.append(prefix);
    name.append(base.substr(file_part));
    name.append(".txt");
}

bool is_section_file_name(std::string_view name)
{
    for (const section& s : SECTIONS) {
        if (name.substr(0, std::string_view(s.prefix).size()) == s.prefix) return true;
    }
    return false;
}

}  // namespace

file_names make_file_names(std::string_view base)
{
    file_names names;
    make_input_name(base, SUFFIX, names.measurement);
    for (size_t i = 0; i < SECTION_COUNT; ++i) make_output_name(base, SECTIONS[i].prefix, names.sections[i]);
    return names;
}

std::vector<file_names> candidate_names(std::string_view base)
{
    std::vector<file_names> names{make_file_names(base)};
    if (FILE_NAMES_HAVE_CASE) {
        names.push_back(make_file_names(base));
        make_input_name(base, CAPITAL_SUFFIX, names.back().measurement);
    }
    if (has_suffix(base)) {
        names.push_back(make_file_names(base.substr(0, base.size() - SUFFIX.size())));
        // Keeps the suffix as typed: "run7.Prb" is opened under that name, while its section names
        // come from "run7".
        names.back().measurement.assign(base);
    }
    return names;
}

std::string missing_measurement_name(std::string_view base)
{
    return has_suffix(base) ? std::string(base) : make_file_names(base).measurement;
}

nearby_file nearby_measurement(std::string_view base)
{
    if (has_suffix(base)) base = base.substr(0, base.size() - SUFFIX.size());
    size_t folder = directory_length(base);
    std::string_view file = base.substr(folder);
    std::vector<std::string> names;
    if (sys.list_folder(std::string(base.substr(0, folder)).c_str(), names) != 0) return {};
    std::string expected = std::string(file) + std::string(SUFFIX);
    nearby_file found;
    // The likeliest first: a suffix in another case, then a name in another
    // case, then a text file's suffix after it.
    auto consider = [&](const std::string& name, nearby_file::kind differs) {
        if (found.differs == nearby_file::kind::none || differs < found.differs) {
            found = {std::string(base.substr(0, folder)) + name, differs};
        }
    };
    for (const std::string& name : names) {
        if (FILE_NAMES_HAVE_CASE && name.size() == expected.size() && has_suffix(name)) {
            if (name.compare(0, file.size(), file) == 0) {
                consider(name, nearby_file::kind::suffix_case);
            } else if (same_but_case(name, expected)) {
                consider(name, nearby_file::kind::name_case);
            }
        }
        bool same_file_part = !FILE_NAMES_HAVE_CASE || name.compare(0, file.size(), file) == 0;
        if (same_file_part && same_but_case(name, expected + ".txt")) {
            consider(name, nearby_file::kind::text_suffix);
        }
        // The text file's whole name given ("nb.prb.txt", "run7.txt"), but
        // a section file's, which is no measurement file.
        bool same_name = FILE_NAMES_HAVE_CASE ? name == file : same_but_case(name, file);
        if (same_name && ends_in(name, ".txt") && !is_section_file_name(name)) {
            consider(name, nearby_file::kind::text_suffix);
        }
    }
    return found;
}

}  // namespace daqsplit
