/*
 * Turns the bench's text commands into Step records, and later turns the fields and values those
 * records name into memory positions and bytes. parseLine splits a line into words, takes an
 * optional "at T" and hands the rest to parseCommand, which reads the words through a LineParser;
 * parseScenario does this for a whole text and gathers the errors. Parsing knows nothing of the
 * plane loaded, so a field stays a FieldRef until resolve is called with the plane and yields a
 * Target. encode and displayDigits then give the bytes of a number and the digits of a display. No
 * state is kept between calls; the constant NAMES table is shared by parsing, resolving and the
 * error texts.
 */
#include "simulator/bench/bench_script.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace bench {

namespace {

using offsetmap::Area;
using offsetmap::FieldType;
using offsetmap::Plane;

// The fields known by name. `plane` names the plane whose loaded aircraft the name needs;
// the ready flag's plane-free name follows the plane loaded.
struct NamedField {
    // Compared in lower case on both sides, so "SIGN943c" finds "sign943C". Names must stay
    // distinct when lowered, since parseField and resolve each search the table by name.
    const char* name;
    bool anyPlane; // resolved for the plane loaded (the ready flag)
    // Where anyPlane is set, area and offset only fill the row: resolve takes both from the plane
    // loaded, and atFieldStart skips the row.
    Area area;
    std::uint32_t offset;
    const char* what;
};
// clang-format off
constexpr NamedField NAMES[] = {
    {"ready",        true,  offsetmap::SDK2_737, 0,      "the loaded plane's ready flag (1: ready)"},
    {"ready737",     false, offsetmap::SDK2_737, 0x1A70, "the 737's ready flag"},
    {"ready747",     false, offsetmap::SDK2_744, 0x27A8, "the 747's ready flag"},
    {"selector",     false, offsetmap::SDK_737,  0x7BC,  "the 737's three-way selector (0..2) that 636/637 step"},
    {"sign943C",     false, offsetmap::SDK_737,  0x1F4,  "the field before display 0x943C (12: encoder 0x94F4 negates)"},
    {"hundreds9436", false, offsetmap::SDK_737,  0x1C0,  "display 0x9436's hundreds digit (above 9: hundredths mode)"},
};
// clang-format on

std::string lower(std::string text) {
    // By reference, as the copy passed in is changed in place. The cast to unsigned char is needed
    // because tolower is undefined for negative values, which a plain char above 127 may have.
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The words of a line, up to a '#' that begins a word.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> result;
    std::istringstream split(line);
    for (std::string word; split >> word;) {
        if (word[0] == '#') {
            break;
        }
        result.push_back(word);
    }
    return result;
}

// Reads the digits from index `from` to the end of the text; one foreign character or an empty
// rest fails and leaves `value` as it was. The caller has already skipped a prefix such as 0x.
// Eight hexadecimal or 32 binary digits are 32 bits at most, which a double holds exactly.
bool wholeDigits(const std::string& text, std::size_t from, int base, double& value) {
    if (from >= text.size() || text.size() - from > (base == 16 ? 8u : 32u)) {
        return false;
    }
    std::uint64_t number = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        const char* digits = "0123456789abcdef";
        // The index in `digits` is the digit's worth, so one test against the base serves each
        // base: 'a' is at 10, good in base 16 and refused in base 10. strchr also finds the
        // terminating null, hence the separate test for it.
        const char* at = std::strchr(digits, c);
        if (c == '\0' || at == nullptr || at - digits >= base) {
            return false;
        }
        number = number * static_cast<unsigned>(base) + static_cast<unsigned>(at - digits);
    }
    value = static_cast<double>(number);
    return true;
}

// Decimal (with fraction and exponent), 0x hexadecimal or 0b binary, with an optional sign.
bool parseNumber(const std::string& text, double& value) {
    if (text.empty()) {
        return false;
    }
    const bool negative = text[0] == '-';
    // One sign is skipped at most: "--5" leaves "-5", which the test of the first character below
    // refuses.
    const std::size_t from = text[0] == '-' || text[0] == '+' ? 1 : 0;
    const std::string rest = lower(text.substr(from));
    // Handled before strtod, which has its own hexadecimal form with fractions and exponents: here
    // only whole digits pass. "-0x10" gives 16 from wholeDigits and then -16.
    if (rest.rfind("0x", 0) == 0 || rest.rfind("0b", 0) == 0) {
        if (!wholeDigits(rest, 2, rest[1] == 'x' ? 16 : 2, value)) {
            return false;
        }
        value = negative ? -value : value;
        return true;
    }
    // strtod alone would also take leading blanks, a second sign or "inf". Asking for a digit, a
    // point or exactly "nan" first keeps these out. NaN does get through, so range tests on a
    // parsed number must be written to fail for it.
    if (rest.empty() ||
        !(std::isdigit(static_cast<unsigned char>(rest[0])) || rest[0] == '.' || rest == "nan")) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The whole word must have been used: "5abc" stops at 'a' and fails, and "." converts nothing,
    // so `end` still points at the point itself.
    return end != nullptr && *end == '\0';
}

bool parseSeconds(const std::string& text, double& seconds) {
    // NaN fails both comparisons and is refused here too. `seconds` may have been overwritten even
    // when the result is false. The upper limit is one day.
    return parseNumber(text, seconds) && seconds >= 0.0 && seconds <= 86400.0;
}

