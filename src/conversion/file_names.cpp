#include "conversion/file_names.h"

#include "system/platform.h"

namespace daqsplit {

file_names make_file_names(std::string_view base)
{
    file_names names;
    make_input_name(base, ".prb", names.measurement);
    for (size_t i = 0; i < SECTION_COUNT; ++i) make_output_name(base, SECTIONS[i].prefix, names.sections[i]);
    return names;
}

void make_input_name(std::string_view base, std::string_view extension, std::string& name)
{
    name.assign(base);
    name.append(extension);
}

void make_output_name(std::string_view base, std::string_view prefix, std::string& name)
{
    size_t file_part = directory_length(base);
    name.assign(base.substr(0, file_part));
    name.append(prefix);
    name.append(base.substr(file_part));
    name.append(".txt");
}

}  // namespace daqsplit
