// What the monitor window shows, apart from the window itself: the Changes and Commands lines
// made from the feed's records (newest first, a bounded number kept), Learn's list of what
// changed, once each, and the Find filter. Portable; the window (monitor_window.cpp) only
// puts it on screen.
#pragma once

#include "connector/monitor_feed.h"
#include "tools/offsets_reference/monitor_wording.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace monitor {

struct MonitorLine {
    std::uint32_t offset = 0; // the offset (a command: where it came from); 0: a note
    std::string positions;    // SDK positions, ", " between them
    std::string text;         // the whole line as shown and copied
};

// The Find box: an offset ("0x9402"), a range ("0x9430-0x943F"), an SDK position
// ("SDK+0x034", also found inside a display's range of fields) or any text of the lines
// (letter case ignored). Empty shows everything.
class Filter {
  public:
    Filter() = default;
    explicit Filter(const std::string& query);
    bool matches(const MonitorLine& line) const;

  private:
    enum class Kind { All, Offsets, Position, Text };
    Kind kind_ = Kind::All;
    std::uint32_t first_ = 0, last_ = 0; // Offsets
    std::string prefix_;                 // Position: "SDK", "SDK2", ...
    std::uint32_t field_ = 0;
    std::string text_; // Text, lower case
};

// Learn: one entry per offset (or bit of an indicator byte) that changed since Learn was
// turned on, in the order of their first change, with the value before the first change and
// after the last.
struct Learned {
    Item item; // item.before: before the first change; item.after: after the last
    std::uint32_t changes = 0;
    std::string text() const;
};

class MonitorModel {
  public:
    // Lines kept in each list; older ones go.
    static constexpr std::size_t KEPT = 5000;

    explicit MonitorModel(reference::Mode mode);

    // One record from the feed, and the local time of day it happened at (ms since midnight).
    void take(const MonitorRecord& record, std::uint32_t msOfDay);
    // A note among the changes that `count` records were dropped because the buffer was full.
    void noteDropped(std::uint32_t count, std::uint32_t msOfDay);
    void clear();

    // Learn on starts an empty list.
    void setLearning(bool on);
    bool learning() const { return learning_; }
    const std::vector<Learned>& learned() const { return learned_; }
    // Learn's list as lines.
    std::vector<MonitorLine> learnedLines() const;

    const std::deque<MonitorLine>& changes() const { return changes_; } // newest first
    const std::deque<MonitorLine>& commands() const { return commands_; }
    // Lines added to each list since the last call (the newest ones at the front), so that
    // a window can insert only those; the counts never exceed the lists' sizes.
    void takeAdded(std::size_t& changes, std::size_t& commands);
    bool learnedChanged();

    const Wording& wording() const { return wording_; }

  private:
    void add(std::deque<MonitorLine>& list, std::size_t& added, MonitorLine line);
    void learn(const Item& item);

    Wording wording_;
    std::deque<MonitorLine> changes_, commands_;
    std::size_t addedChanges_ = 0, addedCommands_ = 0;
    bool learning_ = false;
    bool learnedChanged_ = false;
    std::vector<Learned> learned_;
};

// The local time of day (ms since midnight) of an event at `eventTick`, known the time of day
// and the tick now.
std::uint32_t msOfDayAt(std::uint32_t nowMsOfDay, std::uint64_t nowTick, std::uint64_t eventTick);

// The status line: connection, passes per second, failed exchanges, reconnects, time since
// the last change, records dropped.
std::string statusText(std::int32_t status, double passesPerSecond, std::uint32_t failedExchanges,
                       std::uint32_t connects, std::int64_t msSinceLastChange,
                       std::uint32_t dropped);

// The lines as text for the clipboard: each ended by CR LF.
std::string clipboardText(const std::vector<std::string>& lines);

} // namespace monitor
