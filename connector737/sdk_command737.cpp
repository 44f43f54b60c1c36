#include "connector737/sdk_command737.h"

#include "connector/monitor_feed.h"
#include "connector/publication.h"
#include "connector737/connector737.h"
#include "connector737/state737.h"
#include "links/ifly_sdk.h"

void postSdkCommand(std::int32_t command, double value) {
    SimLink& link = connector737State.simLink;
    // A value between 0 and 1 goes out in hundredths (0.5 as 50); whole numbers never get
    // here. The hundredths encoder hands over its numbers already whole.
    if (value > 0.0 && value < 1.0) value *= 100.0;
    const std::int32_t sent = truncateToS32(value);
    const bool delivered = post737Command(link, command, sent);
    if (monitorOpen()) monitorCommand(command, sent, 0, CommandWay::Posted, delivered);
}
