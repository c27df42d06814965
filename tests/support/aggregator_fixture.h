#pragma once

#include "services/provider_fetch.h"
#include "state/aggregator_controller.h"
#include "support/controller_fixture.h"

#include <QDateTime>

namespace hl::test {

// A torrent controller over a scripted engine plus an aggregator whose
// timers are off: the test runs the scheduler and the health save at
// moments of its own clock (clockNow, shared by both controllers).
class AggregatorFixture : public ControllerFixture {
protected:
    void TearDown() override
    {
        settleWrites();
        if (aggregator)
            aggregator->dispose();
        aggregator.reset();
        ControllerFixture::TearDown();
    }

    AggregatorController& startAggregator(AppSettings initial = baseSettings())
    {
        started(std::move(initial));
        return restartAggregator();
    }

    // A fresh aggregator over the same store and torrent controller, as
    // after a restart.
    AggregatorController& restartAggregator()
    {
        if (aggregator)
            aggregator->dispose();
        settleWrites();
        AggregatorOptions options;
        options.clock = [this] { return clockNow; };
        options.startTimers = false;
        aggregator = std::make_unique<AggregatorController>(*settings, *store, *controller, options);
        QObject::connect(aggregator.get(), &AggregatorController::changed, [this] { ++aggregatorChanges; });
        test::await(aggregator->init());
        return *aggregator;
    }

    static TorrentProvider provider(const QString& id, const QString& name,
                                    ProviderKind kind = ProviderKind::torznab)
    {
        TorrentProvider p;
        p.id = id;
        p.name = name;
        p.kind = kind;
        p.url = QStringLiteral("http://127.0.0.1:9/") + id;
        return p;
    }

    // An item of `provider` with a magnet link built from a 40-digit hash
    // made of `n`.
    static FeedItem item(const TorrentProvider& provider, const QString& title, int n, int seeders = 10,
                         std::optional<QDateTime> published = std::nullopt)
    {
        FeedItem i;
        i.providerId = provider.id;
        i.providerName = provider.name;
        i.title = title;
        i.infoHash = QStringLiteral("%1").arg(n, 40, 16, QLatin1Char('0'));
        i.magnet = QStringLiteral("magnet:?xt=urn:btih:") + i.infoHash;
        i.seeders = seeders;
        i.leechers = seeders / 2;
        i.size = 700LL * 1024 * 1024;
        i.published = published;
        return i;
    }

    // Starts both controllers with these providers and rules already stored,
    // so that nothing is fetched on the way.
    AggregatorController& startWith(const QList<TorrentProvider>& providers, const QList<FollowRule>& rules = {},
                                    AppSettings initial = baseSettings())
    {
        ProviderList list;
        for (const TorrentProvider& p : providers)
            list.providers.append(p.toJson());
        for (const FollowRule& r : rules)
            list.rules.append(r.toJson());
        test::await(store->saveProviders(list));
        return startAggregator(std::move(initial));
    }

    // Feeds a successful refresh of `providerId` with these items.
    void take(const QString& providerId, const QList<FeedItem>& items, std::int64_t ms = 120)
    {
        FetchResult result;
        result.items = items;
        result.check = successfulCheck(items, ms, clockNow);
        test::await(aggregator->takeRefresh(providerId, std::move(result)));
    }

    void takeFailure(const QString& providerId, const QString& error, std::int64_t ms = 20000)
    {
        FetchResult result;
        result.check = failedCheck(error, ms, clockNow);
        test::await(aggregator->takeRefresh(providerId, std::move(result)));
    }

    std::unique_ptr<AggregatorController> aggregator;
    int aggregatorChanges = 0;
};

} // namespace hl::test
