#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "front_end/console.h"
#include "front_end/front_end.h"
#include "front_end/messages.h"
#include "text_stream/text_input.h"
#include "text_stream/text_output.h"

namespace daqsplit {
namespace {

TEST(FrontEnd, AConsoleWindowOfItsOwnWaitsForEnterAfterTheUsageLine)
{
    // Two files dragged onto the program: the usage line would vanish
    // with its window.
    for (bool own_window : {true, false}) {
        SCOPED_TRACE(own_window);
        std::FILE* errors = std::tmpfile();
        ASSERT_NE(errors, nullptr);
        std::string dialogue;
        text_output out(&dialogue);
        text_input in("\nlater");
        console io{in, out, fileno(errors)};
        io.own_window = own_window;
        const char* const argv[] = {"daqsplit", "a.prb", "b.prb"};
        EXPECT_EQ(run_front_end(3, argv, io), EXIT_PROBLEM);
        out.flush();
        EXPECT_EQ(dialogue, own_window ? CLOSE_WINDOW_PROMPT : "");
        // The line was taken; what was typed after it stays.
        EXPECT_EQ(in.peek(), own_window ? 'l' : '\n');
        std::fclose(errors);
    }
}

}  // namespace
}  // namespace daqsplit
