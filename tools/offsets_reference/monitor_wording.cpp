/*
 * Turns one monitor record into a kind, a sentence and a list of changed items, all in the terms
 * of one reference mode. The constructor indexes the mode's lines by offset; words() then hands
 * each record to change(), input() or command() by its kind, and these look the offset up through
 * place(). Phrases are recognised and cut out of the lines' text by their opening words, spaces
 * and colons, so the builders that write those lines and the parsing here have to change together.
 */
#include "tools/offsets_reference/monitor_wording.h"

#include "connector/command_offset.h"
#include "connector/publication.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace monitor {

using reference::Direction;
using reference::hex;
using reference::Line;
using reference::number;
using reference::Table;

namespace {

bool startsWith(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match only at position 0, so the rest of the text is
    // never scanned.
    return text.rfind(prefix, 0) == 0;
}

// The SDK position at the start of a line's source ("SDK+0x018 (bit 2 of 0x9422)" gives
// "SDK+0x018"; a display's "SDK+0x08C..SDK+0x09C" stays whole); empty when it names none.
std::string positionOf(const std::string& source) {
    // Only three letters are compared, so "SDK2+0x..." counts as a position as well, while "the
    // display at 0x9434" gives an empty one.
    if (!startsWith(source, "SDK")) return {};
    // Without a space find gives npos, and substr then keeps the whole text.
    return source.substr(0, source.find(' '));
}

// The first and last bit that a bit line's item covers ("bit 3", "bits 5-7").
bool coversBit(const Line& line, int bit) {
    int first = -1, last = -1;
    // The letters must match before a number is read: "bit 3" fails here at the missing s, and
    // "bits 5-7" fails the pattern below. "bits 5-7" covers 5, 6 and 7.
    if (std::sscanf(line.item.c_str(), "bits %d-%d", &first, &last) == 2)
        return bit >= first && bit <= last;
    if (std::sscanf(line.item.c_str(), "bit %d", &first) == 1) return bit == first;
    return false;
}

// What a meaning says before its first colon: "step encoder", "value", "display number of
// 5 digits".
std::string headOf(const std::string& meaning) {
    // A meaning without a colon comes back whole, because npos reaches to the end.
    return meaning.substr(0, meaning.find(':'));
}
std::string restOf(const std::string& meaning) {
    // Colon and space are both skipped: "value: the S32 field's low 8 bits" gives "the S32 field's
    // low 8 bits".
    const std::size_t colon = meaning.find(": ");
    return colon == std::string::npos ? std::string() : meaning.substr(colon + 2);
}

bool isDisplay(const Line& line) {
    return startsWith(line.meaning, "display number");
}
bool isValue(const Line& line) {
    // The colon belongs to the test: without it "value encoder: ..." would pass as a published
    // value.
    return startsWith(line.meaning, "value:");
}
bool isCounter(const Line& line) {
    return line.type.find("counter") != std::string::npos;
}

// A published value as its type reads it: U8 as 0..255, S16 sign-extended.
std::int32_t asPublished(std::int32_t bytes, const Line& line) {
    // The first cast keeps the low 16 bits, the second reads them as signed: 65036 (0xFE0C)
    // becomes -500.
    if (line.type == "S16") return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes));
    return bytes;
}

std::string joined(const std::vector<std::string>& parts, const char* between) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : between) + part;
    return text;
}

} // namespace