bool parseValue(const std::string& text, Value& value) {
    const std::string word = lower(text);
    if (word == "blank") {
        value.kind = Value::Kind::Blank;
        // The number is set beside the kind because some tests look at the number alone:
        // parseExpect refuses "blank" for a bit since 65535 is neither 0 nor 1.
        value.number = 65535.0;
        return true;
    }
    if (word == "eights") {
        value.kind = Value::Kind::Eights;
        value.number = 65534.0;
        return true;
    }
    if (word == "idle") { // the command word after a command: -1
        value.number = -1.0;
        return true;
    }
    value.kind = Value::Kind::Number;
    return parseNumber(text, value.number);
}

// "0x9402" within the offset table; false otherwise.
bool parseOffset(const std::string& text, std::uint32_t& offset) {
    double number = 0.0;
    // The prefix is tested on the unsigned text, so "-0x10" and plain decimals are refused and the
    // number cannot be negative. Up to eight digits parse, so the limit of 0xFFFF has to be tested
    // as well before the cast.
    if (lower(text).rfind("0x", 0) != 0 || !parseNumber(text, number) || number > 0xFFFF) {
        return false;
    }
    offset = static_cast<std::uint32_t>(number);
    return true;
}

bool parseField(const std::string& text, FieldRef& field) {
    // Kept as written for messages, and needed later: for a plain name nothing else is stored, and
    // resolve looks the name up again from this text.
    field.text = text;
    if (offsetmap::parseFieldName(text, field.area, field.offset)) {
        field.kind = FieldRef::Kind::Sdk;
        return true;
    }
    const std::size_t dot = text.find('.');
    // A dot decides for the bit form: if either half is bad the text is refused, without trying
    // the forms below. "0x9402.3" gives offset 0x9402 and bit 3, while "0x9402.8" fails. resolve
    // indexes a row's bits with this number and relies on the limit of 7.
    if (dot != std::string::npos) {
        double bit = 0.0;
        if (!parseOffset(text.substr(0, dot), field.offset) ||
            !wholeDigits(text, dot + 1, 10, bit) || bit > 7) {
            return false;
        }
        field.kind = FieldRef::Kind::Bit;
        field.bit = static_cast<int>(bit);
        return true;
    }
    if (parseOffset(text, field.offset)) {
        field.kind = FieldRef::Kind::Offset;
        return true;
    }
    for (const NamedField& name : NAMES) {
        if (lower(text) == lower(name.name)) {
            field.kind = FieldRef::Kind::Name;
            return true;
        }
    }
    return false;
}

// The size words of write and expect: byte, word, dword, or a type name.
bool parseSize(const std::string& text, FieldType& type) {
    // The three plain words mean unsigned types; a signed or floating type has to be given by its
    // type name. A false result is no error by itself: parseExpect takes it to mean that the word
    // is already the value.
    const std::string word = lower(text);
    if (word == "byte") {
        type = FieldType::U8;
    } else if (word == "word") {
        type = FieldType::U16;
    } else if (word == "dword") {
        type = FieldType::U32;
    } else {
        return offsetmap::parseType(text, type);
    }
    return true;
}

// The command word 0x9400 is a signed word that the program reads as a command when it is 0
// or more; -1 is its idle value.
constexpr double MOST_COMMAND = 32767;

// Builds the message for a number that cmd refused. Only two cases get a hint: 40000 would read as
// 40000 - 65536 = -25536, and a negative number is pointed to write. Fractions, NaN and numbers
// above 65535 get the plain rule.
std::string commandRefusal(double number) {
    std::string text = "cmd: a command is a whole number from 0 to 32767";
    if (number > MOST_COMMAND && number <= 65535 && std::floor(number) == number) {
        // What the word would hold: the program would read a negative number, no command.
        text += " (0x9400 is a signed word: " + std::to_string(static_cast<long long>(number)) +
                " would read " + std::to_string(static_cast<long long>(number) - 65536) +
                ", which is no command)";
    } else if (number < 0) {
        text += " (to write the idle -1 itself: write 0x9400 word -1)";
    }
    return text;
}

bool isInputOffset(std::uint32_t offset) {
    // The 737's map is used whatever plane is loaded, since a line is parsed without knowing the
    // plane.
    for (const offsetmap::InputRow& row : offsetmap::offsetMap(Plane::B737).inputs) {
        if (row.offset == offset) {
            return true;
        }
    }
    return false;
}

// The input offsets in ascending order, runs joined: "0x9428, 0x942E..0x942F, ...".
std::string inputOffsets() {
    std::vector<std::uint32_t> offsets;
    for (const offsetmap::InputRow& row : offsetmap::offsetMap(Plane::B737).inputs) {
        offsets.push_back(row.offset);
    }
    // The joining below compares neighbours only, so it needs ascending order.
    std::sort(offsets.begin(), offsets.end());
    std::string text;
    // `end` runs on while the next offset is exactly one higher; the following run begins after
    // it. For 0x9428, 0x942E, 0x942F the first pass ends where it began and prints a single
    // offset, the second prints "0x942E..0x942F".
    for (std::size_t i = 0; i < offsets.size();) {
        std::size_t end = i;
        while (end + 1 < offsets.size() && offsets[end + 1] == offsets[end] + 1) {
            ++end;
        }
        text += (text.empty() ? "" : ", ") + hex4(offsets[i]) +
                (end > i ? ".." + hex4(offsets[end]) : std::string());
        i = end + 1;
    }
    return text;
}

