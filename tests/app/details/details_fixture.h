#pragma once

#include "app/ui/details/details_panel.h"
#include "support/controller_fixture.h"

#include <QApplication>
#include <QTabBar>

#include <memory>

namespace hl::test {

// A details panel over a controller on the scripted engine, shown in a
// window of its own, with the panel's clock tied to the fixture's clock.
class DetailsFixture : public ControllerFixture {
protected:
    void TearDown() override
    {
        settle();
        panel.reset();
        QApplication::processEvents();
        ControllerFixture::TearDown();
    }

    // Lets a file-order change that is still saving finish before the
    // controller goes: writes to one file complete in order, so once a later
    // write of "file_order.json" is done the controller's own is too.
    void settle()
    {
        if (!store)
            return;
        QMap<QString, Json> orders;
        if (controller)
            for (auto it = controller->fileOrders().cbegin(); it != controller->fileOrders().cend(); ++it)
                orders.insert(it.key(), it.value().toJson());
        test::await(store->saveFileOrders(std::move(orders)));
        QApplication::processEvents();
    }

    static QString hashOf(int n) { return QStringLiteral("%1").arg(n, 40, 16, QLatin1Char('0')); }

    // Torrent n in the engine's list, with a details record the engine answers.
    TorrentDetails& addTorrent(int n, TorrentState state = TorrentState::downloading)
    {
        const QString hash = hashOf(n);
        engine.list.append(ScriptedEngine::torrent(hash, QStringLiteral("Torrent %1").arg(n), state));
        TorrentDetails d;
        d.status = engine.list.last();
        d.magnet = QStringLiteral("magnet:?xt=urn:btih:") + hash;
        d.numPieces = 120;
        d.pieceLength = 262144;
        d.piecesHave = 30;
        engine.detailsByHash.insert(hash, d);
        return engine.detailsByHash[hash];
    }

    // The engine's status of torrent n. Once the controller has polled, its
    // copies share the engine's list, so look the status up for each change
    // rather than keeping the reference.
    TorrentStatus& statusOf(int n)
    {
        for (TorrentStatus& s : engine.list)
            if (s.hash == hashOf(n))
                return s;
        throw std::runtime_error("no such torrent");
    }

    DetailsPanel& showPanel(int width = 1000, int height = 400)
    {
        if (!controller)
            started();
        panel = std::make_unique<DetailsPanel>(UiContext{controller.get(), settings.get(), nullptr});
        panel->setClock([this] { return clockNow; });
        panel->resize(width, height);
        panel->show();
        QApplication::processEvents();
        return *panel;
    }

    // Polls until the condition holds. A poll asked for while another is
    // still running is skipped by the controller, so one tick() alone does
    // not promise that the engine's latest state has been read.
    bool pollUntil(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor([&] {
            tick();
            return condition();
        }, 5000);
    }

    // Selects the torrents and waits for a single one's details when the
    // engine has them.
    void select(const QList<int>& numbers)
    {
        QList<QString> hashes;
        for (const int n : numbers)
            hashes.append(hashOf(n));
        controller->select(hashes);
        if (hashes.size() == 1 && engine.detailsByHash.contains(hashes.first())) {
            const QString hash = hashes.first();
            EXPECT_TRUE(pollUntil([&] { return controller->details() && controller->details()->status.hash == hash; }));
        } else {
            tick();
        }
        QApplication::processEvents();
    }

    template <class Page>
    Page* page(const QString& tab)
    {
        EXPECT_TRUE(panel->showTab(tab)) << tab.toStdString();
        QApplication::processEvents();
        return qobject_cast<Page*>(panel->currentPage());
    }

    std::unique_ptr<DetailsPanel> panel;
};

} // namespace hl::test
