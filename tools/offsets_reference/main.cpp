// offsets_reference: prints the offset reference from the program's own tables.
//
//   offsets_reference markdown      docs/offsets.md to stdout
//   offsets_reference csv           docs/offsets.csv to stdout
//   offsets_reference --write DIR   writes DIR/offsets.md and DIR/offsets.csv
//   offsets_reference --check DIR   exit 1 when DIR/offsets.md or DIR/offsets.csv is not
//                                   what the tool prints (the test that keeps them current)
#include "tools/offsets_reference/reference.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// How a file that no longer matches is brought up to date.
constexpr const char* REGENERATE =
    "scripts/offsets (or: cmake --build --preset native --target offsets_docs)";

struct File {
    const char* name;
    std::string text;
};

// Opened in binary so that line ends are compared byte for byte. When the file cannot be opened,
// `text` is left as it was.
bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Line `n` (from 1) of `text`, without its newline; empty past the end.
std::string lineOf(const std::string& text, std::size_t n) {
    std::istringstream lines(text);
    std::string line;
    // The loop has no step of its own: ++i counts the line just read. For n = 2 the first line
    // makes i 1, the second makes it 2 and is returned.
    for (std::size_t i = 0; i < n && std::getline(lines, line);)
        if (++i == n) return line;
    return {};
}

// When one text is the start of the other, this is the line where the shorter one ends: "a\n" and
// "a\nb" give 2, and lineOf then shows an empty line for the shorter.
std::size_t firstDifferentLine(const std::string& a, const std::string& b) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
        if (a[i] == '\n') ++line;
    return line;
}

int check(const std::string& dir, const File (&files)[2]) {
    int status = 0;
    // Goes on after a mismatch, so that one run reports both files.
    for (const File& file : files) {
        const std::string path = dir + "/" + file.name;
        std::string committed;
        if (!readFile(path, committed)) {
            std::cerr << path << " is missing.\n";
            status = 1;
        } else if (committed != file.text) {
            const std::size_t n = firstDifferentLine(committed, file.text);
            std::cerr << path << " differs from what offsets_reference prints, from line " << n
                      << ":\n  file: " << lineOf(committed, n)
                      << "\n  tool: " << lineOf(file.text, n) << "\n";
            status = 1;
        }
    }
    if (status != 0)
        std::cerr << "The tables changed, or the files were edited by hand. Write both files "
                     "again with:\n  "
                  << REGENERATE << "\n";
    return status;
}

int write(const std::string& dir, const File (&files)[2]) {
    for (const File& file : files) {
        const std::string path = dir + "/" + file.name;
        std::ofstream out(path, std::ios::binary);
        out << file.text;
        // Tested after the output, which covers a failed open as well: writing to a stream that is
        // not open leaves it failed.
        if (!out) {
            std::cerr << "cannot write " << path << "\n";
            return 1;
        }
        std::cout << "wrote " << path << "\n";
    }
    return 0;
}

int usage() {
    std::cerr << "usage: offsets_reference markdown | csv | --write DIR | --check DIR\n";
    // Differs from the 1 of a failed check, so a caller can tell a wrong command line from files
    // that are out of date.
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<reference::Mode> modes = {reference::reference737(),
                                                reference::reference747()};
    // The problems of both modes are printed before the program gives up. This comes ahead of any
    // output, so --write cannot replace good files with a faulty map.
    bool faulty = false;
    for (const reference::Mode& mode : modes)
        for (const std::string& problem : mode.problems) {
            std::cerr << mode.name << " mode: " << problem << "\n";
            faulty = true;
        }
    if (faulty) {
        std::cerr << "The tables do not make one map of the block; no reference printed.\n";
        return 1;
    }

    // The order counts: the branches below take Markdown as files[0] and CSV as files[1]. Both
    // texts are built whichever command was given.
    const File files[2] = {{"offsets.md", reference::markdown(modes)},
                           {"offsets.csv", reference::csv(modes)}};
    if (argc == 2 && std::strcmp(argv[1], "markdown") == 0) {
        std::cout << files[0].text;
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "csv") == 0) {
        std::cout << files[1].text;
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) return write(argv[2], files);
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return check(argv[2], files);
    return usage();
}