// What Velmora makes of an offset that is no input: " (Velmora writes it: lights in both
// modes)"; nothing for an offset neither mode uses.
std::string whatOffsetIs(std::uint32_t offset) {
    // Index 0 is the 737's entry and index 1 the 747's; the loop at the end picks them by the same
    // rule. Either may be null when that mode does not use the offset.
    const offsetmap::Entry* kinds[2] = {offsetmap::offsetMap(Plane::B737).entryAt(offset),
                                        offsetmap::offsetMap(Plane::B747).entryAt(offset)};
    if (kinds[0] == nullptr && kinds[1] == nullptr) {
        return "";
    }
    // The first entry that exists. It is enough for the command word test and for the case of
    // equal kinds; where the kinds differ or one is missing, the loop below names each mode by
    // itself.
    const offsetmap::Entry* any = kinds[0] != nullptr ? kinds[0] : kinds[1];
    if (any->kind == offsetmap::OffsetKind::Command) {
        return " (the command word: cmd writes it)";
    }
    if (kinds[0] != nullptr && kinds[1] != nullptr && kinds[0]->kind == kinds[1]->kind) {
        return std::string(" (Velmora writes it: ") + offsetmap::kindName(any->kind) +
               " in both modes)";
    }
    std::string text;
    for (const Plane plane : {Plane::B737, Plane::B747}) {
        if (const offsetmap::Entry* entry = kinds[plane == Plane::B747 ? 1 : 0]) {
            text += std::string(text.empty() ? "" : ", ") + offsetmap::kindName(entry->kind) +
                    " in " + offsetmap::planeName(plane) + " mode";
        }
    }
    return " (Velmora writes it: " + text + ")";
}

// A field named by its SDK position and written with the map's type must not cover part of
// another field the map reads: "SDK+0x035" as S32 would change SDK+0x034 and SDK+0x038.
// Names and the offsets a field feeds always resolve to a field's start.
bool atFieldStart(const FieldRef& field, std::string& error) {
    if (field.kind != FieldRef::Kind::Sdk) {
        return true;
    }
    const FieldType type = offsetmap::fieldType(field.area, field.offset);
    // The bytes written are the half-open range from begin to end, in 64 bits so that the addition
    // cannot wrap. For an S32 at 0x035 it is 0x035 to 0x039: a field at 0x034 to 0x038 and one at
    // 0x038 to 0x03C both overlap it, one at 0x03C does not.
    const std::uint64_t begin = field.offset;
    const std::uint64_t end = begin + offsetmap::typeSize(type);
    // The map's fields and the named ones (the selector that 636/637 read, ...).
    std::vector<offsetmap::MappedField> fields = offsetmap::mappedFields();
    for (const NamedField& name : NAMES) {
        // The plane-free ready flag has no position of its own in the table, so checking against
        // it would compare with a filler. The other named fields are taken to be four bytes wide.
        if (!name.anyPlane) {
            fields.push_back({name.area, name.offset, FieldType::S32});
        }
    }
    std::string covered;
    for (const offsetmap::MappedField& other : fields) {
        const std::uint64_t otherEnd =
            std::uint64_t{other.offset} + offsetmap::typeSize(other.type);
        const std::string name = offsetmap::fieldName(other.area, other.offset);
        // The same offset is no conflict, as the write then begins where the field does. A field
        // can come up more than once, from the map and from NAMES, so one already in the text is
        // not listed again.
        if (other.area == field.area && other.offset != field.offset && other.offset < end &&
            otherEnd > begin && covered.find(name) == std::string::npos) {
            covered += std::string(covered.empty() ? "" : " and ") + name + " (" +
                       offsetmap::typeName(other.type) + ")";
        }
    }
    if (covered.empty()) {
        return true;
    }
    error = field.text + " is not a field's start: as " + offsetmap::typeName(type) +
            " it would change part of " + covered;
    return false;
}

// Reads a line's words from left to right, one position shared by its methods. The reading methods
// return true, or record a message through fail and return false, so a caller can chain them with
// || and && and stop at the first error. Their output may already be changed when they fail. The
// message goes into the string given to the constructor, which must outlive the parser.
class LineParser {
  public:
    LineParser(std::vector<std::string> words, std::string& error)
        : words_(std::move(words)), error_(error) {}

    bool atEnd() const { return next_ >= words_.size(); }
    std::size_t left() const { return words_.size() - next_; }
    // Lowered for comparing with keywords, while take gives the word as written so that messages
    // can quote it. At the end of the line both give an empty string instead of reading past the
    // list.
    std::string peek() const { return atEnd() ? std::string() : lower(words_[next_]); }
    std::string take() { return atEnd() ? std::string() : words_[next_++]; }
    // The word taken last.
    std::string last() const { return next_ > 0 ? words_[next_ - 1] : std::string(); }

    // Returns false in each case, so that "return p.fail(...)" and "test || fail(...)" both report
    // and stop. A later call replaces the message of an earlier one; parseExpect uses that to give
    // its own text instead of field's.
    bool fail(const std::string& what) {
        error_ = what;
        return false;
    }
    // The index is in range because atEnd is tested first and the || stops there.
    bool end() { return atEnd() || fail("unexpected \"" + words_[next_] + "\" at the end"); }

