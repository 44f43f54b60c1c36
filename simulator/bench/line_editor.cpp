/*
 * Turns keys and printed lines into the text that keeps a half-typed line intact on screen. key
 * edits typed_ and returns the echo, while prompt and printAbove consult shown_, which Enter and
 * end of input clear and only prompt sets, to tell whether there is a line to redraw.
 */
#include "simulator/bench/line_editor.h"

namespace bench {

namespace {

constexpr char BACKSPACE = 8;
constexpr char DELETE = 127;
constexpr char ESCAPE = 27;
constexpr char CTRL_D = 4;
constexpr char CTRL_Z = 26;

} // namespace

LineEditor::Typed LineEditor::key(char c) {
    Typed typed;
    if (c == '\r' || c == '\n') {
        typed.lineDone = true;
        typed.line = typed_;
        typed.echo = "\r\n";
        typed_.clear();
        shown_ = false;
    } else if (c == BACKSPACE || c == DELETE) {
        if (!typed_.empty()) {
            typed_.pop_back();
            typed.echo = "\b \b";
        }
    } else if (c == ESCAPE) {
        // wipe measures typed_, so it must run before the clear.
        typed.echo = wipe().append(prompt_);
        typed_.clear();
    } else if ((c == CTRL_D || c == CTRL_Z) && typed_.empty()) {
        typed.inputEnded = true;
        typed.echo = "\r\n";
        shown_ = false;
    } else if (c >= ' ' && c < DELETE) {
        typed_ += c;
        typed.echo = std::string(1, c);
    }
    return typed;
}

std::string LineEditor::prompt() {
    if (shown_) {
        return "";
    }
    shown_ = true;
    return std::string(prompt_).append(typed_);
}

std::string LineEditor::printAbove(const std::string& line) const {
    std::string text = shown_ ? wipe() : std::string();
    text.append(line).append("\r\n");
    if (shown_) {
        text.append(prompt_).append(typed_);
    }
    return text;
}

// Back to the line's start over spaces: the console may not know escape sequences.
std::string LineEditor::wipe() const {
    // A 7-character prompt with 3 characters typed makes 12: a carriage return, 10 spaces to blank
    // them, and another return.
    std::string text(prompt_.size() + typed_.size() + 2, ' ');
    text.front() = '\r';
    text.back() = '\r';
    return text;
}

} // namespace bench
