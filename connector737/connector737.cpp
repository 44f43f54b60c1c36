// Stub until the connection loop lands: reports nothing and ends when asked.
#include "connector737/connector737.h"

static os::Window reportWindow737 = nullptr;

void setReportWindow737(os::Window window) { reportWindow737 = window; }
std::uint32_t connector737Main(void*) { return 0; }
void exitCleanup737() {}
