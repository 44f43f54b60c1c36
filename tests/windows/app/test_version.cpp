// The version resources of Velmora.exe and VelmoraBench.exe, read as Windows' file properties read
// it.
#include "app/version.h"
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// A string of the version resource's US English, Unicode block; "" when it has none.
std::string versionString(const std::vector<char>& info, const char* name) {
    // Adjacent parts make a path such as \StringFileInfo\040904B0\ProductName: 0409 is the
    // language, US English, and 04B0 the code page, 1200 for Unicode. A resource built under
    // another language or code page has no such block, and each text would come back as "".
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    char* value = nullptr;
    UINT length = 0;
    // On success value points into info itself, so info has to stay alive and unresized until the
    // text is copied on return.
    if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
        value == nullptr || length == 0) {
        return "";
    }
    return std::string(value);
}

TEST(VersionResource, EachExeNamesTheProductAndCarriesTheProjectsVersion) {
    struct Exe {
        const char* path;
        const char* originalName;
        const char* described; // a word of its file description
    };
    const Exe exes[] = {
        {winetest::velmoraExe(), "Velmora.exe", "FSUIPC"},
        {winetest::simExe(), "VelmoraBench.exe", "cockpit hardware"},
    };
    EXPECT_EQ(std::string(VELMORA_FILE_VERSION).rfind(VELMORA_PROJECT_VERSION ".", 0), 0u);
    for (const Exe& exe : exes) {
        SCOPED_TRACE(exe.originalName);
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeA(exe.path, &handle);
        ASSERT_GT(size, 0u) << "no version resource";
        std::vector<char> info(size);
        ASSERT_TRUE(GetFileVersionInfoA(exe.path, 0, size, info.data()));

        EXPECT_EQ(versionString(info, "ProductName"), "Velmora");
        EXPECT_EQ(versionString(info, "ProductVersion"), VELMORA_PROJECT_VERSION);
        EXPECT_EQ(versionString(info, "FileVersion"), VELMORA_FILE_VERSION);
        EXPECT_NE(versionString(info, "FileDescription").find(exe.described), std::string::npos);
        EXPECT_EQ(versionString(info, "OriginalFilename"), exe.originalName);

        // The numbers that Explorer shows beside the texts.
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
        ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                    std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                    std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                                    std::to_string(LOWORD(fixed->dwFileVersionLS));
        EXPECT_EQ(numbers, VELMORA_FILE_VERSION);
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    }
}

} // namespace
