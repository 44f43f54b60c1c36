// The two forms of the reference: markdown for people, CSV for spreadsheets and tools.
#include "tools/offsets_reference/reference.h"

#include "links/ifly_sdk.h"

#include <sstream>

namespace reference {

namespace {

// `text` with every `token` replaced by `value`.
std::string replaced(std::string text, const std::string& token, const std::string& value) {
    for (std::size_t at = text.find(token); at != std::string::npos;
         at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
    return text;
}

// Prose wrapped to `width` columns: paragraphs are separated by blank lines, list items
// begin with "- " and go on indented by two; headings stay as they are.
std::string wrapped(const std::string& text, std::size_t width = 92) {
    std::string out;
    std::istringstream lines(text);
    std::vector<std::string> words;
    std::string prefix;
    auto flush = [&] {
        if (words.empty()) return;
        std::string line = prefix;
        for (const std::string& word : words) {
            if (line.size() > prefix.size() && line.size() + 1 + word.size() > width) {
                out += line + "\n";
                line = std::string(prefix.size(), ' ');
            }
            line += (line.size() > prefix.size() ? " " : "") + word;
        }
        out += line + "\n";
        words.clear();
    };
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') {
            flush();
            out += line + "\n";
            continue;
        }
        if (line.rfind("- ", 0) == 0) {
            flush();
            prefix = "- ";
            line = line.substr(2);
        } else if (words.empty()) {
            prefix.clear();
        }
        std::istringstream split(line);
        for (std::string word; split >> word;)
            words.push_back(word);
    }
    flush();
    return out;
}

// The start of the file: what a cockpit builder needs before the maps make sense.
std::string opening() {
    std::string text = R"(# Velmora offset reference

Which FSUIPC offset holds which light, display, value or knob of the iFly aircraft in
Velmora. This file and `docs/offsets.csv` (the same lines, for spreadsheets and tools) are
printed by `tools/offsets_reference` from the program's own tables, and `scripts/offsets`
writes both again; do not edit them by hand.

## How to read this

- **Offsets** are FSUIPC offsets, in hexadecimal: Velmora uses the block 0x9400..0x94FF.
  Your interface software reads and writes them through FSUIPC by offset and size.
- **Size**: a *byte* is one offset; a *word* is two bytes, little-endian: the low byte at
  the offset, the high byte at the next one (0x39 at 0x9430 and 0x30 at 0x9431 read
  0x3039, that is 12345).
- **Direction**: *out* offsets are written by Velmora and read by your hardware (lights,
  displays, values); *in* offsets are written by your hardware and read by Velmora (the
  command offset, encoders, switches); *free* bytes Velmora leaves alone.
- **Type**: U8 is 0..255, U16 0..65535, S16 -32768..32767 in two's complement (0xFFFF is
  -1); *bits* is a byte of lights; a *counter* is a U8 that your hardware counts up and
  down.
- **Bits** are numbered from 0, the lowest (value 1), to 7 (value 128): the light at bit 3
  is on when the byte AND 0x08 is not 0. "bits 0-1" is a small number held in two bits.
- **SDK fields**: SDK+0x018 is the field at byte 0x018 of the iFly 737NG's area
  "{SDK}", SDK2+ a field of "{SDK2}"; SDK744+ and
  SDK744_2+ are fields of the 747's "{SDK747}" and "{SDK747_2}". Every
  field is a 32-bit signed integer (S32) except the 64-bit floating-point fields (F64) that
  several values come from; their lines say F64. Where Velmora knows what a field is (a
  digit of a display, the field an encoder reads), that is said beside its position.
- **When written**: an *out* offset is written when its value changes, and every one of
  them once more each time Velmora connects, so a restarted simulator gets the whole block.
- **Modes**: `Plane` in `Velmora.ini` chooses the mode; each has its own map below.
- **The CSV** has one record for each line of the tables below: the mode, the offset, the
  size in bytes (on a *free* line, the length of the run of free bytes from that offset),
  the direction, the type, the item (a bit, or a command), the source or condition, and the
  meaning.
)";
    text = replaced(text, "{SDK}", SDK737_AREA.name);
    text = replaced(text, "{SDK2}", SDK737_2_AREA.name);
    text = replaced(text, "{SDK747}", SDK747_AREA.name);
    return wrapped(replaced(text, "{SDK747_2}", SDK747_2_AREA.name));
}