std::string displayNumber(std::int32_t value, const Line& line, bool whole) {
    const std::uint32_t word = static_cast<std::uint32_t>(value) & 0xFFFFu;
    // The test for value >= 0 keeps a whole number of -1 apart from a blank: both have the word
    // 0xFFFF, but -1 falls through to the negative case below.
    if (value >= 0 && word == 65535u) return "blank (" + number(word) + ")";
    // 65534 means all eights only where the line's meaning has the phrase "88888 reads"; on other
    // displays it goes on as a number.
    if (value >= 0 && word == 65534u && line.meaning.find("88888 reads") != std::string::npos)
        return "all eights (" + number(word) + ")";
    // With the whole number published its sign is known. A bare word of 0x8000 or more is
    // negative only on a display with a minus sign of its own: on the others it is a large
    // number (35000 feet).
    const bool signedDisplay = line.meaning.find("negative when") != std::string::npos;
    if (value < 0) return number(value) + " (negative, " + hex(word) + ")";
    // A bare 65036 on a display with a sign gives "-500 (negative, 0xFE0C)"; a whole 40000 stays
    // 40000.
    if (!whole && word >= 0x8000u && signedDisplay)
        return number(static_cast<std::int16_t>(word)) + " (negative, " + hex(word) + ")";
    return number(word);
}

std::string timeOfDay(std::uint32_t msOfDay) {
    // The remainder keeps the hour within 00..23, so the text is 12 characters and fits the
    // buffer. 34013120 gives "09:26:53.120", and 86400000 gives midnight again.
    msOfDay %= 86400000u;
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", msOfDay / 3600000u,
                  msOfDay / 60000u % 60u, msOfDay / 1000u % 60u, msOfDay % 1000u);
    return text;
}

// The loop reads mode_, not the moved-from parameter, since the index keeps pointers into
// mode_.lines. Those lines must not be added to or reordered afterwards.
Wording::Wording(reference::Mode mode) : mode_(std::move(mode)) {
    for (const Line& line : mode_.lines) {
        // Free ranges stay out, so a record on one is worded like an offset that the map does not
        // have. The key is a line's first byte: the second byte of a word finds nothing.
        if (line.table == Table::Block && line.direction != Direction::Free)
            places_[line.offset].block = &line;
        if (line.table == Table::Bits) places_[line.offset].bits.push_back(&line);
    }
}

const Wording::Place* Wording::place(std::uint32_t offset) const {
    const auto found = places_.find(offset);
    // An offset that has bit lines but no block line also gives null, so callers may use block
    // without testing it.
    return found == places_.end() || found->second.block == nullptr ? nullptr : &found->second;
}

Words Wording::words(const MonitorRecord& record) const {
    switch (record.kind) {
    case MonitorKind::Change:
        return change(record);
    case MonitorKind::Input:
        return input(record);
    case MonitorKind::Command:
        return command(record);
    }
    return {};
}