    bool number(const char* what, double& value) {
        const std::string word = take();
        return parseNumber(word, value) ||
               fail(std::string(what) + ": not a number: \"" + word + "\"");
    }
    bool whole(const char* what, std::int32_t& value, double low, double high) {
        double number = 0.0;
        // this-> is needed: the local variable hides the method of the same name.
        if (!this->number(what, number)) {
            return false;
        }
        // Written as a negated "within range" so that NaN, for which each comparison is false, is
        // refused as well. low and high must themselves fit 32 bits, or the cast below would not
        // be defined. "1e3" passes as 1000, "2.5" does not.
        if (!(number >= low && number <= high) || std::floor(number) != number) {
            return fail(std::string(what) + ": a whole number from " +
                        std::to_string(static_cast<long long>(low)) + " to " +
                        std::to_string(static_cast<long long>(high)));
        }
        value = static_cast<std::int32_t>(number);
        return true;
    }
    bool seconds(const char* what, double& value) {
        const std::string word = take();
        return parseSeconds(word, value) ||
               fail(std::string(what) + ": seconds from 0 to 86400, not \"" + word + "\"");
    }
    bool offset(std::uint32_t& value) {
        const std::string word = take();
        return parseOffset(word, value) || fail("not an offset 0x0000..0xFFFF: \"" + word + "\"");
    }
    bool field(FieldRef& value) {
        const std::string word = take();
        return parseField(word, value) ||
               fail("not a field: \"" + word +
                    "\" (SDK+0x..., SDK2+0x..., SDK744+0x..., "
                    "SDK744_2+0x..., an offset like 0x9480 or 0x9402.3, or a name: " +
                    fieldNames() + ")");
    }
    bool value(Value& value) {
        const std::string word = take();
        return parseValue(word, value) || fail("not a value: \"" + word + "\"");
    }
    // Moves on only when the word matches, so an optional part can be tried without losing the
    // word for whoever reads next. `word` must be given in lower case, because peek lowers the
    // line's word.
    bool keyword(const char* word) {
        if (peek() == word) {
            ++next_;
            return true;
        }
        return false;
    }
    bool expect(const char* word) {
        return keyword(word) ||
               fail(std::string("\"") + word + "\" expected, not \"" + take() + "\"");
    }

  private:
    std::vector<std::string> words_;
    // Index of the next word to read; it stays at the list's size once the line is used up.
    std::size_t next_ = 0;
    std::string& error_;
};

// Reads what follows the word "expect". Each form fills its own fields, and all forms share the
// optional "within" and the test for the end of the line, which is why parseCommand returns this
// result directly.
bool parseExpect(LineParser& p, Command& c) {
    // Set first, so that it stands unless "within" replaces it below.
    c.seconds = DEFAULT_WITHIN_SECONDS;
    const std::string what = p.peek();
    if (what == "command") {
        p.take();
        c.verb = Verb::ExpectCommand;
        c.times = 1;
        if (!p.whole("command", c.number, -2147483648.0, 2147483647.0)) {
            return false;
        }
        // "value" and "values" are compared as whole words, so the order of the two tests does not
        // matter. c.values records how many of value1 and value2 were given; 1 and 2 are set only
        // here.
        if (p.keyword("value")) {
            c.values = 1;
            if (!p.whole("value", c.value1, -2147483648.0, 2147483647.0)) {
                return false;
            }
        } else if (p.keyword("values")) {
            c.values = 2;
            if (!p.whole("value", c.value1, -2147483648.0, 2147483647.0) ||
                !p.whole("value", c.value2, -2147483648.0, 2147483647.0)) {
                return false;
            }
        }
        // The pattern for an optional part: without the keyword the && stops and the default
        // stays; with it, a bad number ends the parse.
        if (p.keyword("times") && !p.whole("times", c.times, 1, 100000)) {
            return false;
        }
    } else if (what == "block") {
        p.take();
        c.verb = Verb::ExpectBlock;
    } else if (what == "client") {
        p.take();
        c.verb = Verb::ExpectClient;
    } else {
        FieldRef at;
        // parseField also takes SDK positions and names, but an expectation is about a published
        // offset or one of its bits, so the other kinds are refused.
        if (!p.field(at) || (at.kind != FieldRef::Kind::Offset && at.kind != FieldRef::Kind::Bit)) {
            return p.fail("expect: an offset (0x9402, 0x9402.3), command, block or client");
        }
        c.offset = at.offset;
        if (at.kind == FieldRef::Kind::Bit) {
            c.verb = Verb::ExpectBit;
            c.bit = at.bit;
            c.type = FieldType::U8;
        } else {
            c.verb = Verb::ExpectOffset;
            // The size is optional: the next word is looked at first and taken only if it is one.
            // In "expect 0x9480 5" the 5 is no size, so it is left for p.value.
            c.typed = parseSize(p.peek(), c.type);
            if (c.typed) {
                p.take();
            }
        }
        if (!p.value(c.value)) {
            return false;
        }
        // Also catches NaN, "blank" and "eights", as none of their numbers equals 0 or 1.
        if (c.verb == Verb::ExpectBit && c.value.number != 0.0 && c.value.number != 1.0) {
            return p.fail("a bit is 0 or 1");
        }
    }
    if (p.keyword("within") && !p.seconds("within", c.seconds)) {
        return false;
    }
    return p.end();
}

