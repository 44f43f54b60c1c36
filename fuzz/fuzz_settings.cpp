// libFuzzer target: the settings reader. The input is the whole of a "Velmora.ini".
//
// Our reader (IniFileReader, the one the program reads its settings with) and inih's
// INIReader, the reference, read the same file through the start-up code's own
// readSettingsWith(), and must agree on everything start-up takes from it: the parse result
// (never negative for a file that exists; 0, or the same first bad line) and every number,
// so also the modes they select. An input that begins with a UTF-16 byte-order mark is read
// by our reader as UTF-16 and by the reference as the UTF-8 that iconv makes of it (a last
// odd byte dropped, as our reader drops it); one that iconv refuses (a lone surrogate) is
// only read by ours. The sanitizers catch crashes and undefined behaviour in our reader.
#include "app/settings.h"
#include "fuzz/fuzz_support.h"
#include "tests/app/inih_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// A folder of this process's own, holding the one file that every input is written to.
struct SettingsFile {
    std::string folder;
    std::string path;

    std::string referencePath; // the UTF-8 form of a UTF-16 input

    SettingsFile() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                              "/velmora-fuzz-settings.XXXXXX";
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        folder = pattern;
        path = folder + "/" + SETTINGS_FILE_NAME;
        referencePath = folder + "/reference.ini";
    }
    ~SettingsFile() {
        std::remove(path.c_str());
        std::remove(referencePath.c_str());
        rmdir(folder.c_str());
    }

    static void write(const std::string& path, const std::uint8_t* data, std::size_t size) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        FUZZ_CHECK(file != nullptr);
        FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size);
        FUZZ_CHECK(std::fclose(file) == 0);
    }
};

void report(const char* name, const Settings& s) {
    std::fprintf(stderr, "%s: parse result %d, Plane %d, Minimize %d, PassesPerSecond %d\n", name,
                 s.parseResult, static_cast<int>(s.plane), static_cast<int>(s.minimize),
                 static_cast<int>(s.passesPerSecond));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Removed at exit; a crash leaves only the folder's one small file behind.
    static const SettingsFile file;
    SettingsFile::write(file.path, data, size);
    const Settings ours = readSettingsWith<IniFileReader>(file.path.c_str());
    FUZZ_CHECK(ours.parseResult >= 0);

    std::string referencePath = file.path;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (startsWithUtf16Mark(bytes)) {
        const std::optional<std::string> utf8 =
            convertText(bytes.substr(0, size - size % 2), "UTF-16", "UTF-8");
        if (!utf8) return 0;
        SettingsFile::write(file.referencePath, reinterpret_cast<const std::uint8_t*>(utf8->data()),
                            utf8->size());
        referencePath = file.referencePath;
    }
    const Settings inih = readSettingsWith<InihFileReader>(referencePath.c_str());
    const bool agree = ours.parseResult == inih.parseResult && ours.plane == inih.plane &&
                       ours.minimize == inih.minimize &&
                       ours.passesPerSecond == inih.passesPerSecond;
    if (!agree) {
        report("our reader", ours);
        report("inih's INIReader", inih);
    }
    FUZZ_CHECK(agree);
    return 0;
}