Words Wording::change(const MonitorRecord& record) const {
    Words words;
    words.offset = record.offset;
    const Place* at = place(record.offset);
    if (at == nullptr) {
        // Not in this mode's map: said as bytes, so that nothing is hidden.
        words.kind = "offset";
        words.text = hex(static_cast<std::uint32_t>(record.before)) + " -> " +
                     hex(static_cast<std::uint32_t>(record.after));
        words.items.push_back({record.offset, -1, "",
                               hex(static_cast<std::uint32_t>(record.before)),
                               hex(static_cast<std::uint32_t>(record.after))});
        return words;
    }
    const Line& line = *at->block;
    if (line.type == "bits") {
        words.kind = "lights";
        std::vector<std::string> bits, positions;
        // The exclusive or leaves a 1 where the two bytes differ: 0x05 to 0x0C gives 0x09, so bit
        // 0 went off and bit 3 came on.
        const auto changed = static_cast<std::uint32_t>(record.before ^ record.after);
        for (int bit = 0; bit < 8; ++bit) {
            if ((changed & (1u << bit)) == 0) continue;
            std::string position;
            // The search does not stop at a match: if several lines cover the bit, the last one
            // names it.
            for (const Line* bitLine : at->bits)
                if (coversBit(*bitLine, bit)) position = positionOf(bitLine->source);
            const bool on = (static_cast<std::uint32_t>(record.after) & (1u << bit)) != 0;
            bits.push_back("bit " + std::to_string(bit) + (on ? " on" : " off") + " (" +
                           (position.empty() ? "no field" : position) + ")");
            // A field that counts in several bits is named once.
            if (!position.empty() &&
                std::find(positions.begin(), positions.end(), position) == positions.end())
                positions.push_back(position);
            // A bit gets here only if it changed, so its old state is the opposite of the new one.
            words.items.push_back(
                {record.offset, bit, position, on ? "off" : "on", on ? "on" : "off"});
        }
        words.text = joined(bits, ", ");
        words.positions = joined(positions, ", ");
        return words;
    }
    words.positions = positionOf(line.source);
    std::string before, after;
    if (isDisplay(line)) {
        words.kind = "display";
        // A display is offered as a number: the record holds it whole beside the bytes written,
        // so a digit field below 0 shows as the negative number it made.
        before = displayNumber(record.hasRaw ? truncateToS32(record.rawBefore) : record.before,
                               line, record.hasRaw);
        after = displayNumber(record.hasRaw ? truncateToS32(record.rawAfter) : record.after, line,
                              record.hasRaw);
        words.text = before + " -> " + after;
    } else {
        // Whatever is neither a display nor a value takes its kind from the opening words of its
        // meaning.
        words.kind = isValue(line) ? "value" : headOf(line.meaning);
        before = number(asPublished(record.before, line));
        after = number(asPublished(record.after, line));
        // A value reads like "185 -> 190 U8: the S32 field's low 8 bits".
        words.text = before + " -> " + after + " " + line.type;
        if (isValue(line)) words.text += ": " + restOf(line.meaning);
        if (record.hasRaw)
            words.text +=
                " (field " + number(record.rawBefore) + " -> " + number(record.rawAfter) + ")";
    }
    words.items.push_back({record.offset, -1, words.positions, before, after});
    return words;
}

Words Wording::input(const MonitorRecord& record) const {
    Words words;
    words.offset = record.offset;
    words.kind = "input";
    const Place* at = place(record.offset);
    // An offset without a block line still gets a sentence, such as "byte 3 -> 4"; a known encoder
    // reads "step encoder counter 3 -> 4".
    const std::string what = at == nullptr ? std::string("byte") : headOf(at->block->meaning);
    const bool counter = at != nullptr && isCounter(*at->block);
    const std::string before = number(record.before), after = number(record.after);
    words.text = what + (counter ? " counter " : " ") + before + " -> " + after;
    if (at != nullptr && !at->block->source.empty()) words.text += ", from " + at->block->source;
    words.items.push_back({record.offset, -1, "", before, after});
    return words;
}

Words Wording::command(const MonitorRecord& record) const {
    Words words;
    words.offset = record.offset;
    words.kind = "command";
    std::string from = hex(record.offset);
    // For the command offset, before holds the number that was written; for an input it is the
    // byte's value, as in "(step encoder at 4)".
    if (record.offset == COMMAND_OFFSET) {
        from += " (" + number(record.before) + " written)";
    } else if (const Place* at = place(record.offset)) {
        from += " (" + headOf(at->block->meaning) + (isCounter(*at->block) ? " at " : " ") +
                number(record.before) + ")";
    }
    // Here value holds the selector's position, not a command value. Returning early keeps the
    // words about posting and delivery out of the sentence.
    if (record.way == CommandWay::NotSent) {
        words.text = "command " + number(record.after) + " from " + from +
                     ": nothing sent (the selector at " + number(record.value) +
                     " has no position that way)";
        return words;
    }
    const bool copyData = record.way == CommandWay::CopyData;
    // A WM_COPYDATA command carries two values, a posted one a single value; the delivery result
    // is added to both.
    words.text = "command " + number(record.after) +
                 (copyData ? " values " + number(record.value) + ", " + number(record.value2)
                           : " value " + number(record.value)) +
                 " from " + from + ", " + (copyData ? "sent as WM_COPYDATA" : "posted") +
                 (record.delivered ? ", delivered" : ", NOT delivered");
    return words;
}

} // namespace monitor
