#include "front_end/dialogue.h"

#include <cstring>

#include "front_end/console.h"
#include "front_end/messages.h"
#include "text_stream/text_input.h"
#include "text_stream/text_output.h"

namespace daqsplit {
namespace {

// Skips white space across lines; returns the first other character, not
// taken, or END.
int skip_white_space(text_input& in)
{
    int c = in.peek();
    while (is_white_space(c)) {
        in.take();
        c = in.peek();
    }
    return c;
}

// Takes characters up to the next white space, which stays unread.
std::string read_word(text_input& in)
{
    std::string word;
    for (int c = skip_white_space(in); c != text_input::END && !is_white_space(c); c = in.peek()) {
        in.take();
        word += static_cast<char>(c);
    }
    return word;
}

}  // namespace

// Two characters decide, so "-help" and "-quit" work too, and a base name such as "-q1" counts as
// a request to quit.
bool is_request(const char* word, const char* request) { return std::strncmp(word, request, 2) == 0; }

bool ask_base_name(console& io, std::string& base)
{
    for (;;) {
        io.out.write("Enter the .prb file base name (leave off .prb), \n");
        io.out.write("enter '-h' for help, or enter '-q' to quit: ");
        base = read_word(io.in);
        if (base.empty()) return false;  // console input ended
        // Anything but a help request ends the loop: "-q" returns false, "run7" returns true.
        if (!is_request(base.c_str(), "-h")) return !is_request(base.c_str(), "-q");
        print_help(io.out);
    }
}

void print_help(text_output& out)
{
    static const char* const HELP[] = {
        "\nThis program takes a file of type '.prb'\n",
        "output from the probestation DAQ system, and produces\n",
        "three comma delimited text files containing the data\n",
        "of the anode and both cathode measurements.\n\n",
        "It assumes that measurements have been taken for all three\n",
        "types of measurements, and that only one run through each\n",
        "type of measurement was taken.\n\n",
        "The input file must have the extention '.prb'\n",
        "and the output files will be named and_<base>.txt,\n",
        "caN_<base>.txt, and caP_<base>.txt, ",
        "where the input is <base>.prb.\n\n",
        "From the command line use \n\ndaqsplit <base>\n\n",
        "or, for multiple files, run daqsplit without arguments and follow\n",
        "the prompts.\n\n",
    };
    for (const char* text : HELP) out.write(text);
}

void wait_for_enter(console& io)
{
    io.out.write(CLOSE_WINDOW_PROMPT);
    drop_rest_of_line(io);
}

void drop_rest_of_line(console& io)
{
    for (int c = io.in.get(); c != text_input::END && c != '\n'; c = io.in.get()) {
    }
}

bool ask_convert_another(console& io)
{
    io.out.write("Convert another file (y/n)? ");
    std::string word = read_word(io.in);
    io.out.put('\n');
    return !word.empty() && (word[0] == 'y' || word[0] == 'Y');
}

}  // namespace daqsplit
