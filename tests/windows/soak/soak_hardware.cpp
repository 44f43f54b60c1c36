#include "soak_hardware.h"

#include <cstdio>

namespace soakrun {

namespace {

using soak::Action;
using soak::ActionKind;

constexpr std::uint32_t COMMAND_OFFSET = 0x9400;
constexpr std::uint16_t COMMAND_IDLE = 0xFFFF;
// A negative command runs nothing and stays in 0x9400: the hardware moves on after this
// many exchanges (a few passes) have read it.
constexpr std::uint32_t NEGATIVE_COMMAND_EXCHANGES = 8;

// 636/637 are written only after the selector position has stood still for this many
// exchanges, so that the pass that reads the command has read the position too.
constexpr std::uint32_t SELECTOR_STEADY_EXCHANGES = 4;

// Commands that the 737 translates (selectors), and numbers at the edges.
constexpr std::int16_t NOTABLE_COMMANDS[] = {1297, 1298, 636, 637, 0, 32767, 1299};

} // namespace

SoakHardware::SoakHardware(winetest::Sim& sim, SoakAircraft& aircraft, offsetmap::Plane plane,
                           soak::CommandChecker& checker, std::uint32_t seed)
    : sim_(sim), aircraft_(aircraft), plane_(plane), checker_(checker), random_(seed) {}

void SoakHardware::writeCommand(std::int16_t command, std::uint64_t nowMs, std::size_t received) {
    Action action;
    action.kind = ActionKind::Command;
    action.command = command;
    const bool selector = plane_ == offsetmap::Plane::B737 && (command == 636 || command == 637);
    if (selector) {
        aircraft_.holdSelector(true);
        action.value = aircraft_.selectorReported();
    }
    underWay_ = UnderWay{checker_.add(action),
                         ActionKind::Command,
                         command < 0,
                         selector,
                         nowMs,
                         received,
                         0,
                         sim_.exchanges(),
                         false,
                         0};
    sim_.write<std::int16_t>(COMMAND_OFFSET, command);
    underWay_->commandWrite = sim_.commandWrites() - 1;
    ++counts_.commands;
}

void SoakHardware::turn(const offsetmap::InputRow& row, std::uint64_t nowMs, std::size_t received) {
    const bool step = row.kind == offsetmap::InputKind::StepEncoder;
    std::int32_t detents;
    const int pick = std::uniform_int_distribution<int>(0, 99)(random_);
    if (!step) {
        detents = std::uniform_int_distribution<std::int32_t>(1, 3)(random_);
    } else if (pick < 80) {
        detents = std::uniform_int_distribution<std::int32_t>(1, 5)(random_);
    } else if (pick < 97) {
        detents = std::uniform_int_distribution<std::int32_t>(6, 40)(random_);
    } else {
        detents = random_() % 2 == 0 ? 128 : 127; // the longest moves a byte counter tells
    }
    if (random_() % 2 == 0 && detents != 128) {
        detents = -detents;
    }
    Action action;
    action.kind = step ? ActionKind::StepEncoder : ActionKind::ValueEncoder;
    action.command = step && detents > 0 ? row.commandUp : row.command;
    action.count = detents;
    const std::uint8_t counter = sim_.read<std::uint8_t>(row.offset);
    underWay_ = UnderWay{checker_.add(action),
                         action.kind,
                         false,
                         false,
                         nowMs,
                         received,
                         step ? static_cast<std::size_t>(detents < 0 ? -detents : detents) : 1,
                         sim_.exchanges(),
                         false,
                         0};
    sim_.write<std::uint8_t>(
        row.offset, static_cast<std::uint8_t>(counter + static_cast<std::uint32_t>(detents)));
    if (step) {
        ++counts_.stepTurns;
        counts_.detents += static_cast<std::uint64_t>(detents < 0 ? -detents : detents);
    } else {
        ++counts_.valueTurns;
    }
}

void SoakHardware::setDirect(std::uint32_t input, std::uint64_t nowMs, std::size_t received) {
    // Always a new position: one that Velmora has not seen there last.
    const auto value = static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(direct_[input]) + 1 + random_() % 255) % 256);
    Action action;
    action.kind = ActionKind::DirectValue;
    action.input = static_cast<std::uint8_t>(input);
    action.value = value;
    action.command = soak::DIRECT_COMMANDS[input];
    underWay_ = UnderWay{checker_.add(action),
                         ActionKind::DirectValue,
                         false,
                         false,
                         nowMs,
                         received,
                         1,
                         sim_.exchanges(),
                         false,
                         0};
    direct_[input] = value;
    sim_.write<std::uint8_t>(soak::DIRECT_OFFSETS[input], static_cast<std::uint8_t>(value));
    ++counts_.directWrites;
}