// Where the names of the fields are, and how a builder finds the offset of a light or switch
// of the virtual cockpit with the monitor.
std::string findingFields() {
    return wrapped(R"(
## Which light, display or knob is at an SDK position

This reference names each field by its SDK position only. The iFly SDK header that comes
with the aircraft declares the fields of each area in order:
the field at byte 0x034 of the 737's first area is the one at SDK+0x034 here, and its
name there says which light, display or knob it is.

To find an offset by trying it, open Velmora's monitor (View / Monitor... in Velmora's
window) while the simulator runs, press Learn and click the switch or watch the light in
the virtual cockpit: the monitor lists each offset and bit that changed, once, in the order
they changed, with its SDK position and its first and last value (a light: "0x9402 bit 3
(SDK+0x034): first off, last on, 1 change"). Its Changes list shows every change as it
happens, and
Find narrows it to an offset (0x9402), a range (0x9430-0x943F), an SDK position
(SDK+0x034) or any text.
)");
}

// The anchor that markdown viewers give a heading: lower case, spaces as hyphens, other
// punctuation dropped.
std::string anchor(const std::string& title) {
    std::string id = "#";
    for (char c : title) {
        if (c >= 'A' && c <= 'Z')
            id += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            id += c;
        else if (c == ' ')
            id += '-';
    }
    return id;
}

std::string link(const std::string& text, const std::string& title) {
    return "[" + text + "](" + anchor(title) + ")";
}

// One line per mode, linking its sections.
std::string contents(const std::vector<Mode>& modes) {
    std::string text = "\n## Contents\n\n";
    for (const Mode& mode : modes) {
        const std::string title = mode.name + " mode";
        text += "- " + link(title, title) + ":";
        for (std::size_t i = 0; i < mode.sections.size(); ++i) {
            std::string name = mode.sections[i].title;
            // "737 command offset" and "737: the block" are listed as "command offset" and
            // "the block" under their mode.
            const std::size_t space = name.find(' ');
            if (name.rfind(mode.name, 0) == 0 && space != std::string::npos)
                name = name.substr(space + 1);
            text += (i == 0 ? " " : ", ") + link(name, mode.sections[i].title);
        }
        text += "\n";
    }
    return text;
}

std::string direction(const Line& line) {
    switch (line.direction) {
    case Direction::Out:
        return "out";
    case Direction::In:
        return "in";
    case Direction::Free:
        break;
    }
    return "free";
}

std::string offsetCell(const Line& line) {
    if (line.direction == Direction::Free && line.size > 1)
        return hex(line.offset) + ".." + hex(line.offset + line.size - 1);
    return hex(line.offset);
}

std::string sizeCell(const Line& line) {
    if (line.direction == Direction::Free)
        return line.size == 1 ? "byte" : std::to_string(line.size) + " bytes";
    return line.size == 1 ? "byte" : line.size == 2 ? "word" : std::to_string(line.size) + " bytes";
}

std::string row(const std::vector<std::string>& cells) {
    std::string text = "|";
    for (const std::string& cell : cells)
        text += " " + cell + " |";
    return text + "\n";
}

std::string table(const Mode& mode, Table which) {
    std::vector<std::string> header;
    switch (which) {
    case Table::Block:
        header = {"Offset", "Size", "Direction", "Type", "Source", "Meaning"};
        break;
    case Table::Bits:
        header = {"Offset", "Bits", "Source", "Reads"};
        break;
    case Table::Commands:
        header = {"Offset", "Written", "When", "Sent to the aircraft"};
        break;
    }
    std::string text = row(header) + row(std::vector<std::string>(header.size(), "---"));
    for (const Line& line : mode.lines) {
        if (line.table != which) continue;
        if (which == Table::Block)
            text += row({offsetCell(line), sizeCell(line), direction(line), line.type, line.source,
                         line.meaning});
        else
            text += row({hex(line.offset), line.item, line.source, line.meaning});
    }
    return text;
}

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string field = "\"";
    for (char c : text)
        field += c == '"' ? std::string("\"\"") : std::string(1, c);
    return field + "\"";
}

} // namespace

std::string markdown(const std::vector<Mode>& modes) {
    std::string text = opening() + findingFields() + contents(modes);
    for (const Mode& mode : modes) {
        text += "\n## " + mode.name + " mode\n\n" + wrapped(mode.text);
        for (const Section& section : mode.sections) {
            text += "\n### " + section.title + "\n\n" + wrapped(section.text);
            if (section.table) text += "\n" + table(mode, *section.table);
        }
    }
    return text;
}

std::string csv(const std::vector<Mode>& modes) {
    std::string text = "mode,offset,size in bytes (free: the run's length),direction,type,item,"
                       "source or condition,meaning\n";
    for (const Mode& mode : modes)
        for (const Line& line : mode.lines) {
            const std::vector<std::string> fields = {
                mode.name,       hex(line.offset), std::to_string(line.size),
                direction(line), line.type,        line.item,
                line.source,     line.meaning};
            for (std::size_t i = 0; i < fields.size(); ++i)
                text += (i == 0 ? "" : ",") + csvField(fields[i]);
            text += "\n";
        }
    return text;
}

} // namespace reference
