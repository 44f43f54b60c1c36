// A plain FSUIPC client of the stand-in, for the stand-in's own tools (the bare client) and
// the measurements that play hardware: its request buffer, named by a global atom, and the
// IPC message to the "UIPCMAIN" window, written here on their own like the stand-in's side.
// Not the program's client: these clients measure the program from outside.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sim {

class IpcLink {
  public:
    static constexpr std::uint32_t BUFFER_BYTES = 0x8000;

    IpcLink() = default;
    ~IpcLink();
    IpcLink(const IpcLink&) = delete;
    IpcLink& operator=(const IpcLink&) = delete;

    // Finds the FSUIPC window and makes the buffer, named `name` (one name per client of the
    // machine). False when any of it failed.
    bool open(const char* name);
    std::uint8_t* buffer() const { return buffer_; }
    // Sends the request that the buffer holds: true when FSUIPC answered 1.
    bool send() const;
    // One exchange with a single write record: `size` bytes at `offset`.
    bool write(std::uint32_t offset, const void* bytes, std::uint32_t size);

  private:
    HWND window_ = nullptr;
    UINT message_ = 0;
    ATOM atom_ = 0;
    HANDLE mapping_ = nullptr;
    std::uint8_t* buffer_ = nullptr;
};

} // namespace sim
