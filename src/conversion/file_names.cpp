#include "conversion/file_names.h"

#include "text_stream/platform.h"

namespace daqsplit {

void make_file_names(std::string_view base, std::string& measurement, std::string& anode,
                     std::string& cathode_n, std::string& cathode_p)
{
    make_input_name(base, ".prb", measurement);
    make_output_name(base, "and_", anode);
    make_output_name(base, "caN_", cathode_n);
    make_output_name(base, "caP_", cathode_p);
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
