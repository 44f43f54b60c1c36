// An FSUIPC client written the way the public FSUIPC C user library works, so that the bench
// is checked against what clients of that library rely on (Velmora's own client differs in
// each point):
// - a Unicode build: the wide-character Win32 calls;
// - FSUIPC's window found by FindWindowEx of "UIPCMAIN" (FSUIPC's own window), else
//   "FS98MAIN" (the simulator's, which FSUIPC serves inside the simulator);
// - the request buffer named by a global atom given as the message's first parameter, 0 as its
//   second;
// - reads and writes of any size queued together and carried out by one request;
// - at open, the reads of FSUIPC's version (0x3304) and its mark with the simulator's number
//   (0x3308), and the write of the library's version to 0x330A; an FSUIPC too old, or serving
//   another simulator than the one asked for, is refused.
#pragma once

#include <cstdint>
#include <string>

namespace libclient {

enum class Outcome {
    Ok,
    AlreadyOpen,
    NoFsuipc,       // neither window exists
    NoMessage,      // the message could not be registered
    NoBuffer,       // the atom, the mapping or its view could not be made
    NotFsuipc,      // 0x3308's high word is not FSUIPC's mark 0xFADE
    TooOld,         // 0x3304 below 0x19980005
    WrongSimulator, // 0x3308's low word is not the simulator asked for
    NotOpen,
    NothingQueued,
    NoRoom,     // the request does not fit in the buffer
    SendFailed, // the message was not answered in time
    BadReply,   // answered with something other than 1
};
const char* outcomeName(Outcome outcome);

// Simulators by the number FSUIPC shows in 0x3308's low word.
inline constexpr std::uint16_t ANY_SIMULATOR = 0;
inline constexpr std::uint16_t PREPAR3D_64 = 12;

class Client {
  public:
    Client() = default;
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Connects and makes the handshake; `simulator` is the one asked for (ANY_SIMULATOR: any).
    Outcome open(std::uint16_t simulator);
    void close();

    // Queue a read of `size` bytes into `destination` (filled by the next process()) or a write
    // of `size` bytes from `source`.
    Outcome read(std::uint32_t offset, std::uint32_t size, void* destination);
    Outcome write(std::uint32_t offset, std::uint32_t size, const void* source);
    // One request with everything queued.
    Outcome process();

    std::uint32_t version() const { return version_; }
    std::uint32_t signature() const { return signature_; }
    // The class of the window it talks to ("UIPCMAIN" or "FS98MAIN"); empty while closed.
    const std::string& windowClass() const { return windowClass_; }

  private:
    void* window_ = nullptr;  // HWND
    void* mapping_ = nullptr; // HANDLE
    std::uint8_t* view_ = nullptr;
    std::uint32_t used_ = 0;
    std::uint32_t message_ = 0;
    std::uint16_t atom_ = 0;
    std::uint32_t version_ = 0;
    std::uint32_t signature_ = 0;
    std::string windowClass_;
};

} // namespace libclient
