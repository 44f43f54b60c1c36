/*
 * Looks at processes and windows from outside through Win32 calls, and gives tests folders to run
 * programs in. Window searches go through findWindowNow, which makes one pass over the top-level
 * windows; findWindow and waitWindowGone repeat it under waitUntil until it finds something, or
 * finds nothing. messageBoxText polls in the same way on top of childrenOf, classOf and textOf.
 * VelmoraProcess puts the settings in place before it starts the program, and starts nothing when
 * the folder could not be made.
 */
#include "wine_test_support.h"

#include <atomic>
#include <cstring>

namespace winetest {

// ---- threads of another process -----------------------------------------------------------

namespace {

double threadTimesSeconds(HANDLE thread) {
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(thread, &created, &ended, &kernel, &user)) {
        return 0;
    }
    // A FILETIME counts units of 100 ns in two 32-bit halves, hence the division by 1e7: a joined
    // count of 15,000,000 is 1.5 seconds. The high half is widened before the shift, which would
    // otherwise be as wide as the type itself.
    const auto seconds = [](const FILETIME& t) {
        return static_cast<double>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

} // namespace

double threadCpuSeconds(DWORD threadId) {
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId);
    if (thread == nullptr) {
        return 0;
    }
    const double seconds = threadTimesSeconds(thread);
    CloseHandle(thread);
    return seconds;
}

double processCpuSeconds(DWORD processId) {
    double total = 0;
    // Only threads in the snapshot are counted, so the total may drop between two calls when a
    // thread ends.
    forEachThread(processId, THREAD_QUERY_INFORMATION,
                  [&](HANDLE thread) { total += threadTimesSeconds(thread); });
    return total;
}

// ---- windows ------------------------------------------------------------------------------

namespace {

// Carries the search terms into matchWindow and the result out, as EnumWindows hands its callback
// a single LPARAM. A null title or a process id of 0 leaves that term out.
struct WindowQuery {
    const char* className;
    const char* title;
    DWORD processId;
    HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM parameter) {
    auto& query = *reinterpret_cast<WindowQuery*>(parameter);
    char name[256];
    // A window destroyed during the pass gives length 0 here and is passed over. TRUE asks
    // EnumWindows for the next window.
    if (GetClassNameA(window, name, sizeof name) == 0 || std::strcmp(name, query.className) != 0) {
        return TRUE;
    }
    if (query.title != nullptr) {
        char title[512];
        // For a window of another process this reads the stored caption without sending a message,
        // so a program that does not answer cannot hold up the search.
        GetWindowTextA(window, title, sizeof title);
        if (std::strcmp(title, query.title) != 0) {
            return TRUE;
        }
    }
    if (query.processId != 0) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != query.processId) {
            return TRUE;
        }
    }
    query.found = window;
    return FALSE;
}

HWND findWindowNow(const char* className, const char* title, std::uint32_t processId) {
    WindowQuery query{className, title, processId, nullptr};
    // The return value says nothing useful: EnumWindows also returns FALSE when matchWindow stops
    // it at a match. Only found tells the result.
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

} // namespace

HWND findWindow(const char* className, const char* title, std::uint32_t processId,
                std::uint32_t waitMs) {
    HWND found = nullptr;
    waitUntil([&] { return (found = findWindowNow(className, title, processId)) != nullptr; },
              waitMs);
    return found;
}

std::vector<HWND> windowsOfClass(const char* className) {
    struct Query {
        const char* className;
        std::vector<HWND> found;
    } query{className, {}};
    // EnumWindows takes a plain function pointer, so the lambda cannot capture and reaches the
    // query through its LPARAM.
    EnumWindows(
        [](HWND window, LPARAM parameter) {
            auto& q = *reinterpret_cast<Query*>(parameter);
            if (classOf(window) == q.className) q.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&query));
    return query.found;
}

bool waitWindowGone(const char* className, const char* title, std::uint32_t processId,
                    std::uint32_t waitMs) {
    // With several matching windows this waits until the last is gone; if there never was one it
    // holds at once.
    return waitUntil([&] { return findWindowNow(className, title, processId) == nullptr; }, waitMs);
}

