#pragma once

#include "support/aggregator_fixture.h"
#include "support/local_http_server.h"

#include "app/ui/providers/provider_dialog.h"
#include "app/ui/ui_context.h"
#include "services/provider_uri.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

namespace hl::test {

// The aggregator over a scripted torrent engine, a local feed server and a
// shown screen for the provider monitor and editor.
class ProviderScreensFixture : public AggregatorFixture {
protected:
    void SetUp() override
    {
        AggregatorFixture::SetUp();
        screen = std::make_unique<QWidget>();
        screen->resize(1280, 760);
        screen->show();
    }

    void TearDown() override
    {
        // Fetches still running land before the aggregator goes.
        if (aggregator) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return aggregator->refreshing().isEmpty(); }, 30000));
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ProviderDialog*>(w))
                delete w;
        screen.reset();
        AggregatorFixture::TearDown();
    }

    UiContext context() const
    {
        return UiContext{controller.get(), settings.get(), screen.get(), aggregator.get()};
    }

    // A provider of the local server; `path` is what it is configured with.
    TorrentProvider localProvider(const QString& id, const QString& name, const QString& path,
                                  ProviderKind kind = ProviderKind::rss) const
    {
        TorrentProvider p = provider(id, name, kind);
        p.url = server.url(path);
        return p;
    }

    // Where the server sees a fetch of the provider.
    static QByteArray requestPath(const TorrentProvider& p)
    {
        return buildProviderUri(p).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    }

    // Serves a Torznab answer with one item per seeder count.
    void serveTorznab(const TorrentProvider& p, const QList<int>& seeders, int delayMs = 0)
    {
        QByteArray items;
        int n = 0;
        for (int s : seeders) {
            ++n;
            items += "<item><title>Release " + QByteArray::number(n)
                + "</title><enclosure url=\"http://127.0.0.1:9/dl/" + QByteArray::number(n)
                + ".torrent\" length=\"1000\" type=\"application/x-bittorrent\"/>"
                  "<torznab:attr name=\"seeders\" value=\""
                + QByteArray::number(s) + "\"/></item>";
        }
        HttpRoute route = HttpRoute::ok("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\" "
                                        "xmlns:torznab=\"http://torznab.com/schemas/2015/feed\"><channel>"
                                            + items + "</channel></rss>",
                                        "application/rss+xml; charset=utf-8");
        route.delayMs = delayMs;
        server.route(requestPath(p), route);
    }

    // Every provider editor that is open.
    static QList<ProviderDialog*> openEditors()
    {
        QList<ProviderDialog*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<ProviderDialog*>(w); dialog && dialog->isVisible())
                out.append(dialog);
        return out;
    }

    LocalHttpServer server;
    std::unique_ptr<QWidget> screen;
};

} // namespace hl::test
