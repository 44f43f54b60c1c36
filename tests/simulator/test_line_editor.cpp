// The console's typed line kept by the bench: keys edit it, and a line printed while it is
// typed goes above it, the prompt and the typed text written again below.
#include "simulator/bench/line_editor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bench::LineEditor;

std::string typeKeys(LineEditor& editor, const std::string& keys) {
    std::string echo;
    for (const char c : keys) {
        echo += editor.key(c).echo;
    }
    return echo;
}

TEST(LineEditor, KeysEditTheLineAndEnterHandsItOver) {
    LineEditor editor("> ");
    EXPECT_EQ(editor.prompt(), "> ");
    EXPECT_EQ(editor.prompt(), "") << "shown already";
    EXPECT_EQ(typeKeys(editor, "cmd 1x\b"), "cmd 1x\b \b");
    EXPECT_EQ(editor.key('\x7F').echo, "\b \b") << "DEL takes one back too";
    EXPECT_EQ(editor.typed(), "cmd ");
    EXPECT_EQ(typeKeys(editor, "\t\x01"
                               "5"),
              "5")
        << "other control keys are ignored";
    const LineEditor::Typed enter = editor.key('\r');
    EXPECT_TRUE(enter.lineDone);
    EXPECT_EQ(enter.line, "cmd 5");
    EXPECT_EQ(enter.echo, "\r\n");
    EXPECT_EQ(editor.key('\b').echo, "") << "nothing to take back";

    typeKeys(editor, "ab");
    EXPECT_EQ(editor.prompt(), "> ab") << "what was typed before the prompt came";
    EXPECT_EQ(editor.key('\x1B').echo, "\r    \r> ") << "Escape wipes the line";
    EXPECT_EQ(editor.typed(), "");
    EXPECT_FALSE(editor.key('\x04').lineDone);
    EXPECT_TRUE(LineEditor("> ").key('\x1A').inputEnded) << "Ctrl-Z on an empty line";
    LineEditor typing("> ");
    typing.key('x');
    EXPECT_FALSE(typing.key('\x04').inputEnded) << "not while a line is typed";
}

TEST(LineEditor, LinesPrintedWhileTypingGoAboveTheTypedLine) {
    LineEditor editor("bench> ");
    EXPECT_EQ(editor.printAbove("before the prompt"), "before the prompt\r\n");
    editor.prompt();
    typeKeys(editor, "set SDK+0x0");
    // Wiped over its whole width, the line printed, the prompt and the typed text again.
    EXPECT_EQ(editor.printAbove("    1.234  0x94F8  input   byte 0x06"),
              "\r" + std::string(18, ' ') + "\r    1.234  0x94F8  input   byte 0x06\r\n" +
                  "bench> set SDK+0x0");
    typeKeys(editor, "18 1");
    EXPECT_EQ(editor.key('\n').line, "set SDK+0x018 1") << "the line is whole";
    EXPECT_EQ(editor.printAbove("    1.300  set SDK+0x018 (S32) = 1"),
              "    1.300  set SDK+0x018 (S32) = 1\r\n")
        << "no prompt shown: printed as it is";
}

} // namespace
