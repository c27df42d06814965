#pragma once

#include "remote/rpc_arguments.h"
#include "remote/transmission_rpc.h"
#include "support/controller_fixture.h"

#include <memory>
#include <string>

namespace hl::test {

// A started torrent controller over the scripted engine with the remote
// methods in front of it; requests go in as JSON text, replies come back
// parsed.
class RpcFixture : public ControllerFixture {
protected:
    using Json = rpc::Json;

    static const QString& hashA();
    static const QString& hashB();
    static const QString& hashC();

    void TearDown() override
    {
        rpc.reset();
        ControllerFixture::TearDown();
    }

    // Starts the controller with three torrents A, B, C (ids 1, 2, 3).
    void startWithThree(AppSettings initial = baseSettings());
    // The remote side over the started controller.
    void startRpc();

    Json post(const QByteArray& body);
    Json call(const std::string& method, const Json& arguments = Json::object(), std::optional<int> tag = 7);
    // The reply's arguments; fails the test unless the result is success.
    Json ok(const std::string& method, const Json& arguments = Json::object());
    // The ids torrent-get answers for these arguments, in answer order.
    std::vector<std::int64_t> idsOf(Json arguments);

    std::unique_ptr<TransmissionRpc> rpc;
};

} // namespace hl::test
