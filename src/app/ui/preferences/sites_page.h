#pragma once

#include "net/site_network.h"

#include <chrono>
#include <optional>

namespace hl::sites_page {

// What the Torrent Sites page's test buttons reach, and how long each test
// may take before it is reported as timed out.
struct TestProbe {
    RouteTestOptions route;
    std::chrono::milliseconds dnsAllowance{15000};
    std::chrono::milliseconds proxyAllowance{25000};
};

// Tests point the buttons at local servers; nullopt restores the defaults.
void setTestProbe(std::optional<TestProbe> probe);
const TestProbe& testProbe();

} // namespace hl::sites_page
