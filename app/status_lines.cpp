#include "app/status_lines.h"

#include "connector/status.h"

#include <iterator>

namespace {

struct StatusLineRow {
    StatusCode code;
    const char* line;
};

// clang-format off
constexpr StatusLineRow StatusLines[] = {
    // status code, its line
    {STATUS_FSUIPC_NOT_OK,       "Status : FSUIPC NOT OK"},
    {STATUS_IFLY_SDK_NOT_OK,     "Status : IFLY SDK NOT OK"},
    {STATUS_IFLY_CDU_SDK_NOT_OK, "Status : IFLY CDU SDK NOT OK"},
    {STATUS_IFLY_NOT_OK,         "Status : IFLY NOT OK"},
};
// clang-format on

// Each failure status that a connector reports has exactly one line of its own.
constexpr bool oneLinePerFailureStatus() {
    for (StatusCode status : FAILURE_STATUSES) {
        int lines = 0;
        for (const StatusLineRow& row : StatusLines)
            if (row.code == status) ++lines;
        if (lines != 1) return false;
    }
    return std::size(StatusLines) == std::size(FAILURE_STATUSES);
}
static_assert(oneLinePerFailureStatus(),
              "a failure status has no line or two, or a line belongs to no failure status");

} // namespace

const char* statusLine(std::uintptr_t firstParameter) {
    const std::uintptr_t code = firstParameter & 0xFFFFu;
    for (const StatusLineRow& row : StatusLines) {
        if (static_cast<std::uintptr_t>(row.code) == code) return row.line;
    }
    return LINE_INTERFACE_NOT_OK;
}

std::size_t logCutLength(std::string_view log, std::size_t appended, std::size_t bound) {
    if (appended > bound) return log.size();
    if (log.size() <= bound - appended) return 0;
    const std::size_t mustCut = log.size() - (bound - appended);
    // The cut ends right after the first line end that lies at or past `mustCut`.
    std::size_t lineEnd = log.find(LOG_LINE_END, mustCut >= 2 ? mustCut - 2 : 0);
    if (lineEnd == std::string_view::npos) return log.size();
    return lineEnd + LOG_LINE_END.size();
}
