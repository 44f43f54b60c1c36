// Stub until the connection loop lands: reports nothing and ends when asked.
#include "connector747/connector747.h"

static os::Window reportWindow747 = nullptr;

void setReportWindow747(os::Window window) { reportWindow747 = window; }
std::uint32_t connector747Main(void*) { return 0; }
void exitCleanup747() {}
