// The 747 chapter of the reference, from the tables of connector747.
#include "tools/offsets_reference/reference.h"

#include "connector/command_offset.h"
#include "connector/status.h"
#include "connector747/command747.h"
#include "connector747/indicators747_tables.h"
#include "links/ifly_sdk.h"

#include <iterator>

namespace reference {

// Builds the 747 chapter as one Mode: prose, sections and table lines, with the indicator part
// drawn from INDICATOR_ROWS. A FieldNames object collects what is known about SDK fields first,
// and is then passed along when the indicator lines are added. Nothing is formatted here:
// markdown() wraps the prose and prints, under each section, the lines carrying that section's
// Table value, while csv() writes every line whatever its table.
Mode reference747() {
    using map747::INDICATOR_ROWS;
    Mode mode;
    mode.name = "747";
    // Fields are written with the names that the SDK gives its areas (iFly744_SDK, ...).
    FieldNames names("SDK744", "SDK744_2");
    names.add(true, READY_FLAG_747, "the ready flag");
    addIndicatorRoles(names, INDICATOR_ROWS, std::size(INDICATOR_ROWS));

    // The count comes from the table's size, so the sentence follows when rows are added or
    // removed.
    mode.text = "In 747 mode (`Plane = 747`, alpha) Velmora fills " +
                std::to_string(std::size(INDICATOR_ROWS)) +
                " indicator bytes from the iFly 747-400 and reads only the command offset; "
                "there are no encoders or other inputs. Velmora counts as connected only while " +
                names.position(true, READY_FLAG_747) +
                ", the ready flag, is 1; until then it writes nothing and reads no command.";
    // Titles begin with mode.name because contents() then drops everything up to the first space:
    // "747: the block" is listed as "the block". The anchors are made from the full titles, so
    // these must stay distinct. In the 0x9407 example, -2 is halved to -1 and weighs 64 at bit 6;
    // the low 8 bits of -64 are 0xC0.
    mode.sections = {
        {"747: the block",
         "Every offset of the block in order; a word covers the byte after it too.", Table::Block},
        {"747 command offset",
         "Write an iFly 747 command number into 0x9400. On its next pass Velmora sends it to "
         "the aircraft and writes " +
             number(COMMAND_IDLE) +
             " back, so that each command runs once; write the next command only when the "
             "offset reads " +
             number(COMMAND_IDLE) +
             " again. A command written while Velmora is not connected waits in the offset "
             "until it is. No number is translated in this mode: 636, 637, 1297 and 1298 go "
             "to the aircraft as they are.",
         Table::Commands},
        {"747 indicator bytes",
         "Each bit shows one SDK field, which on the aircraft's side is a 32-bit number: a "
         "field that is 1 lights its bit. Velmora adds up each field's value times its bit's "
         "weight (bit k weighs 2^k) and publishes the low 8 bits, so a field that counts "
         "beyond 1 shows its value in the bits above its own that have no field of their "
         "own: many fields of this map sit in two-bit slots (\"bits 0-1: the field's value "
         "0..3\"). Some fields are halved before they are placed: divided by 2 and "
         "truncated toward zero, so that -2 and -3 count as -1 and borrow from the bits "
         "above (SDK744+0x1B8 = -2, the other fields of 0x9407 0, makes 0x9407 read 0xC0), "
         "while -1 counts as 0; their lines say so.",
         Table::Bits},
    };
    addCommandLines(mode, COMMAND_OFFSET,
                    "write an iFly 747 command number 0..32767; Velmora sends it to the aircraft "
                    "with both of its values 0");
    // The empty source leaves the "When" cell blank, since no condition applies. Direction and
    // type appear only in the CSV for this table.
    mode.lines.push_back({Table::Commands, COMMAND_OFFSET, 2, Direction::In, "S16",
                          "any other command", "", "the same number, with both values 0"});
    addIndicatorLines(mode, INDICATOR_ROWS, std::size(INDICATOR_ROWS), names);
    finishBlock(mode);
    return mode;
}

} // namespace reference
