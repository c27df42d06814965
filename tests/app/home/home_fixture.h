#pragma once

#include "app/ui/home/home_page.h"
#include "app/ui/home/notice_host.h"
#include "support/aggregator_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>

#include <memory>

namespace hl::test {

// A home page over the scripted engine, shown in a window of its own with
// the app-wide message host, as the root builds it. With an aggregator
// started (startWith) the page shows the feed views too.
class HomeFixture : public AggregatorFixture {
protected:
    void TearDown() override
    {
        closeDialogs();
        window.reset();
        AggregatorFixture::TearDown();
    }

    // Starts over with a fresh engine, for table-driven cases.
    void resetAll()
    {
        closeDialogs();
        window.reset();
        settleWrites();
        if (aggregator)
            aggregator->dispose();
        aggregator.reset();
        if (controller)
            controller->dispose();
        controller.reset();
        engine = ScriptedEngine();
    }

    static QString hashOf(int n) { return QStringLiteral("%1").arg(n, 40, 10, QLatin1Char('0')); }

    // Torrents 1..count downloading, the controller polled once.
    void withTorrents(int count, AppSettings initial = baseSettings())
    {
        for (int n = 1; n <= count; ++n)
            engine.list.append(ScriptedEngine::torrent(hashOf(n), QStringLiteral("Torrent %1").arg(n)));
        engine.sessionStats.isListening = true;
        engine.sessionStats.listenPort = 6881;
        started(std::move(initial));
    }

    HomePage& show(int width = 1200, int height = 800)
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        notices = new NoticeHost(window.get());
        page = new HomePage(*controller, *settings, engine, notices, aggregator.get(), {}, window.get());
        layout->addWidget(page);
        window->resize(width, height);
        window->show();
        QApplication::processEvents();
        return *page;
    }

    template <class D>
    D* openDialog()
    {
        D* found = nullptr;
        QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<D*>(w); d && d->isVisible())
                    found = d;
            }
            return found != nullptr;
        }, 2000);
        return found;
    }

    static void closeDialogs()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                d->reject();
        }
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    NoticeHost* notices = nullptr;
    HomePage* page = nullptr;
};

} // namespace hl::test