void SoakHardware::start(std::uint64_t nowMs, std::size_t received) {
    if (selectorCommand_) {
        if (commandMayBeWritten() && aircraft_.selectorSteadyFor() >= SELECTOR_STEADY_EXCHANGES) {
            const std::int16_t command = *selectorCommand_;
            selectorCommand_.reset();
            writeCommand(command, nowMs, received);
        }
        return; // the next step tries again
    }
    const int pick = std::uniform_int_distribution<int>(0, 99)(random_);
    const bool only747 = plane_ == offsetmap::Plane::B747;
    if (probe_ || only747 || pick < 45) {
        if (!commandMayBeWritten()) {
            return; // the next step tries again
        }
        std::int16_t command;
        const int kind = std::uniform_int_distribution<int>(0, 99)(random_);
        if (probe_) {
            command = static_cast<std::int16_t>(2000 + random_() % 1000);
        } else if (kind < 4) {
            command = static_cast<std::int16_t>(-1 - static_cast<int>(random_() % 32768));
        } else if (kind < 24) {
            command = NOTABLE_COMMANDS[random_() % std::size(NOTABLE_COMMANDS)];
        } else {
            // The second writer's numbers are its own.
            command = static_cast<std::int16_t>(random_() % soak::SECOND_WRITER_FIRST);
        }
        probe_ = false;
        if (!only747 && (command == 636 || command == 637)) {
            // Held from now on, and written once the position has stood still long enough.
            aircraft_.holdSelector(true);
            selectorCommand_ = command;
            return;
        }
        writeCommand(command, nowMs, received);
        return;
    }
    const std::vector<offsetmap::InputRow>& inputs = offsetmap::offsetMap(plane_).inputs;
    if (pick < 90) {
        // An encoder, step or value.
        std::vector<const offsetmap::InputRow*> encoders;
        for (const offsetmap::InputRow& row : inputs) {
            if (row.kind != offsetmap::InputKind::Direct) encoders.push_back(&row);
        }
        turn(*encoders[random_() % encoders.size()], nowMs, received);
        return;
    }
    setDirect(random_() % soak::DIRECT_INPUTS, nowMs, received);
}

bool SoakHardware::done(std::size_t received) {
    const UnderWay& u = *underWay_;
    if (u.kind == ActionKind::Command) {
        if (u.negative) {
            return sim_.exchanges() - u.exchangesAtStart >= NEGATIVE_COMMAND_EXCHANGES;
        }
        if (sim_.read<std::uint16_t>(COMMAND_OFFSET) != COMMAND_IDLE) {
            return false;
        }
        // The second writer's command may have replaced it before Velmora read it: two
        // writes between two reads, of which no bridge sees the first.
        if (sim_.commandWrite(u.commandWrite).fate == sim::FATE_OVERWRITTEN) {
            checker_.leeway(u.action, soak::Leeway::Cut, 0);
            ++counts_.replaced;
        }
        return true;
    }
    // Its own commands only: the stand-in logs a posted command when it handles it, which
    // may be after Velmora wrote back the command before, so others may still come in.
    const soak::Action& action = checker_.actions()[u.action];
    const std::vector<sim::SimCommand>& log = checker_.receivedCommands();
    std::size_t seen = 0;
    for (std::size_t n = u.receivedAtStart; n < received && n < log.size(); ++n) {
        const bool value = action.kind != ActionKind::DirectValue || log[n].value1 == action.value;
        seen += log[n].command == action.command && value ? 1 : 0;
    }
    return seen >= u.posts;
}

bool SoakHardware::commandMayBeWritten() {
    // A panel writes a command only while 0x9400 holds none: a command waiting there (0 in
    // a fresh FSUIPC) is one that Velmora may be about to run, and whose write-back would
    // overwrite the new one.
    return sim_.read<std::int16_t>(COMMAND_OFFSET) < 0;
}

void SoakHardware::end() {
    if (underWay_ && underWay_->holdsSelector) {
        aircraft_.holdSelector(false);
    }
    underWay_.reset();
    ++ended_;
}

void SoakHardware::step(std::uint64_t nowMs, std::size_t received) {
    if (underWay_ && done(received)) {
        end();
    }
    if (!underWay_ && !paused_) {
        start(nowMs, received);
        excuse();
    }
}

void SoakHardware::excuse() {
    if (!underWay_ || fault_ == nullptr) {
        return;
    }
    underWay_->excused = true;
    const soak::Leeway leeway = underWay_->kind == ActionKind::Command       ? fault_->command
                                : underWay_->kind == ActionKind::DirectValue ? fault_->direct
                                                                             : fault_->encoder;
    checker_.leeway(underWay_->action, leeway, faultNumber_);
}

void SoakHardware::faultCame(const FaultRow& fault, std::uint32_t faultNumber) {
    fault_ = &fault;
    faultNumber_ = faultNumber;
    excuse();
}

bool SoakHardware::mayBeLost() const {
    return underWay_ && checker_.actions()[underWay_->action].leeway == soak::Leeway::Cut;
}

void SoakHardware::tableZeroed() {
    for (std::int32_t& value : direct_) {
        value = 0;
    }
    soak::Action zeroed;
    zeroed.kind = soak::ActionKind::TableZeroed;
    checker_.add(zeroed);
}

void SoakHardware::abandon() {
    if (underWay_) {
        ++counts_.abandoned;
        end();
    }
}

std::optional<std::string> SoakHardware::stuck(std::uint64_t nowMs, std::uint64_t limitMs) const {
    if (!underWay_ || underWay_->excused || nowMs - underWay_->startMs < limitMs) {
        return std::nullopt;
    }
    const soak::Action& a = checker_.actions()[underWay_->action];
    char text[160];
    std::snprintf(text, sizeof text,
                  "the hardware's action #%zu (kind %d, command %d, count %d) did not end within "
                  "%llu s, with no fault to excuse it",
                  underWay_->action, static_cast<int>(a.kind), a.command, a.count,
                  static_cast<unsigned long long>(limitMs / 1000));
    return std::string(text);
}

} // namespace soakrun
