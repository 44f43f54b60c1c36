#include "app/status_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

TEST(StatusLine, EachCodeGetsItsLineByTheLow16Bits) {
    struct Case {
        std::uintptr_t firstParameter;
        const char* line;
    };
    const Case cases[] = {
        {0x801E, "Status : FSUIPC NOT OK"},
        {0x801F, "Status : IFLY SDK NOT OK"},
        {0x8020, "Status : IFLY CDU SDK NOT OK"},
        {0x8021, "Status : IFLY NOT OK"},
        {0x18020, "Status : IFLY CDU SDK NOT OK"},
        {0xFFFF801E, "Status : FSUIPC NOT OK"},
        {0x7FFF0021 + 0x8000, "Status : IFLY NOT OK"},
        {0x8014, "Status : INTERFACE NOT OK"},
        {0, "Status : INTERFACE NOT OK"},
        {0x801D, "Status : INTERFACE NOT OK"},
        {0x8022, "Status : INTERFACE NOT OK"},
        {0x001E, "Status : INTERFACE NOT OK"},
        {0x801E0000, "Status : INTERFACE NOT OK"},
        {~std::uintptr_t{0}, "Status : INTERFACE NOT OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstParameter);
        EXPECT_STREQ(statusLine(c.firstParameter), c.line);
    }
}

TEST(LogCut, CutsTheFewestWholeLinesThatMakeRoom) {
    struct Case {
        const char* name;
        std::string log;
        std::size_t appended;
        std::size_t bound;
        std::size_t cut;
    };
    const Case cases[] = {
        {"empty log", "", 10, 20, 0},
        {"fits with room", "ab\r\n", 10, 20, 0},
        {"fits exactly", "abcdefgh\r\n", 10, 20, 0},
        {"one over: first line goes", "abcdefgh\r\nxy\r\n", 10, 23, 10},
        {"cut ends inside the second line", "ab\r\ncdefgh\r\nxy\r\n", 10, 14, 12},
        {"cut ends on a line end", "ab\r\ncd\r\nef\r\n", 4, 12, 4},
        {"cut must pass a CR LF", "ab\r\ncd\r\nef\r\n", 5, 12, 8},
        {"all lines go", "ab\r\ncd\r\n", 8, 8, 8},
        {"appended longer than the bound", "ab\r\n", 30, 20, 4},
        {"appended longer than the bound, empty log", "", 30, 20, 0},
        {"no line end at all", "abcdefgh", 10, 12, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logCutLength(c.log, c.appended, c.bound), c.cut);
    }
}

// The log as the window keeps it, line after line: never past the bound, the newest line
// always last, the lines kept a run of whole lines that ends with the newest.
TEST(LogCut, AWindowLogStaysBoundedAndEndsWithTheNewestLine) {
    const std::size_t bound = 600;
    std::string log;
    std::vector<std::string> sent;
    for (int i = 0; i < 3000; ++i) {
        const std::string line = "Status : line " + std::to_string(i) + std::string(i % 37, '.');
        const std::size_t appended = line.size() + LOG_LINE_END.size();
        log.erase(0, logCutLength(log, appended, bound));
        log += line;
        log += LOG_LINE_END;
        sent.push_back(line);

        ASSERT_LE(log.size(), bound) << "after line " << i;
        // Split the log back into lines and match them against the newest ones sent.
        std::vector<std::string> kept;
        for (std::size_t start = 0; start < log.size();) {
            const std::size_t end = log.find(LOG_LINE_END, start);
            ASSERT_NE(end, std::string::npos);
            kept.push_back(log.substr(start, end - start));
            start = end + LOG_LINE_END.size();
        }
        ASSERT_FALSE(kept.empty());
        for (std::size_t k = 0; k < kept.size(); ++k) {
            ASSERT_EQ(kept[kept.size() - 1 - k], sent[sent.size() - 1 - k]) << "after line " << i;
        }
        // Only as much as needed went: one more old line would not have fitted.
        if (kept.size() < sent.size()) {
            const std::string& dropped = sent[sent.size() - 1 - kept.size()];
            ASSERT_GT(log.size() + dropped.size() + LOG_LINE_END.size(), bound);
        }
    }
}

TEST(LogCut, BoundStaysUnderTheEditControlsLimit) {
    // Past Wine's default EDIT limit of 30,000 characters appending fails and the log
    // freezes.
    EXPECT_LE(LOG_BOUND + 100, 30000u);
}
