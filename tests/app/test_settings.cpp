// The settings files of start-up, read by our own reader and by inih's INIReader: both
// must give the same parse result and the same numbers, and the numbers must select the
// mode that each file asks for.
#include "app/settings.h"
#include "tests/app/inih_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

using namespace std::string_literals;

namespace {

// Runs small settings files through IniFileReader and InihFileReader and checks the parse result,
// the numbers and the modes they select. settingsCases() is the shared table: one test gives its
// files to both readers as they are, another turns the text rows into UTF-16 and gives inih a
// UTF-8 copy. SettingsFolder puts the files on disk and removes them with their folder, and
// expectCase() holds one reading against one row. Further tests carry tables of their own for
// UTF-16 oddities, the cap on passes and the "given" flags; the last two read the shipped file and
// compare readSettings() with IniFileReader.
enum class Place { File, Directory, Missing };
// Stands for the sign of Settings::parseResult, as expectCase() tests it: below 0, 0, above 0. A
// positive result is the number of the first bad line, which a row cannot state here; the tests
// compare it between the readers instead.
enum class Parse { CannotOpen, Whole, BadLine };
// B747 is expected for the number 747 alone: rows that read 1, 7, -747 or INT32_MAX expect B737,
// so that is the mode for whatever is not 747.
enum class Plane { B737, B747 };
// Minimised is expected for the number 1 alone; rows that read 0, 2 or -1 expect Normal.
enum class Screen { Normal, Minimised };

// One settings file and what a reading of it must give. Rows are filled by position, also in the
// calls to place() inside the tests, so a field added in the middle shifts the values of all of
// them.
struct Case {
    // Shown in failure messages, but also read by the UTF-16 test: it expects the conversion from
    // UTF-8 to fail exactly for names that contain "junk". A text row must avoid that word, and a
    // row of raw bytes needs it.
    const char* name;
    // For Directory and Missing the content is not written anywhere, so those rows leave it empty.
    Place place;
    // A std::string, not a const char*, because two rows and the junk hold NUL bytes. The "..."s
    // literals keep them: "[General]\nPlane=7\0"s has its NUL as last byte, and "47\n" is a
    // literal of its own so that the digits do not join the \0 escape.
    std::string content;
    Parse parse;
    std::int32_t plane;    // General / Plane as read
    std::int32_t minimize; // Screen / Minimize as read
    Plane mode;
    Screen screen;
};

// The parentheses pick the constructor that takes a count and a character; braces would ask for a
// list of two characters. The rows use it to push a line up to or past the 199 bytes of one piece.
std::string repeated(char c, std::size_t count) {
    return std::string(count, c);
}

// Bytes of every value, NUL, CR and LF included, from a fixed seed.
std::string binaryJunk(std::size_t size) {
    // Sized first and filled in place through the reference in the loop, so the 10 MB string is
    // allocated once.
    std::string bytes(size, '\0');
    // Must not be 0: shifts and XORs of 0 give 0 again, and every byte would be NUL. Since each
    // call starts from this same value, a run repeats exactly, and the junk of a smaller size is
    // the beginning of that of a larger one.
    std::uint32_t state = 0x9E3779B9u;
    for (char& byte : bytes) {
        // One xorshift step on 32 bits: left 13, right 17, left 5, each working on the result of
        // the one before. The type has to stay unsigned and 32 bits wide, as the bits shifted out
        // at the top must be lost.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Only the low 8 bits go into the file; the full 32 bits stay in state for the next step.
        byte = static_cast<char>(state & 0xFFu);
    }
    return bytes;
}

// A std::string, so that the rows can put a literal such as the UTF-8 mark in front of it with +.
// It ends with a line feed and can therefore follow another line or stand alone.
const std::string GENERAL_747 = "[General]\nPlane=747\n";

// Some numbers are picked to expose a wrong reading. 0x2EB is 2*256 + 14*16 + 11 = 747 and 01353
// is 512 + 3*64 + 5*8 + 3 = 747, so base 10 would miss both. 4294968043 is 2^32 + 747: cutting it
// to 32 bits would give 747 and the wrong mode, while the row wants INT32_MAX. In the row hiding a
// key, the semicolon and 198 x fill one piece of 199 bytes, so Plane=747 starts the next piece and
// counts as a line.
std::vector<Case> settingsCases() {
    // 10,485,760 bytes. The table is built anew on each call, this string included, and two tests
    // call it. In its row the two keys come before the junk, so they must be read although bad
    // lines follow.
    const std::size_t tenMegabytes = 10u * 1024u * 1024u;
    // clang-format off
    return {
        // name                                     place            content                                                     parse             plane       minimize  mode         screen
        {"no settings file",                        Place::Missing,  "",                                                         Parse::CannotOpen, 737,        0, Plane::B737, Screen::Normal},
        {"a directory named Velmora.ini",           Place::Directory,"",                                                         Parse::CannotOpen, 737,        0, Plane::B737, Screen::Normal},
        {"empty file",                              Place::File,     "",                                                         Parse::Whole,      737,        0, Plane::B737, Screen::Normal},
        {"neither key",                             Place::File,     "[Other]\nPlane=747\nMinimize=1\n",                         Parse::Whole,      737,        0, Plane::B737, Screen::Normal},
        {"keys before any section",                 Place::File,     "Plane=747\nMinimize=1\n",                                  Parse::Whole,      737,        0, Plane::B737, Screen::Normal},
        {"keys swapped between sections",           Place::File,     "[Screen]\nPlane=747\n[General]\nMinimize=1\n",             Parse::Whole,      737,        0, Plane::B737, Screen::Normal},
        {"747",                                     Place::File,     GENERAL_747,                                                Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"names in other case",                     Place::File,     "[GENERAL]\nplane=747\n[screen]\nMINIMIZE=1\n",             Parse::Whole,      747,        1, Plane::B747, Screen::Minimised},
        {"747 and a comment after a blank",         Place::File,     "[General]\nPlane=747 ; the alpha mode\n",                  Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"747 and a comment after a tab",           Place::File,     "[General]\nPlane=747\t;x\n",                               Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"semicolon right after the number",        Place::File,     "[General]\nPlane=747;x\n",                                 Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"a comment in place of the value",         Place::File,     "[General]\nPlane= ;747\n",                                 Parse::Whole,      737,        0, Plane::B737, Screen::Normal},
        {"hexadecimal",                             Place::File,     "[General]\nPlane=0x2EB\n",                                 Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"octal",                                   Place::File,     "[General]\nPlane=01353\n",                                 Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"plus sign",                               Place::File,     "[General]\nPlane=+747\n",                                  Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"minus sign",                              Place::File,     "[General]\nPlane=-747\n",                                  Parse::Whole,      -747,       0, Plane::B737, Screen::Normal},
        {"trailing text",                           Place::File,     "[General]\nPlane=747abc\n",                                Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"a blank inside the number",               Place::File,     "[General]\nPlane=7 47\n",                                  Parse::Whole,      7,          0, Plane::B737, Screen::Normal},
        {"blanks around name and value",            Place::File,     "[General]\n  Plane \t=   747  \n",                       Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"colon instead of equals",                 Place::File,     "[General]\nPlane : 747\n",                                 Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"Plane 1",                                 Place::File,     "[General]\nPlane=1\n",                                     Parse::Whole,      1,          0, Plane::B737, Screen::Normal},
        {"Plane empty",                             Place::File,     "[General]\nPlane=\n",                                      Parse::Whole,      737,        0, Plane::B737, Screen::Normal},
        {"Plane abc",                               Place::File,     "[General]\nPlane=abc\n",                                   Parse::Whole,      737,        0, Plane::B737, Screen::Normal},
        {"second equals sign",                      Place::File,     "[General]\nPlane==747\n",                                  Parse::Whole,      737,        0, Plane::B737, Screen::Normal},
        {"first of repeated keys counts",           Place::File,     "[General]\nPlane=747\nPlane=737\n",                        Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"repeated key, in another case",           Place::File,     "[General]\nPlane=737\nPLANE=747\n",                        Parse::Whole,      737,        0, Plane::B737, Screen::Normal},
        {"repeated section",                        Place::File,     "[General]\nPlane=747\n[Screen]\n[General]\nPlane=737\n",   Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"repeated key after a non-number",         Place::File,     "[General]\nPlane=abc\nPlane=747\n",                        Parse::Whole,      737,        0, Plane::B737, Screen::Normal},
        // inih's reader: an empty first value leaves the key's text empty, so the next one
        // is the first number.
        {"repeated key after an empty value",       Place::File,     "[General]\nPlane=\nPlane=747\n",                           Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"an indented line continues the value",    Place::File,     "[General]\nPlane=\n   747\n",                              Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"continuation after a number",             Place::File,     "[General]\nPlane=747\n  737\n",                            Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"beyond 32 bits",                          Place::File,     "[General]\nPlane=4294968043\n",                            Parse::Whole,      INT32_MAX,  0, Plane::B737, Screen::Normal},
        {"below 32 bits",                           Place::File,     "[General]\nPlane=-4294967296\n",                           Parse::Whole,      INT32_MIN,  0, Plane::B737, Screen::Normal},
        {"Minimize 1",                              Place::File,     "[Screen]\nMinimize=1\n",                                   Parse::Whole,      737,        1, Plane::B737, Screen::Minimised},
        {"Minimize 2",                              Place::File,     "[Screen]\nMinimize=2\n",                                   Parse::Whole,      737,        2, Plane::B737, Screen::Normal},
        {"Minimize 0x1",                            Place::File,     "[Screen]\nMinimize=0x1\n",                                 Parse::Whole,      737,        1, Plane::B737, Screen::Minimised},
        {"Minimize 1.5",                            Place::File,     "[Screen]\nMinimize=1.5\n",                                 Parse::Whole,      737,        1, Plane::B737, Screen::Minimised},
        {"Minimize -1",                             Place::File,     "[Screen]\nMinimize=-1\n",                                  Parse::Whole,      737,        -1, Plane::B737, Screen::Normal},
        {"both keys, comments and blank lines",     Place::File,     "; Velmora\n# settings\n\n[General]\nPlane=747\n\n[Screen]\nMinimize=1\n", Parse::Whole, 747, 1, Plane::B747, Screen::Minimised},
        {"byte-order mark",                         Place::File,     "\xEF\xBB\xBF" + GENERAL_747,                               Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"CR LF line ends",                         Place::File,     "[General]\r\nPlane=747\r\n[Screen]\r\nMinimize=1\r\n",     Parse::Whole,      747,        1, Plane::B747, Screen::Minimised},
        {"CR alone ends no line",                   Place::File,     "[General]\rPlane=747\r",                                   Parse::Whole,      737,        0, Plane::B737, Screen::Normal},
        {"no newline at the end",                   Place::File,     "[General]\nPlane=747",                                     Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"a line without equals sign",              Place::File,     "[General]\nwhatever\nPlane=747\n",                         Parse::BadLine,    747,        0, Plane::B747, Screen::Normal},
        {"unclosed section",                        Place::File,     "[General\nPlane=747\n",                                    Parse::BadLine,    737,        0, Plane::B737, Screen::Normal},
        {"comment inside a section name",           Place::File,     "[General ;x]\nPlane=747\n",                                Parse::BadLine,    737,        0, Plane::B737, Screen::Normal},
        {"blanks inside the brackets",              Place::File,     "[ General ]\nPlane=747\n",                                 Parse::Whole,      737,        0, Plane::B737, Screen::Normal},
        {"NUL inside the value",                    Place::File,     "[General]\nPlane=7\0"s "47\n",                             Parse::Whole,      7,          0, Plane::B737, Screen::Normal},
        {"NUL inside the name",                     Place::File,     "[General]\nPlane\0"s "=747\n",                             Parse::BadLine,    737,        0, Plane::B737, Screen::Normal},
        // Lines are read in pieces of 199 bytes: a longer line goes on as a line of its own.
        {"long comment line, 199 bytes",            Place::File,     ";" + repeated('x', 198) + "\n" + GENERAL_747,              Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"long comment line, 200 bytes",            Place::File,     ";" + repeated('x', 199) + "\n" + GENERAL_747,              Parse::BadLine,    747,        0, Plane::B747, Screen::Normal},
        {"long comment line hiding a key",          Place::File,     "[General]\n;" + repeated('x', 198) + "Plane=747\n",        Parse::Whole,      747,        0, Plane::B747, Screen::Normal},
        {"long comment after the value",            Place::File,     "[General]\nPlane=747 ;" + repeated('x', 5000) + "\n",      Parse::BadLine,    747,        0, Plane::B747, Screen::Normal},
        {"long value",                              Place::File,     "[General]\nPlane=" + repeated('7', 300) + "\n",            Parse::BadLine,    INT32_MAX,  0, Plane::B737, Screen::Normal},
        {"long section name",                       Place::File,     "[General" + repeated('s', 60) + "]\nPlane=747\n",          Parse::Whole,      737,        0, Plane::B737, Screen::Normal},
        {"long key name",                           Place::File,     "[General]\n" + repeated('k', 300) + "=1\nPlane=747\n",     Parse::BadLine,    747,        0, Plane::B747, Screen::Normal},
        {"binary junk",                             Place::File,     binaryJunk(65536),                                          Parse::BadLine,    737,        0, Plane::B737, Screen::Normal},
        {"both keys, then 10 MB of junk",           Place::File,     "[General]\nPlane=747\n[Screen]\nMinimize=1\n" + binaryJunk(tenMegabytes), Parse::BadLine, 747, 1, Plane::B747, Screen::Minimised},
    };
    // clang-format on
}

// The UTF-16 forms of a file, as Notepad saves "Unicode" and "Unicode big endian": the mark,
// then the text.
struct Utf16Form {
    // Added to the case name in the trace, to tell the two runs of one case apart.
    const char* name;
    // What our reader must report in Settings::encoding for a file that starts with this mark.
    SettingsEncoding encoding;
    // Two bytes, neither of them NUL, so a plain C string holds the mark whole and form.mark +
    // *text puts exactly those two bytes in front.
    const char* mark;
    // The names with the byte order in them make iconv write no mark of its own; the test adds the
    // mark itself. With plain "UTF-16" as the target the file could begin with two.
    const char* iconvName;
};
const Utf16Form Utf16Forms[] = {
    {"UTF-16 LE", SettingsEncoding::Utf16LittleEndian, "\xFF\xFE", "UTF-16LE"},
    {"UTF-16 BE", SettingsEncoding::Utf16BigEndian, "\xFE\xFF", "UTF-16BE"},
};

// A temporary folder that lives as long as the object. The paths returned by place() and write()
// lead nowhere once it is destroyed, so the tests keep it in the same scope as the readings.
class SettingsFolder {
  public:
    SettingsFolder() {
        // Shared by all objects of the process and raised before use, so the first folder of
        // process 4711 ends in "-4711-1" and the next in "-4711-2". The process id keeps test
        // programs that run at the same time out of each other's folders.
        static int counter = 0;
        folder = std::filesystem::temp_directory_path() /
                 ("velmora-settings-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        // Throws if the folder cannot be made, which ends the test there rather than letting a
        // reader meet a path without a folder.
        std::filesystem::create_directories(folder);
    }
    ~SettingsFolder() {
        // With an error code remove_all() reports a failure instead of throwing it; an exception
        // leaving a destructor would end the whole test program. The code is not looked at, so a
        // folder that cannot be removed fails no test.
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    // Sets up what the row asks for under SETTINGS_FILE_NAME and returns that path in each case.
    // For Place::Missing it creates nothing, and the path then names a file that does not exist.
    // Only c.place and c.content are used.
    std::string place(const Case& c) const {
        const std::filesystem::path file = folder / SETTINGS_FILE_NAME;
        if (c.place == Place::File) {
            // Binary mode keeps CR, LF and CR LF as the row has them. The stream closes at the end
            // of this block, so the bytes have been handed to the system before the path is
            // returned and a reader opens it.
            std::ofstream out(file, std::ios::binary);
            // Written by length, not as a C string, so that bytes after a NUL reach the file too.
            out.write(c.content.data(), static_cast<std::streamsize>(c.content.size()));
        } else if (c.place == Place::Directory) {
            // On Linux a directory can be opened for reading and only the read itself fails, so
            // this is a different road to CannotOpen than a missing file.
            std::filesystem::create_directory(file);
        }
        return file.string();
    }
    // Another file of the folder, with `content`.
    std::string write(const char* name, const std::string& content) const {
        const std::filesystem::path file = folder / name;
        // Replaces a file of the same name. The reference copies therefore need a name other than
        // SETTINGS_FILE_NAME, or they would overwrite the file they are compared with.
        std::ofstream out(file, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return file.string();
    }
    // Gives back the raw bytes, for iconv to convert what is really on disk. A file that cannot be
    // opened gives an empty string, not an error.
    std::string read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        // istreambuf_iterator takes the bytes unformatted, blanks and line ends included, where
        // istream_iterator would skip white space. The {} is the end iterator.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    // Set once by the constructor; the other methods are const and change only the disk.
    std::filesystem::path folder;
};

// Checks one reading against the row's parse class, numbers and modes. The expectations do not
// stop at a failure, so one run shows every field that is off. The encoding and the passes per
// second are left to the callers, as a row has no value for them.
void expectCase(const Case& c, const Settings& read) {
    // Only the sign is tested: a BadLine row accepts 1 as well as 500. Callers with two readings
    // compare the exact numbers with each other.
    switch (c.parse) {
    case Parse::CannotOpen:
        EXPECT_LT(read.parseResult, 0);
        break;
    case Parse::Whole:
        EXPECT_EQ(read.parseResult, 0);
        break;
    case Parse::BadLine:
        EXPECT_GT(read.parseResult, 0);
        break;
    }
    EXPECT_EQ(read.plane, c.plane);
    EXPECT_EQ(read.minimize, c.minimize);
    // Comparing two bools tests both directions: a B747 row fails if 747 is not selected, and a
    // B737 row such as "minus sign", which reads -747, fails if it is.
    EXPECT_EQ(selects747(read), c.mode == Plane::B747);
    EXPECT_EQ(selectsMinimised(read), c.screen == Screen::Minimised);
    // A number other than the default can only have come from the file.
    if (read.plane != 737) {
        EXPECT_TRUE(read.planeGiven);
    }
    if (read.minimize != 0) {
        EXPECT_TRUE(read.minimizeGiven);
    }
    // Without an open file no key can have been found, so both numbers must be defaults and marked
    // as such.
    if (read.parseResult < 0) {
        EXPECT_FALSE(read.planeGiven || read.minimizeGiven);
    }
}

} // namespace

// Both readers get the same path, one after the other, and each is held against the row before
// they are compared. The row catches an error that both share; the comparison catches what the row
// does not state, such as the exact line number.
TEST(Settings, OurReaderAndInihAgreeOnEveryFile) {
    for (const Case& c : settingsCases()) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case starts with an empty folder and its files are
        // gone before the next one.
        const SettingsFolder folder;
        const std::string path = folder.place(c);
        const Settings ours = readSettingsWith<IniFileReader>(path.c_str());
        const Settings inih = readSettingsWith<InihFileReader>(path.c_str());
        {
            // The braces end this trace with the block; without them a failure of the other reader
            // would carry both labels.
            SCOPED_TRACE("our reader");
            expectCase(c, ours);
        }
        {
            SCOPED_TRACE("inih's INIReader");
            expectCase(c, inih);
        }
        // Even the number of the first bad line is the same, and which keys were given.
        EXPECT_EQ(ours.parseResult, inih.parseResult);
        EXPECT_EQ(ours.planeGiven, inih.planeGiven);
        EXPECT_EQ(ours.minimizeGiven, inih.minimizeGiven);
        // The rows hold no expected value for this key, so here only the agreement is checked; its
        // numbers have a test of their own further down.
        EXPECT_EQ(ours.passesPerSecond, inih.passesPerSecond);
        EXPECT_EQ(ours.passesPerSecondGiven, inih.passesPerSecondGiven);
        // Asked only where there was a file to read, and only of our reader.
        if (c.place == Place::File) {
            EXPECT_EQ(ours.encoding, SettingsEncoding::Bytes);
        }
    }
}

// The same files saved as UTF-16, with the mark, read as the same text: our reader reads the
// UTF-16 file, inih the UTF-8 file that iconv makes of it. (Files that are not text, the
// binary junk, have no UTF-16 form.)
TEST(Settings, AUtf16FileReadsAsTheSameTextInUtf8) {
    for (const Case& c : settingsCases()) {
        // A missing file and a directory have no text to convert.
        if (c.place != Place::File) continue;
        for (const Utf16Form& form : Utf16Forms) {
            SCOPED_TRACE(std::string(c.name) + ", " + form.name);
            // Empty when the content is not valid UTF-8. The NUL rows do convert, since NUL is an
            // ordinary character in both encodings.
            const std::optional<std::string> text = convertText(c.content, "UTF-8", form.iconvName);
            // Only the junk is no text; a conversion that failed otherwise would hide a case.
            EXPECT_EQ(text.has_value(), std::string(c.name).find("junk") == std::string::npos);
            // Reached without text for the junk rows, and for another row only after the
            // expectation above has already failed it.
            if (!text) continue;
            const SettingsFolder folder;
            // place() looks at Place::File and the content alone, so the two zeros are mere
            // fillers; the values to expect still come from c, further down.
            const std::string path = folder.place(
                {c.name, Place::File, form.mark + *text, c.parse, 0, 0, c.mode, c.screen});
            // iconv's UTF-16 reads the mark and drops it.
            const std::optional<std::string> asUtf8 =
                convertText(folder.read(path), "UTF-16", "UTF-8");
            // An ASSERT, because the next line dereferences the optional. It leaves the whole
            // test, so the cases after it do not run.
            ASSERT_TRUE(asUtf8.has_value());
            const std::string reference = folder.write("reference.ini", *asUtf8);

            // The two readers get different files here: ours the UTF-16 one, inih the UTF-8 copy.
            const Settings ours = readSettingsWith<IniFileReader>(path.c_str());
            const Settings inih = readSettingsWith<InihFileReader>(reference.c_str());
            {
                SCOPED_TRACE("our reader, UTF-16");
                // The row's values were written for the byte form and must hold unchanged. That
                // includes the long lines: the pieces of 199 bytes are counted in the UTF-8 form,
                // not in the two-byte units of this file.
                expectCase(c, ours);
            }
            EXPECT_EQ(ours.encoding, form.encoding);
            EXPECT_EQ(ours.parseResult, inih.parseResult);
            EXPECT_EQ(ours.plane, inih.plane);
            EXPECT_EQ(ours.minimize, inih.minimize);
            EXPECT_EQ(ours.planeGiven, inih.planeGiven);
            EXPECT_EQ(ours.minimizeGiven, inih.minimizeGiven);
            EXPECT_EQ(ours.passesPerSecond, inih.passesPerSecond);
            EXPECT_EQ(ours.passesPerSecondGiven, inih.passesPerSecondGiven);
        }
    }
}

// What only UTF-16 has: characters beyond ASCII and beyond 16 bits, units that are no
// character, a file without its mark, and an odd length.
TEST(Settings, Utf16FilesWithTheirOwnOddities) {
    // The UTF-16 LE units of `text`, each byte of it one unit, and `extra` units spliced in
    // where `text` holds '~'.
    const auto le = [](const std::string& text, std::vector<std::uint16_t> extra = {}) {
        std::string bytes;
        // Index of the next unit of extra; it moves on only when a '~' is met.
        std::size_t next = 0;
        for (const char c : text) {
            // Each '~' takes one unit in order, so a character beyond 16 bits needs two: 0xD83D
            // and 0xDE80 together are U+1F680. at() throws if the text has more '~' than there are
            // units, so a miscounted row fails loudly. The cast to unsigned char keeps a byte
            // above 0x7F from being sign-extended.
            const std::uint16_t unit =
                c == '~' ? extra.at(next++)
                         : static_cast<std::uint16_t>(static_cast<unsigned char>(c));
            // Low byte first, as little-endian asks: 0x20AC becomes AC 20, and 'P' becomes 50 00.
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    };
    // Not part of what le() returns, so that one row can leave the mark out.
    const std::string mark = "\xFF\xFE";
    // Hides the outer Case inside this test. It has no place or minimize, and it states the parse
    // result as an exact number.
    struct Case {
        const char* name;
        std::string content;
        int parseResult;
        // The row with an odd last byte shows that this byte is dropped: it is the character 7,
        // and taking it in would give 7477 instead of 747.
        std::int32_t plane;
        SettingsEncoding encoding;
    };
    // clang-format off
    const Case cases[] = {
        {"only the mark",                       mark,                                                           0, 737, SettingsEncoding::Utf16LittleEndian},
        {"a comment in German and an emoji",    mark + le("; Fl~gzeug ~~\r\n[General]\r\nPlane = 747\r\n", {0x00FC, 0xD83D, 0xDE80}), 0, 747, SettingsEncoding::Utf16LittleEndian},
        {"a section name beyond ASCII",         mark + le("[Gen~ral]\nPlane=747\n", {0x00E9}),                   0, 737, SettingsEncoding::Utf16LittleEndian},
        {"a lone high surrogate, then a line end", mark + le(";~\n[General]\nPlane=747\n", {0xD800}),         0, 747, SettingsEncoding::Utf16LittleEndian},
        {"a lone high surrogate inside the value", mark + le("[General]\nPlane=74~7\n", {0xDBFF}),             0, 74,  SettingsEncoding::Utf16LittleEndian},
        {"a lone low surrogate as a line",      mark + le("[General]\n~\nPlane=747\n", {0xDC00}),               2, 747, SettingsEncoding::Utf16LittleEndian},
        {"an odd last byte",                    mark + le("[General]\nPlane=747") + "\x37",                    0, 747, SettingsEncoding::Utf16LittleEndian},
        // Lines go in pieces of 199 bytes of their UTF-8 form: a character of three or four
        // bytes is cut there, and its rest is a line not understood.
        {"a three-byte character across a piece", mark + le(";" + std::string(196, 'x') + "~\n[General]\nPlane=747\n", {0x20AC}), 2, 747, SettingsEncoding::Utf16LittleEndian},
        {"a four-byte character across a piece", mark + le(";" + std::string(195, 'x') + "~~\n[General]\nPlane=747\n", {0xD83D, 0xDE80}), 2, 747, SettingsEncoding::Utf16LittleEndian},
        {"UTF-16 without its mark",             le("[General]\nPlane=747\n"),                                  1, 737, SettingsEncoding::Bytes},
        {"the mark of UTF-8 is no UTF-16 mark", "\xEF\xBB\xBF[General]\nPlane=747\n",                          0, 747, SettingsEncoding::Bytes},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsFolder folder;
        const std::string path = folder.write(SETTINGS_FILE_NAME, c.content);
        // Goes through readSettings(), the call of the program itself, rather than naming a
        // reader.
        const Settings read = readSettings(path.c_str());
        EXPECT_EQ(read.parseResult, c.parseResult);
        EXPECT_EQ(read.plane, c.plane);
        EXPECT_EQ(read.encoding, c.encoding);
        // Where iconv takes the file (no lone surrogate, no odd byte), inih reads its UTF-8
        // form alike.
        if (c.encoding == SettingsEncoding::Bytes) continue;
        // Unlike in the test above, an empty result is no failure here: rows with a lone surrogate
        // or an odd byte are expected to have none, and for them the values in the table are the
        // only check.
        if (const std::optional<std::string> utf8 = convertText(c.content, "UTF-16", "UTF-8")) {
            const std::string reference = folder.write("reference.ini", *utf8);
            const Settings inih = readSettingsWith<InihFileReader>(reference.c_str());
            EXPECT_EQ(read.parseResult, inih.parseResult);
            EXPECT_EQ(read.plane, inih.plane);
        }
    }
}

// The optional cap on passes a second: only 1 to 1000 caps them; anything else, a number out
// of range or no number, is 0 (back to back), and "given" tells the log which of the two.
TEST(Settings, PassesPerSecondCapsOnlyFrom1To1000AndBothReadersAgree) {
    // Separates the number as read from the cap made of it. 1001 is read and given as 1001 but
    // caps nothing, so its row has 1001, true and 0.
    struct Case {
        const char* name;
        // The lines after the section "[CONNECTOR]" (in other case: names match without
        // regard to case); "-": no such section.
        std::string connector;
        // Not limited to the valid range, only to 32 bits: 99999999999 is read as INT32_MAX.
        std::int32_t read;
        // Tells "PassesPerSecond=0" (true) from "PassesPerSecond=fast" (false), though both read 0
        // and give no cap.
        bool given;
        std::uint32_t cap;
    };
    // clang-format off
    const Case cases[] = {
        {"absent, no section",            "-",                                    0,    false, 0},
        {"absent from its section",       "Other=5\n",                            0,    false, 0},
        {"0",                             "PassesPerSecond=0\n",                  0,    true,  0},
        {"1, the slowest",                "PassesPerSecond=1\n",                  1,    true,  1},
        {"100",                           "PassesPerSecond=100\n",                100,  true,  100},
        {"1000, the fastest",             "PassesPerSecond=1000\n",               1000, true,  1000},
        {"1001",                          "PassesPerSecond=1001\n",               1001, true,  0},
        {"-5",                            "PassesPerSecond=-5\n",                 -5,   true,  0},
        {"beyond 32 bits",                "PassesPerSecond=99999999999\n",        INT32_MAX, true, 0},
        {"fast",                          "PassesPerSecond=fast\n",               0,    false, 0},
        {"empty",                         "PassesPerSecond=\n",                   0,    false, 0},
        {"spaces around name and value",  "  PassesPerSecond \t=   50  \n",        50,   true,  50},
        {"a comment after the number",    "PassesPerSecond = 50 ; about 20 ms\n", 50,   true,  50},
        {"a comment in place of the value","PassesPerSecond = ; 50\n",            0,    false, 0},
        {"hexadecimal",                   "PassesPerSecond=0x32\n",               50,   true,  50},
        {"trailing text",                 "PassesPerSecond=50/s\n",               50,   true,  50},
        {"names in other case",           "passespersecond=20\n",                 20,   true,  20},
        {"first of repeated keys counts", "PassesPerSecond=20\nPassesPerSecond=0\n", 20, true, 20},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The section comes last, so the row's lines belong to it up to the end of the file. "-"
        // leaves the section out altogether. General stands in front with Plane=737, a line that
        // every row must leave readable.
        const std::string content =
            "[General]\nPlane=737\n" +
            (c.connector == "-" ? std::string() : "[CONNECTOR]\n" + c.connector);
        const SettingsFolder folder;
        // Only the content reaches the disk; what follows it fills the outer Case and is not
        // checked from there.
        const std::string path = folder.place(
            {c.name, Place::File, content, Parse::Whole, 737, 0, Plane::B737, Screen::Normal});
        const Settings ours = readSettingsWith<IniFileReader>(path.c_str());
        const Settings inih = readSettingsWith<InihFileReader>(path.c_str());
        // Both readings meet the same expectations, so their agreement follows without comparing
        // them. The list holds copies of the two.
        for (const Settings& read : {ours, inih}) {
            // Also 0 for "fast" and for an empty value: a line with a name and an equals sign is
            // understood, even if its value is no number.
            EXPECT_EQ(read.parseResult, 0);
            EXPECT_EQ(read.passesPerSecond, c.read);
            EXPECT_EQ(read.passesPerSecondGiven, c.given);
            EXPECT_EQ(passesPerSecondCap(read), c.cap);
            EXPECT_EQ(read.plane, 737); // the other keys are untouched by it
        }
    }
}

// Given means the file holds a number for the key, whatever number: the log tells a default
// from a value written out.
TEST(Settings, AKeyIsGivenExactlyWhenTheFileHoldsANumberForIt) {
    // The two flags are all that is checked, so a row can hold the defaults themselves or the
    // limits of 32 bits, where the number alone would tell nothing about its origin.
    struct Case {
        const char* name;
        std::string content;
        bool planeGiven;
        bool minimizeGiven;
    };
    // clang-format off
    const Case cases[] = {
        {"both written as their defaults",  "[General]\nPlane=737\n[Screen]\nMinimize=0\n",    true,  true},
        {"neither",                          "[General]\n[Screen]\n",                             false, false},
        {"a typo: no equals sign",           "[General]\nPlane 747\n[Screen]\nMinimize=1\n",    false, true},
        {"empty value",                      "[General]\nPlane=\n",                               false, false},
        {"not a number",                     "[General]\nPlane=abc\n",                            false, false},
        {"the smallest number",              "[General]\nPlane=-2147483648\n",                   true,  false},
        {"the largest number",               "[Screen]\nMinimize=2147483647\n",                  false, true},
        {"in the other section",             "[Screen]\nPlane=747\n[General]\nMinimize=1\n",    false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsFolder folder;
        // The values after the content are fillers. The typo row in particular is not claimed to
        // parse whole; it shows that a line without an equals sign gives no Plane while the
        // Minimize after it still counts.
        const std::string path = folder.place(
            {c.name, Place::File, c.content, Parse::Whole, 0, 0, Plane::B737, Screen::Normal});
        for (const Settings& read : {readSettingsWith<IniFileReader>(path.c_str()),
                                     readSettingsWith<InihFileReader>(path.c_str())}) {
            EXPECT_EQ(read.planeGiven, c.planeGiven);
            EXPECT_EQ(read.minimizeGiven, c.minimizeGiven);
        }
    }
}

// The Velmora.ini of the release package: every line understood, every key written out with
// its default (737, shown normally, passes back to back), so a user edits a number rather
// than adds a line.
TEST(Settings, TheShippedFileReadsAsTheDefaultsWrittenOut) {
    // Read where it lies, with no temporary folder, and not changed. If it could not be opened,
    // the parse result would be below 0 and the first expectation would fail.
    for (const Settings& read : {readSettingsWith<IniFileReader>(VELMORA_SHIPPED_SETTINGS),
                                 readSettingsWith<InihFileReader>(VELMORA_SHIPPED_SETTINGS)}) {
        EXPECT_EQ(read.parseResult, 0);
        EXPECT_EQ(read.plane, 737);
        EXPECT_EQ(read.minimize, 0);
        // The numbers alone prove little, as a file without these lines would read the same. Only
        // the "given" flags show that each key is really written out.
        EXPECT_TRUE(read.planeGiven);
        EXPECT_TRUE(read.minimizeGiven);
        EXPECT_EQ(read.passesPerSecond, 0);
        EXPECT_TRUE(read.passesPerSecondGiven);
    }
}

// Guards against readSettings() being switched to another reader or treating the file differently.
// The hexadecimal value and the lower-case key make the file depend on more than plain decimal
// reading.
TEST(Settings, TheProgramReadsWithOurOwnReader) {
    // readSettings(), as start-up calls it, reads with IniFileReader in every build.
    const SettingsFolder folder;
    // The outer Case, as this test declares none of its own, so expectCase() can take it.
    const Case c = {"hex",       Place::File,   "[General]\nplane=0x2EB\n", Parse::Whole, 747, 0,
                    Plane::B747, Screen::Normal};
    const std::string path = folder.place(c);
    expectCase(c, readSettings(path.c_str()));
    // A second reading of the same unchanged file, kept for the comparison with the reader named
    // outright.
    const Settings read = readSettings(path.c_str());
    const Settings ours = readSettingsWith<IniFileReader>(path.c_str());
    EXPECT_EQ(read.parseResult, ours.parseResult);
    EXPECT_EQ(read.plane, ours.plane);
    EXPECT_EQ(read.minimize, ours.minimize);
}
