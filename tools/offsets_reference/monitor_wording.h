// The monitor's words for what the connector did: each published change, input move and
// command said in the offset reference's own terms, from the same lines that print
// docs/offsets.md, so that the two never disagree.
#pragma once

#include "connector/monitor_feed.h"
#include "tools/offsets_reference/reference.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace monitor {

// One thing that changed: a bit of an indicator byte, or a whole offset. Learn keeps one
// per offset and bit.
struct Item {
    std::uint32_t offset = 0;
    int bit = -1;         // 0..7 for a bit of an indicator byte; -1 for the whole offset
    std::string position; // the SDK position it comes from; empty: none
    std::string before;   // "off", "on", "185", "blank (65535)", ...
    std::string after;
};

// The words of one record.
struct Words {
    std::uint32_t offset = 0; // the offset; for a command, where it came from
    std::string kind;         // "lights", "display", "value", "input", "command", ...
    std::string text;         // what happened
    std::string positions;    // the SDK positions it comes from, ", " between them
    std::vector<Item> items;  // what changed, for Learn (none for a command)
};

class Wording {
  public:
    explicit Wording(reference::Mode mode);
    Words words(const MonitorRecord& record) const;
    const std::string& modeName() const { return mode_.name; }

  private:
    struct Place {
        const reference::Line* block = nullptr;
        std::vector<const reference::Line*> bits;
    };
    Words change(const MonitorRecord& record) const;
    Words input(const MonitorRecord& record) const;
    Words command(const MonitorRecord& record) const;
    const Place* place(std::uint32_t offset) const;

    reference::Mode mode_;
    std::map<std::uint32_t, Place> places_;
};

// A display's number as the reference spells it: "12345", "blank (65535)", "all eights
// (65534)", "-500 (negative, 0xFE0C)". `value` is the whole number published (`whole`; its
// low 16 bits are the offset's word), or the bare word where the whole is not known.
std::string displayNumber(std::int32_t value, const reference::Line& line, bool whole = false);

// "09:26:53.120": a time of day given in milliseconds since midnight.
std::string timeOfDay(std::uint32_t msOfDay);

} // namespace monitor