// Chooses the command by its first word and fills only the fields that command uses, so `c` must
// come in with its defaults, as parseLine provides. Limits that the text alone can decide are
// tested here; whatever depends on the plane loaded is left to resolve. A new command needs a
// branch here and an entry in helpText.
bool parseCommand(LineParser& p, Command& c) {
    double number = 0.0;
    std::string error;
    const std::string verb = p.take();
    const std::string v = lower(verb);
    if (v == "aircraft") {
        const std::string which = p.take();
        if (which == "737" || which == "747") {
            c.verb = Verb::Aircraft;
            c.plane = which == "737" ? Plane::B737 : Plane::B747;
        } else if (lower(which) == "away") {
            c.verb = Verb::AircraftAway;
        } else if (lower(which) == "back") {
            c.verb = Verb::AircraftBack;
        } else {
            return p.fail("aircraft 737, 747, away or back");
        }
    } else if (v == "ready") {
        c.verb = Verb::Ready;
        // Stands when the line is just "ready"; a number after it replaces the 1.
        c.value.number = 1;
        if (!p.atEnd()) {
            std::int32_t flag = 0;
            if (!p.whole("ready", flag, -2147483648.0, 2147483647.0)) {
                return false;
            }
            c.value.number = flag;
        }
    } else if (v == "simwindow" || v == "watch") {
        c.verb = v == "watch" ? Verb::Watch : Verb::SimWindow;
        const std::string state = lower(p.take());
        if (state != "on" && state != "off") {
            return p.fail(verb + " on or off");
        }
        c.on = state == "on";
    } else if (v == "fsuipc") {
        c.verb = Verb::Fsuipc;
        const std::string mode = lower(p.take());
        // "back" is the same as "serve": returning after "away" is simply answering again.
        if (mode == "serve" || mode == "back") {
            c.mode = sim::FsuipcMode::Serve;
        } else if (mode == "zero") {
            c.mode = sim::FsuipcMode::ReplyZero;
        } else if (mode == "hang") {
            c.mode = sim::FsuipcMode::NoAnswer;
        } else if (mode == "away") {
            c.mode = sim::FsuipcMode::Vanish;
        } else {
            return p.fail("fsuipc serve, zero, hang, away or back");
        }
    } else if (v == "set") {
        c.verb = Verb::Set;
        if (!p.field(c.field)) {
            return false;
        }
        // Optional, as in expect: the word is taken only if it is a type, otherwise it is read as
        // the value.
        c.typed = offsetmap::parseType(p.peek(), c.type);
        if (c.typed) {
            p.take();
        }
        if (!p.value(c.value)) {
            return false;
        }
        // Tested after the value was read because the message repeats it through p.last(), giving
        // a line that can be typed as it stands. An explicit type skips the test: it is how a user
        // says that writing into the middle of a field is meant.
        if (!c.typed && !atFieldStart(c.field, error)) {
            return p.fail("set: " + error + "; set a field at its start, or give a type to write " +
                          "there anyway (set " + c.field.text + " U8 " + p.last() + ")");
        }
    } else if (v == "ramp") {
        c.verb = Verb::Ramp;
        if (!p.field(c.field) || !p.number("from", c.from) || !p.number("to", c.to) ||
            !p.expect("over") || !p.seconds("over", c.seconds)) {
            return false;
        }
        // Unlike set, ramp has no type to give, so there is no way round this test; the same holds
        // for cycle.
        if (!atFieldStart(c.field, error)) {
            return p.fail("ramp: " + error + "; ramp a field from its start");
        }
    } else if (v == "cycle") {
        c.verb = Verb::Cycle;
        c.every = DEFAULT_CYCLE_SECONDS;
        if (!p.field(c.field)) {
            return false;
        }
        if (!atFieldStart(c.field, error)) {
            return p.fail("cycle: " + error + "; cycle a field from its start");
        }
        if (p.keyword("every") && !p.seconds("every", c.every)) {
            return false;
        }
        if (p.keyword("times") && !p.whole("times", c.times, 1, 100000)) {
            return false;
        }
        // parseSeconds lets 0 through, which suits a wait but would leave a cycle with no time
        // between its toggles.
        if (c.every <= 0.0) {
            return p.fail("cycle: every must be above 0");
        }
    } else if (v == "turn") {
        c.verb = Verb::Turn;
        if (!p.offset(c.offset)) {
            return false;
        }
        // Tested before the detents are read, so a wrong offset is reported even when the rest of
        // the line is missing.
        if (!isInputOffset(c.offset)) {
            return p.fail("turn: " + hex4(c.offset) + " is no input offset" +
                          whatOffsetIs(c.offset) + "; turn takes the 737's input offsets " +
                          inputOffsets());
        }
        if (!p.number("detents", number)) {
            return false;
        }
        // Read as a number and tested here instead of through whole, to give a message that
        // explains the limit and quotes the word. NaN fails the negated test.
        if (!(number >= -128 && number <= 127) || std::floor(number) != number) {
            return p.fail("turn: -128 to 127 detents a line, not " + p.last() +
                          " (the counter is one byte: more would wrap around)");
        }
        c.detents = static_cast<std::int32_t>(number);
        if (p.keyword("every") && !p.seconds("every", c.every)) {
            return false;
        }
    } else if (v == "write") {
        c.verb = Verb::Write;
        if (!p.offset(c.offset)) {
            return false;
        }
        // The size is required here, unlike in expect: without it the width of the write would be
        // unknown. Whether the value fits the type is not tested at this point; encode holds that
        // test.
        if (!parseSize(p.peek(), c.type)) {
            return p.fail(
                "write: byte, word, dword or a type (U8, S16, F64, ...) after the offset");
        }
        p.take();
        if (!p.value(c.value)) {
            return false;
        }
    } else if (v == "cmd") {
        c.verb = Verb::Cmd;
        // Set so that the command carries its target offset just as a write does.
        c.offset = offsetmap::COMMAND_OFFSET;
        if (!p.number("cmd", number)) {
            return false;
        }
        // The upper limit is what a signed 16-bit word can hold; anything refused gets its reason
        // from commandRefusal.
        if (!(number >= 0 && number <= MOST_COMMAND) || std::floor(number) != number) {
            return p.fail(commandRefusal(number));
        }
        c.number = static_cast<std::int32_t>(number);
    } else if (v == "expect") {
        return parseExpect(p, c);
    } else if (v == "wait") {
        c.verb = Verb::Wait;
        if (!p.seconds("wait", c.seconds)) {
            return false;
        }
    } else if (v == "show") {
        c.verb = Verb::Show;
        c.what = p.atEnd() ? "all" : lower(p.take());
        if (c.what.rfind("0x", 0) == 0) {
            if (!parseOffset(c.what, c.offset)) {
                return p.fail("show: not an offset: " + c.what);
            }
        } else if (c.what != "all" && c.what != "lights" && c.what != "displays" &&
                   c.what != "values" && c.what != "inputs" && c.what != "diff") {
            return p.fail("show all, lights, displays, values, inputs, diff or an offset");
        }
    } else if (v == "commands") {
        c.verb = Verb::Commands;
        // True means "clear"; any other word is left over and refused by p.end() below.
        c.on = p.keyword("clear");
    } else if (v == "stop") {
        c.verb = Verb::Stop;
    } else if (v == "help") {
        c.verb = Verb::Help;
    } else if (v == "quit" || v == "exit") {
        c.verb = Verb::Quit;
    } else {
        return p.fail("unknown command \"" + verb + "\" (help lists them)");
    }
    // Extra words are an error, not ignored: "stop now" fails with unexpected "now" at the end.
    return p.end();
}

