#pragma once

#include "app/ui/ui_context.h"
#include "engine/engine_models.h"
#include "utils/clock.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace hl {

// What a tab's page is created with: the controllers, the clock its texts
// are relative to, and the torrent it shows (empty for the session view of
// the Speed tab).
struct DetailsPageContext {
    UiContext ui;
    Clock clock;
    QString hash;
};

// The content of one tab of the details panel. The panel creates a page for
// one torrent and one tab, refreshes it on every controller change while it
// is shown, and replaces it when the tab or the torrent changes. A page keeps
// nothing of the details beyond a refresh but the hash it was made for.
class DetailsPage : public QWidget {
    Q_OBJECT
public:
    explicit DetailsPage(DetailsPageContext context, QWidget* parent = nullptr)
        : QWidget(parent), m_context(std::move(context))
    {
    }

    // details is null only for a page that can show without them.
    virtual void refresh(const TorrentDetails* details) = 0;

    const QString& hash() const { return m_context.hash; }

protected:
    const DetailsPageContext& context() const { return m_context; }
    TorrentController& torrents() const { return *m_context.ui.torrents; }

private:
    DetailsPageContext m_context;
};

// One tab of the panel: its title, whether it needs a details record, and how
// its page is made.
struct DetailsTab {
    QString title;
    bool needsDetails = true;
    std::function<DetailsPage*(DetailsPageContext)> create;
};

// The panel's tabs, left to right.
QList<DetailsTab> detailsTabs();

} // namespace hl
