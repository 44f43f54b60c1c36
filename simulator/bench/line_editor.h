// The line being typed at the bench's console, kept by the bench itself rather than by the
// console, so that the lines it prints meanwhile (changes of the block, commands received) go
// above the typed line instead of through it: the typed line is wiped, the line printed, and
// the prompt with what was typed so far written again below it.
//
// Portable: it says what to write for each key and each printed line; bench_mode.cpp reads
// the keys and writes the text, under one lock, on a console with its own echo off.
#pragma once

#include <string>

namespace bench {

class LineEditor {
  public:
    explicit LineEditor(std::string prompt) : prompt_(std::move(prompt)) {}

    struct Typed {
        std::string echo;        // what to write for the key
        bool lineDone = false;   // Enter: `line` is the line typed
        bool inputEnded = false; // Ctrl-D or Ctrl-Z on an empty line
        std::string line;
    };
    // One key's character: printable ASCII is added, Backspace (8 or 127) takes the last one
    // back, Escape wipes the line, Enter (CR or LF) ends it; anything else is ignored.
    Typed key(char c);

    // The prompt and what was typed so far, unless they are shown already (after Enter they
    // are not, until the bench asks for the next line).
    std::string prompt();
    // What to write to print `line` (without its line end) above the typed line.
    std::string printAbove(const std::string& line) const;

    const std::string& typed() const { return typed_; }

  private:
    std::string wipe() const;

    std::string prompt_;
    std::string typed_;
    bool shown_ = false; // the prompt and typed_ are on the screen's last line
};

} // namespace bench
