#include "front_end/console.h"

#include <string>

#include "system/platform.h"
#include "system/sys_io.h"
#include "text_stream/text_output.h"

namespace daqsplit {

void write_error_line(console& io, std::string_view line)
{
    io.reported = true;
    write_notice_line(io, line);
}

void write_notice_line(console& io, std::string_view line)
{
    io.out.flush();
    std::string text(line);
    text += ERROR_LINE_END;
    write_all(io.error_fd, text.data(), text.size());  // if it fails, nowhere is left to tell
}

}  // namespace daqsplit
