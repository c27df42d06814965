#pragma once

#include "models/page_links.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace hl {

class ElidedLabel;
class FilledButton;
class TorrentController;

// One entry of the page's link list: its kind (or a check once the torrent
// is in the list), its title and subtitle, and buttons to copy the link and
// to download it. Clicking the row downloads too.
class PageLinkRow : public QWidget {
    Q_OBJECT
public:
    PageLinkRow(PageTorrentLink link, QWidget* parent = nullptr);

    const PageTorrentLink& link() const { return m_link; }
    void setInList(bool inList);
    bool isInList() const { return m_inList; }
    void setHovered(bool hovered);
    bool isHovered() const { return m_hovered; }

    ElidedLabel* titleLabel() const { return m_title; }
    ElidedLabel* subtitleLabel() const { return m_subtitle; }
    QToolButton* copyButton() const { return m_copy; }
    QPushButton* downloadButton() const { return m_download; }

signals:
    void downloadRequested(const QString& url);
    void entered();

protected:
    void enterEvent(QEnterEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateLook();

    PageTorrentLink m_link;
    QLabel* m_icon;
    ElidedLabel* m_title;
    ElidedLabel* m_subtitle;
    QToolButton* m_copy;
    QPushButton* m_download;
    bool m_inList = false;
    bool m_hovered = false;
};

// The list beside the page: how many torrents it holds, a filter, the
// entries, and "Add all" once more than three are shown. Marks the entries
// already in the torrent list as the list changes.
class PageLinkList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;

    // `torrents` may be null.
    explicit PageLinkList(TorrentController* torrents, QWidget* parent = nullptr);

    // Shows these links (the browser sets them only when they changed).
    void setLinks(QList<PageTorrentLink> links);
    const QList<PageTorrentLink>& links() const { return m_links; }
    // The entries the filter lets through.
    QList<PageTorrentLink> shownLinks() const;
    const QList<PageLinkRow*>& rows() const { return m_rows; }
    // How many times the rows were built (a rescan with the same links builds none).
    int buildCount() const { return m_builds; }
    std::optional<PageTorrentLink> hovered() const;

    QLabel* headerLabel() const { return m_header; }
    QToolButton* rescanButton() const { return m_rescan; }
    QLineEdit* filterField() const { return m_filter; }
    QLabel* emptyLabel() const { return m_empty; }
    FilledButton* addAllButton() const { return m_addAll; }

    static QString headerText(int count);
    static QString noLinksText();
    static QString noMatchText();

signals:
    void rescanRequested();
    void downloadRequested(const QString& url);
    // Asked to add every shown entry.
    void addAllRequested(const QList<PageTorrentLink>& links);
    // The entry under the pointer changed; none when the pointer left the list.
    void hoverChanged(const std::optional<PageTorrentLink>& link);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRows();
    void applyFilter();
    void updateInList();
    void setHoveredRow(PageLinkRow* row);

    QPointer<TorrentController> m_torrents;
    QList<PageTorrentLink> m_links;
    QList<PageLinkRow*> m_rows;
    QPointer<PageLinkRow> m_hovered;
    QLabel* m_header;
    QToolButton* m_rescan;
    QLineEdit* m_filter;
    QScrollArea* m_scroll;
    QWidget* m_rowArea;
    QVBoxLayout* m_rowLayout;
    QLabel* m_empty;
    FilledButton* m_addAll;
    int m_builds = 0;
};

} // namespace hl