// A display's digit for each weight. Leading zeros are blank where the display processes
// them first (a blank drops what was summed before it, and a blank last field blanks the
// display); a display that takes its units first shows them as 0.
void digitsOf(const offsetmap::DisplayRow& display, std::int64_t number,
              std::vector<DigitField>& fields) {
    // Once a weight is not above the number, `blanks` stays false for the rest, so only leading
    // places are blanked. With weights 1000, 100, 10, 1 the number 42 gives blank, blank, 4, 2.
    // The last field is exempt, so 0 shows as one 0 after three blanks. `number` must not be
    // negative; displayDigits passes the absolute value.
    bool blanks = true;
    for (std::uint32_t i = 0; i < display.digits; ++i) {
        const std::int64_t weight = display.weights[i];
        blanks = blanks && weight > number && i + 1 < display.digits;
        const auto digit = static_cast<std::int32_t>((number / weight) % 10);
        fields.push_back({display.fields[i], blanks ? offsetmap::DIGIT_BLANK : digit});
    }
}

} // namespace

// Pads to at least four digits; a larger value prints in full, at most ten characters, which the
// buffer holds.
std::string hex4(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// Parses one line into `step`, which is reset first. An empty line or one with only a comment
// succeeds and leaves the step in its default state, so the caller must check for Verb::None, as
// parseScenario does. On false, `error` holds the reason and the step may be half filled.
bool parseLine(const std::string& line, bool scenario, Step& step, std::string& error) {
    step = Step{};
    std::vector<std::string> list = words(line);
    if (list.empty()) {
        return true;
    }
    // The parser gets its own copy of the words, so erasing "at" and the time from `list` below
    // does not shift its position.
    LineParser p(list, error);
    if (p.keyword("at")) {
        if (!scenario) {
            return p.fail("\"at\" belongs in scenario files");
        }
        if (!p.seconds("at", step.at)) {
            return false;
        }
        if (p.atEnd()) {
            return p.fail("at: a command after the time");
        }
        // Leaves only the command itself for step.text. Both words are sure to be there: the
        // keyword and the time were read, and a further word was just found.
        list.erase(list.begin(), list.begin() + 2);
    }
    // Rebuilt from the words, so the text has single spaces and no comment.
    for (const std::string& word : list) {
        step.text += (step.text.empty() ? "" : " ") + word;
    }
    return parseCommand(p, step.command);
}

// Parses the whole text even after an error, so that one run reports each bad line. Good steps are
// appended to `steps` in any case; use them only when the result is true. `errors` should come in
// empty, since the result is whether it is empty at the end.
bool parseScenario(const std::string& text, std::vector<Step>& steps,
                   std::vector<std::string>& errors) {
    std::istringstream lines(text);
    unsigned number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counted before anything is skipped, so blank and comment lines count and the number
        // agrees with an editor's.
        ++number;
        // getline removes only the line feed; this drops the carriage return of a file with
        // Windows line ends.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        Step step;
        std::string error;
        if (!parseLine(line, true, step, error)) {
            errors.push_back("line " + std::to_string(number) + ": " + error);
        } else if (step.command.verb != Verb::None) {
            step.line = number;
            steps.push_back(step);
        }
    }
    return errors.empty();
}

