#include "app/pick_engine.h"
#include "channel/plugin_registry.h"
#include "plugin/harborline_engine_plugin.h"
#include "support/coro.h"

#include <gtest/gtest.h>

using namespace hl;

TEST(EnginePluginRegistration, TheRegisteredPluginAnswersTheEngineChannel)
{
    Messenger messenger;
    PluginRegistry registry(messenger);
    registry.registerPlugin(QStringLiteral("HarborlineEnginePlugin"), std::make_unique<HarborlineEnginePlugin>());
    EXPECT_TRUE(messenger.hasHandler(QStringLiteral("harborline/engine")));
    // Until the session is built in, the plug-in says it cannot run.
    EXPECT_FALSE(test::await(pickEngine(&messenger))->isNative());
}
