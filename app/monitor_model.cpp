/*
 * Turns monitor records into lines of text, keeps the newest ones and decides which of them a
 * search matches. MonitorModel::take words a record, puts the line at the front of the changes or
 * the commands and, while Learn is on, folds the record's items into one entry per offset and bit.
 * takeAdded and learnedChanged reset what they report, so a second reader would miss news the
 * first has taken. There is no locking, so calls on one model must not overlap. The functions at
 * the end keep no state.
 */
#include "app/monitor_model.h"

#include "app/status_lines.h"
#include "connector/status.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <utility>

namespace monitor {

using reference::hex;

namespace {

// The cast matters: std::tolower is undefined for negative values, which a plain char above 0x7F
// may have.
std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "0x9402" as a number; false when it is not one.
bool parseHex(const std::string& text, std::uint32_t& value) {
    // At least one digit must follow the prefix, which from_chars does not accept itself and is
    // therefore skipped.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data() + 2, end, value, 16);
    // The whole text must be used up and fit 32 bits. "0x94zz" fails here although `value` already
    // holds 0x94, so callers must not rely on `value` after false.
    return error == std::errc() && at == end;
}

// "SDK2+0x1A70" into its area's prefix (upper case) and field; false when it is not one.
bool parsePosition(const std::string& text, std::string& prefix, std::uint32_t& field) {
    // The area needs at least the three letters of "SDK" before the plus. "sdk2+0x1A70" gives the
    // prefix "SDK2" and the field 0x1A70.
    const std::size_t plus = text.find('+');
    if (plus == std::string::npos || plus < 3) return false;
    std::string area = text.substr(0, plus);
    for (char& c : area)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Searching backwards from position 0 can match only there, so this tests how the area begins.
    if (area.rfind("SDK", 0) != 0) return false;
    if (!parseHex(text.substr(plus + 1), field)) return false;
    prefix = area;
    return true;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // Text of blanks alone ends here; the subtraction below needs a first character that exists.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

// ---- the filter -------------------------------------------------------------------------

Filter::Filter(const std::string& query) {
    // The readings are tried from the strictest to the loosest: range, single offset, position,
    // then plain text. A query that merely resembles an offset, or has a dash in a word, thus ends
    // up as a text search.
    const std::string q = trimmed(query);
    if (q.empty()) return;
    const std::size_t dash = q.find('-');
    if (dash != std::string::npos && parseHex(trimmed(q.substr(0, dash)), first_) &&
        parseHex(trimmed(q.substr(dash + 1)), last_)) {
        // A range typed backwards, "0x943F-0x9430", finds the same lines.
        if (first_ > last_) std::swap(first_, last_);
        kind_ = Kind::Offsets;
        return;
    }
    // A single offset is a range of one. A failed range may have left a number in first_, but this
    // overwrites it, and the position and text kinds do not read it.
    if (parseHex(q, first_)) {
        last_ = first_;
        kind_ = Kind::Offsets;
        return;
    }
    if (parsePosition(q, prefix_, field_)) {
        kind_ = Kind::Position;
        return;
    }
    kind_ = Kind::Text;
    text_ = lower(q);
}

bool Filter::matches(const MonitorLine& line) const {
    switch (kind_) {
    case Kind::All:
        return true;
    case Kind::Offsets:
        // Notes carry offset 0, so an offset filter hides them unless its range includes 0.
        return line.offset >= first_ && line.offset <= last_;
    case Kind::Position: {
        // Each position, or range of them ("SDK+0x08C..SDK+0x09C"), of the line.
        std::size_t at = 0;
        while (at < line.positions.size()) {
            std::size_t end = line.positions.find(", ", at);
            if (end == std::string::npos) end = line.positions.size();
            const std::string one = line.positions.substr(at, end - at);
            const std::size_t dots = one.find("..");
            std::string firstPrefix, lastPrefix;
            std::uint32_t firstField = 0, lastField = 0;
            // Without dots the whole part is parsed and the range is one field wide. For
            // "SDK+0x08C..SDK+0x09C" the fields are 0x08C and 0x09C, so a search for SDK+0x094
            // matches.
            if (parsePosition(one.substr(0, dots), firstPrefix, firstField)) {
                lastPrefix = firstPrefix;
                lastField = firstField;
                if (dots != std::string::npos)
                    parsePosition(one.substr(dots + 2), lastPrefix, lastField);
                if (firstPrefix == prefix_ && field_ >= firstField && field_ <= lastField)
                    return true;
            }
            // Skips the comma and blank; after the last part this lies past the end and stops the
            // loop.
            at = end + 2;
        }
        return false;
    }
    case Kind::Text:
        return lower(line.text).find(text_) != std::string::npos;
    }
    return false;
}

// ---- Learn ------------------------------------------------------------------------------

std::string Learned::text() const {
    std::string line = hex(item.offset);
    // A negative bit is left out of the line.
    if (item.bit >= 0) line += " bit " + std::to_string(item.bit);
    if (!item.position.empty()) line += " (" + item.position + ")";
    line += ": first " + item.before + ", last " + item.after + ", " + std::to_string(changes) +
            (changes == 1 ? " change" : " changes");
    return line;
}

// ---- the model --------------------------------------------------------------------------

MonitorModel::MonitorModel(reference::Mode mode) : wording_(std::move(mode)) {}

void MonitorModel::add(std::deque<MonitorLine>& list, std::size_t& added, MonitorLine line) {
    list.push_front(std::move(line));
    if (list.size() > KEPT) list.pop_back();
    // Capped because lines may be pushed out before anyone asks for them: after 6000 additions the
    // list holds 5000, and so does the count.
    added = std::min(added + 1, list.size());
}

void MonitorModel::learn(const Item& item) {
    for (Learned& entry : learned_) {
        if (entry.item.offset != item.offset || entry.item.bit != item.bit) continue;
        // `before` stays untouched. A value going from 0 to 1 and then from 1 to 5 ends as before
        // 0, after 5, with 2 changes.
        entry.item.after = item.after;
        ++entry.changes;
        learnedChanged_ = true;
        return;
    }
    learned_.push_back({item, 1});
    learnedChanged_ = true;
}

void MonitorModel::take(const MonitorRecord& record, std::uint32_t msOfDay) {
    const Words words = wording_.words(record);
    MonitorLine line;
    line.offset = words.offset;
    line.positions = words.positions;
    if (record.kind == MonitorKind::Command) {
        line.text = timeOfDay(msOfDay) + "  " + words.text;
        add(commands_, addedCommands_, std::move(line));
        // Commands leave here, so they never reach Learn.
        return;
    }
    line.text =
        timeOfDay(msOfDay) + "  " + hex(words.offset) + "  " + words.kind + "  " + words.text;
    // Lines of kind "lights" omit the positions from their text, but line.positions still has them
    // for a position search.
    if (!words.positions.empty() && words.kind != "lights")
        line.text += "  from " + words.positions;
    add(changes_, addedChanges_, std::move(line));
    if (learning_)
        for (const Item& item : words.items)
            learn(item);
}

void MonitorModel::noteDropped(std::uint32_t count, std::uint32_t msOfDay) {
    if (count == 0) return;
    add(changes_, addedChanges_,
        {0, "",
         timeOfDay(msOfDay) + "  " + std::to_string(count) +
             " lines dropped: the buffer was full (paused, or more than it holds between two "
             "looks)"});
}

void MonitorModel::clear() {
    changes_.clear();
    commands_.clear();
    // The counts must go with the lists, or takeAdded would report lines that are no longer there.
    // learning_ is kept, so Learn carries on with an empty list.
    addedChanges_ = addedCommands_ = 0;
    learned_.clear();
    learnedChanged_ = true;
}

void MonitorModel::setLearning(bool on) {
    learning_ = on;
    // Happens both ways: turning Learn off also discards what it gathered.
    learned_.clear();
    learnedChanged_ = true;
}

std::vector<MonitorLine> MonitorModel::learnedLines() const {
    std::vector<MonitorLine> lines;
    for (const Learned& entry : learned_)
        lines.push_back({entry.item.offset, entry.item.position, entry.text()});
    return lines;
}

void MonitorModel::takeAdded(std::size_t& changes, std::size_t& commands) {
    changes = addedChanges_;
    commands = addedCommands_;
    addedChanges_ = addedCommands_ = 0;
}

bool MonitorModel::learnedChanged() {
    return std::exchange(learnedChanged_, false);
}

// ---- what the window needs besides ------------------------------------------------------

std::uint32_t msOfDayAt(std::uint32_t nowMsOfDay, std::uint64_t nowTick, std::uint64_t eventTick) {
    constexpr std::uint64_t DAY = 86400000u;
    // An event tick later than now counts as happening now; the unsigned difference would
    // otherwise wrap.
    const std::uint64_t ago = nowTick >= eventTick ? (nowTick - eventTick) % DAY : 0;
    // Adding a day first keeps the subtraction from going below zero across midnight. At 1000 ms
    // after midnight, an event 5000 ms ago gives 86396000, which is 23:59:56 of the day before.
    return static_cast<std::uint32_t>((nowMsOfDay + DAY - ago) % DAY);
}

std::string statusText(std::int32_t status, double passesPerSecond, std::uint32_t failedExchanges,
                       std::uint32_t connects, std::int64_t msSinceLastChange,
                       std::uint32_t dropped) {
    std::string connection = status == 0 ? "not connected yet"
                             : status == STATUS_INTERFACE_OK
                                 ? LINE_INTERFACE_OK
                                 : statusLine(static_cast<std::uintptr_t>(status));
    // Drops the 9 characters of the prefix, so "Status : LOADING" would read "LOADING".
    if (connection.rfind("Status : ", 0) == 0) connection = connection.substr(9);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.0f", passesPerSecond);
    // The first connection is not a reconnect: 3 connects give 2, and 0 stays 0 instead of
    // wrapping round.
    const std::uint32_t reconnects = connects > 0 ? connects - 1 : 0;
    std::string text = connection + " | " + rate + " passes/s | " +
                       std::to_string(failedExchanges) + " failed exchanges | " +
                       std::to_string(reconnects) +
                       (reconnects == 1 ? " reconnect" : " reconnects") + " | last change ";
    // A negative time means that no change has been seen.
    if (msSinceLastChange < 0) {
        text += "none yet";
    } else {
        // Whole seconds: the line then changes once a second, not at every look.
        text += std::to_string(msSinceLastChange / 1000) + " s ago";
    }
    if (dropped > 0) text += " | " + std::to_string(dropped) + " dropped";
    return text;
}

std::string clipboardText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace monitor