std::string fieldNames() {
    std::string names;
    for (const NamedField& name : NAMES) {
        names += (names.empty() ? "" : ", ") + std::string(name.name);
    }
    return names;
}

// Finds what a FieldRef stands for, given the plane loaded: one field with its area, offset and
// type, or a whole display. `plane` counts only when planeLoaded is true; SDK positions and names
// tied to one plane resolve without it. A given type replaces the map's for a single field and is
// not used for a display. On false, `target` is incomplete and `error` tells why.
bool resolve(const FieldRef& field, bool planeLoaded, Plane plane, bool typed, FieldType type,
             Target& target, std::string& error) {
    target = Target{};
    target.kind = Target::Kind::Field;
    // Sets the message and returns the flag, so that each case which depends on the plane needs
    // only one test.
    auto needPlane = [&] {
        if (!planeLoaded) {
            error = field.text + ": no aircraft loaded (aircraft 737 or 747 first)";
        }
        return planeLoaded;
    };
    switch (field.kind) {
    case FieldRef::Kind::Sdk:
        target.area = field.area;
        target.offset = field.offset;
        break;
    case FieldRef::Kind::Name:
        for (const NamedField& name : NAMES) {
            if (lower(field.text) == lower(name.name)) {
                if (name.anyPlane) {
                    if (!needPlane()) {
                        return false;
                    }
                    // The ready flag sits in a different area and at a different offset for each
                    // plane, so both are asked for here and the table row is ignored.
                    target.area = offsetmap::secondArea(plane);
                    target.offset = offsetmap::readyFlagOffset(plane);
                } else {
                    target.area = name.area;
                    target.offset = name.offset;
                }
            }
        }
        break;
    case FieldRef::Kind::Bit: {
        if (!needPlane()) {
            return false;
        }
        const offsetmap::IndicatorRow* row = offsetmap::offsetMap(plane).indicatorAt(field.offset);
        if (row == nullptr) {
            error = field.text + ": not a lights byte of the " + offsetmap::planeName(plane);
            return false;
        }
        // field.bit must be 0 to 7, which parseField ensures for a reference made from text.
        const offsetmap::BitCell& cell = row->bits[field.bit];
        // A bit may exist in a lights byte without any field behind it; there is then nothing to
        // set.
        if (cell.term == offsetmap::Term::None) {
            error = field.text + ": no field feeds this bit";
            return false;
        }
        target.area = cell.area;
        target.offset = cell.field;
        break;
    }
    case FieldRef::Kind::Offset: {
        if (!needPlane()) {
            return false;
        }
        const offsetmap::OffsetMap& map = offsetmap::offsetMap(plane);
        // A display is fed by several digit fields, not one, so it is returned at once as a row
        // for displayDigits, past the type and text made below for single fields.
        if (const offsetmap::DisplayRow* display = map.displayAt(field.offset)) {
            target.kind = Target::Kind::Display;
            target.display = display;
            target.text = "display " + field.text;
            return true;
        }
        if (const offsetmap::ValueRow* value = map.valueAt(field.offset)) {
            // A value row gives the source as an offset; the area is SDK_737 whichever plane is
            // loaded.
            target.area = offsetmap::SDK_737;
            target.offset = value->source;
            break;
        }
        error =
            field.text +
            (map.indicatorAt(field.offset) != nullptr
                 ? ": a lights byte; name one of its bits, like " + field.text + ".0"
                 : ": neither a display nor a value of the " +
                       std::string(offsetmap::planeName(plane)) + " (inputs take write or turn)");
        return false;
    }
    }
    target.type = typed ? type : offsetmap::fieldType(target.area, target.offset);
    target.text = offsetmap::fieldName(target.area, target.offset) + " (" +
                  offsetmap::typeName(target.type) + ")";
    return true;
}

// Writes `value` as `type` into `bytes`, which needs room for the type's size, up to 8 bytes.
// Floating types take it without a range test, NaN included. Whole types refuse what does not fit,
// and `bytes` is then untouched.
bool encode(FieldType type, double value, bool truncate, std::uint8_t* bytes, std::string& error) {
    if (type == FieldType::F64) {
        std::memcpy(bytes, &value, 8);
        return true;
    }
    if (type == FieldType::F32) {
        const float single = static_cast<float>(value);
        std::memcpy(bytes, &single, 4);
        return true;
    }
    const std::uint32_t size = offsetmap::typeSize(type);
    const bool isSigned = type == FieldType::S8 || type == FieldType::S16 || type == FieldType::S32;
    const double span = std::ldexp(1.0, static_cast<int>(8 * size));
    // Signed types from -2^(n-1) to 2^(n-1)-1; unsigned ones also take the negative half, as
    // two's complement.
    const double low = -span / 2;
    // For one byte the span is 256: S8 takes -128 to 127, U8 takes -128 to 255.
    const double high = isSigned ? span / 2 - 1 : span - 1;
    // With truncate a fraction is cut towards zero, -2.7 to -2; without it 2.5 is refused by the
    // floor test below. The range is tested after the cut, so 255.9 fits a U8 as 255.
    const double whole = truncate ? std::trunc(value) : value;
    if (!(whole >= low && whole <= high) || whole != std::floor(whole)) {
        error = std::string(offsetmap::typeName(type)) + " takes whole numbers from " +
                std::to_string(static_cast<long long>(low)) + " to " +
                std::to_string(static_cast<long long>(high));
        return false;
    }
    // By way of the signed type, since converting a negative double straight to an unsigned one is
    // undefined. -1 becomes all one bits, and the loop stores as many low bytes as the type has.
    const auto bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(whole));
    // Lowest byte first: 300 is 0x012C and is stored as 2C 01 in a word.
    for (std::uint32_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    return true;
}

