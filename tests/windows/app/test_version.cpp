// The version resource of Velmora.exe, read as Windows' file properties read it.
#include "app/version.h"
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// A string of the version resource's US English, Unicode block; "" when it has none.
std::string versionString(const std::vector<char>& info, const char* name) {
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
        value == nullptr || length == 0) {
        return "";
    }
    return std::string(value);
}

TEST(VersionResource, NamesTheProductAndCarriesTheProjectsVersion) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(winetest::velmoraExe(), &handle);
    ASSERT_GT(size, 0u) << "Velmora.exe has no version resource";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(winetest::velmoraExe(), 0, size, info.data()));

    EXPECT_EQ(versionString(info, "ProductName"), "Velmora");
    EXPECT_EQ(versionString(info, "ProductVersion"), VELMORA_PROJECT_VERSION);
    EXPECT_EQ(std::string(VELMORA_FILE_VERSION).rfind(VELMORA_PROJECT_VERSION ".", 0), 0u);
    EXPECT_EQ(versionString(info, "FileVersion"), VELMORA_FILE_VERSION);
    EXPECT_NE(versionString(info, "FileDescription").find("FSUIPC"), std::string::npos);
    EXPECT_EQ(versionString(info, "OriginalFilename"), "Velmora.exe");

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

} // namespace
