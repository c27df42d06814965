#pragma once

namespace hl::test {

// Waits until something accepts TCP connections on 127.0.0.1:port.
bool waitUntilListening(int port, int timeoutMs = 10000);

} // namespace hl::test