// Works out the digit for each of a display's fields, replacing what `fields` held. blank and
// eights put the same digit everywhere and leave a separate sign field alone. A number loses its
// fraction, is tested against the places available and then split by digitsOf, with the sign added
// last. On false `fields` is empty.
bool displayDigits(const offsetmap::DisplayRow& display, const Value& value,
                   std::vector<DigitField>& fields, std::string& error) {
    fields.clear();
    if (value.kind != Value::Kind::Number) {
        const std::int32_t digit = value.kind == Value::Kind::Blank ? offsetmap::DIGIT_BLANK : 8;
        for (std::uint32_t i = 0; i < display.digits; ++i) {
            fields.push_back({display.fields[i], digit});
        }
        return true;
    }
    // Cut before the sign is looked at, so -0.5 counts as zero and shows no minus.
    const double number = std::trunc(value.number);
    // Ten to the power of digits - 1: for three digits 100, so the largest number is 999, or 99
    // when a minus takes the first field.
    std::int64_t top = 1;
    for (std::uint32_t i = 1; i < display.digits; ++i) {
        top *= 10;
    }
    const bool ownSign = display.hasSign && display.signField == display.fields[0];
    // A sign in the display's own first field leaves one digit fewer for the number.
    const double largest = static_cast<double>(number < 0 && ownSign ? top - 1 : top * 10 - 1);
    if (!(number >= -largest && number <= largest) || (number < 0 && !display.hasSign)) {
        error = "display: " +
                std::string(number < 0 && !display.hasSign
                                ? "shows no minus sign"
                                : "shows 0 to " + std::to_string(static_cast<long long>(largest)));
        return false;
    }
    digitsOf(display, static_cast<std::int64_t>(std::fabs(number)), fields);
    if (display.hasSign) {
        const std::int32_t sign = number < 0 ? offsetmap::DIGIT_MINUS : offsetmap::DIGIT_BLANK;
        // A separate sign field is written for positive numbers too, as blank, so that an earlier
        // minus goes away.
        if (!ownSign) {
            fields.push_back({display.signField, sign});
        } else if (number < 0) {
            // Replaces the digit just computed. On a three-digit display with weights 100, 10, 1
            // the number -42 first gives blank, 4, 2 and then minus, 4, 2; the smaller limit above
            // keeps the first place free. A positive number keeps its digit there.
            fields[0].digit = sign;
        }
    }
    return true;
}

// Plain text kept by hand: the commands, the field names and the default times are written out, so
// a change in parseCommand, NAMES or the default constants must be repeated here. The result is a
// string literal, which the caller must not free.
const char* helpText() {
    return R"(Commands (one a line; # begins a comment). FIELD is an SDK position (SDK+0x018,
SDK2+0x1A70, SDK744+0x0E0, SDK744_2+0x27A8), the offset it feeds (0x9402.3 a lights bit,
0x9430 a display's digits, 0x9480 a value's source) or a name (ready, ready737, ready747,
selector, sign943C, hundreds9436). Numbers: 12, -5, 2.5, 0x1F, 0b101; displays also blank
and eights.
  aircraft 737|747             load the plane: its two areas zeroed, ready flag 1
  aircraft away|back           take the areas away (contents kept) and bring them back
  ready [N]                    the loaded plane's ready flag (default 1)
  simwindow on|off             the simulator window "FS98MAIN" that receives commands
  fsuipc serve|zero|hang|away|back   FSUIPC answers, answers 0, hangs, goes, comes back
  set FIELD [TYPE] VALUE       TYPE: U8 S8 U16 S16 U32 S32 F32 F64 (default: the field's;
                               without a type only at a field's start)
  ramp FIELD FROM TO over S    moves the field from FROM to TO in S seconds
  cycle FIELD [every S] [times N]   1 and 0 by turns, S seconds each (0.5), N times
  turn OFFSET DETENTS [every S]     an input offset's counter byte, -128..127 detents,
                               all at once or one per S
  write OFFSET byte|word|dword|TYPE VALUE   as hardware writes an offset
  cmd N                        write the command N (0..32767) into 0x9400
  expect OFFSET [byte|word|TYPE] VALUE [within S]   wait for the offset's value (10 s)
  expect OFFSET.BIT 0|1 [within S]
  expect command N [value V | values V1 V2] [times K] [within S]   a command received
  expect block [within S]      the published offsets as the map computes them
  expect client [within S]     an FSUIPC client exchanging
  wait S                       pause before the next command
  show [all|lights|displays|values|inputs|diff|OFFSET]   the block, decoded
  commands [clear]             the commands received (clear: start the list afresh)
  watch on|off                 print offsets and commands as they change
  stop                         end ramps, cycles and turns
  help, quit                   quit ends (exit code 1 when something failed, and why)
In scenario files a line may begin with "at T": not before T seconds after the start.
)";
}

} // namespace bench