std::string classOf(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::vector<HWND> childrenOf(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

std::string textOf(HWND window) {
    if (window == nullptr) {
        return "<no window>";
    }
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) {
        return "<no answer>";
    }
    // WM_GETTEXT counts the terminating null in the size it is given, hence the extra character.
    // For "abc" the length is 3, the buffer 4 and the copied count 3, so the resize below drops
    // the null again.
    std::string text(length + 1, '\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, 5000, &copied)) {
        return "<no answer>";
    }
    text.resize(copied);
    return text;
}

std::vector<std::string> splitLines(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\r\nb" gives "a" and a marked "b"; "a\r\n" gives only "a", because start then equals the
    // size. An empty log gives no lines.
    while (start < log.size()) {
        const std::size_t end = log.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back("<not ended by CR LF> " + log.substr(start));
            break;
        }
        lines.push_back(log.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string messageBoxText(HWND box, std::uint32_t waitMs) {
    std::string text;
    waitUntil(
        [&] {
            for (HWND child : childrenOf(box)) {
                if (_stricmp(classOf(child).c_str(), "Static") == 0) {
                    text = textOf(child);
                    // A box just made may not answer yet: its thread may still count as hung
                    // from before (a start that waited long without taking messages).
                    if (!text.empty() && text != "<no answer>") return true;
                }
            }
            // A box that has closed ends the wait too; the result is then whatever was read last,
            // possibly nothing.
            return IsWindow(box) == FALSE;
        },
        waitMs);
    return text;
}

// ---- temporary folders --------------------------------------------------------------------

namespace {

// Works depth first, because RemoveDirectoryA takes only an empty folder.
void removeTree(const std::string& folder) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Following "." would recurse without end, and ".." would climb out of the folder and
            // delete its neighbours.
            if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0) {
                continue;
            }
            const std::string path = folder + "\\" + entry.cFileName;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(path);
            } else {
                // DeleteFileA refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

} // namespace

TempFolder::TempFolder() {
    static std::atomic<unsigned> counter{0};
    char base[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof base, base);
    // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small; both
    // fall back to the current folder.
    std::string root = length != 0 && length < sizeof base ? std::string(base, length) : ".\\";
    if (root.back() != '\\') {
        root += '\\';
    }
    for (;;) {
        path_ = root + "velmora-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(counter++) + "-" + std::to_string(GetTickCount64());
        // Creating the folder is itself the test for a free name. A name already taken leads to
        // another round with the next counter value; any other error ends the loop.
        if (CreateDirectoryA(path_.c_str(), nullptr)) {
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            path_.clear(); // no folder: file() and write() then fail visibly
            return;
        }
    }
}

TempFolder::~TempFolder() {
    // With an empty path removeTree would search "\*", the root of the current drive.
    if (!path_.empty()) {
        removeTree(path_);
    }
}

std::string TempFolder::file(const std::string& name) const {
    return path_ + "\\" + name;
}

bool TempFolder::write(const std::string& name, const std::string& text) const {
    if (path_.empty()) {
        return false;
    }
    HANDLE file = CreateFileA(this->file(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size();
}

std::optional<std::string> TempFolder::read(const std::string& name) const {
    // All sharing is allowed because a running program may still hold the file open for writing,
    // and the open would fail if that access were not shared.
    HANDLE file = CreateFileA(this->file(name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::string text;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        text.append(chunk, got);
    }
    CloseHandle(file);
    return text;
}

// ---- Velmora.exe ----------------------------------------------------------------------------

bool VelmoraProcess::start(const std::optional<std::string>& settings) {
    const bool placed = !settings || folder_.write("Velmora.ini", *settings);
    return placed && !folder_.path().empty() && process_.start(velmoraExe(), "", folder_.path());
}

bool VelmoraProcess::startIn(const TempFolder& folder) {
    return !folder.path().empty() && process_.start(velmoraExe(), "", folder.path());
}

bool VelmoraProcess::startWithFolderAsSettings() {
    // The order matters: the folder must stand before the program starts. If Velmora.ini already
    // exists, CreateDirectoryA fails and nothing is started.
    return !folder_.path().empty() &&
           CreateDirectoryA(folder_.file("Velmora.ini").c_str(), nullptr) != 0 &&
           process_.start(velmoraExe(), "", folder_.path());
}

} // namespace winetest
