#pragma once

#include "support/coro.h"

#include "app/ui/ui_context.h"
#include "state/sites_controller.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace hl::test {

// A sites controller over an empty data folder and a shown screen.
class SitesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        sites = std::make_unique<SitesController>(dir.path());
        test::await(sites->load());
        screen = std::make_unique<QWidget>();
        screen->resize(1100, 760);
        screen->show();
    }

    void TearDown() override
    {
        closeDialogs();
        screen.reset();
        // Deferred deletions of cards and dialogs land before the controller goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sites.reset();
    }

    UiContext context() const { return UiContext{nullptr, nullptr, screen.get(), nullptr}; }

    // The shown dialog of that type, waiting for it to open.
    template <typename Dialog>
    Dialog* shownDialog()
    {
        Dialog* found = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible())
                        found = d;
                return found != nullptr;
            },
            5000);
        return shown ? found : nullptr;
    }

    static void closeDialogs()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                d->reject();
        QCoreApplication::processEvents();
    }

    // A small picture of one colour, as the bytes of a PNG file.
    static QByteArray picture(const QColor& colour, QSize size = QSize(64, 32))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    TorrentSite addSite(SiteCategory category, const QString& name, const QString& url)
    {
        return test::await(sites->upsert(category, std::nullopt, name, url));
    }

    QTemporaryDir dir;
    std::unique_ptr<SitesController> sites;
    std::unique_ptr<QWidget> screen;
};

} // namespace hl::test
