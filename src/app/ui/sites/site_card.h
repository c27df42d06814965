#pragma once

#include "app/ui/icons/icons.h"
#include "models/site_models.h"

#include <QPixmap>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace hl {

class DetailsElidedText;
class ElidedLabel;

// The line icon of a site category.
Icon siteCategoryIcon(SiteCategory category);

// One site of the catalogue: its preview picture (or a placeholder until the
// browser has taken one), its category, name, host and description. The
// user's own sites have a menu to edit or remove them. Clicking the card, or
// Return while it has the focus, asks to open the site.
class SiteCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 320;
    static constexpr int kHeight = 236;
    static constexpr int kPreviewHeight = 124;
    // Larger pictures are scaled down while they are read.
    static constexpr int kMaxPictureWidth = 960;

    // `userSite`: whether the card offers the options menu. The picture is
    // read from `previewFile` under the key of `previewVersion`.
    SiteCard(TorrentSite site, bool userSite, const QString& previewFile, int previewVersion,
             QWidget* parent = nullptr);

    const TorrentSite& site() const { return m_site; }

    // "{id}#{version}": a new version of a site's picture is read anew.
    static QString previewKey(const QString& id, int version);
    // The decoded picture of that file under the key; a null picture when the
    // file is missing or cannot be decoded.
    static QPixmap loadPreview(const QString& file, const QString& key);
    static QString placeholderText();

    bool showsPicture() const { return !m_picture.isNull(); }
    const QPixmap& picture() const { return m_picture; }
    QWidget* placeholder() const { return m_placeholder; }
    QLabel* placeholderLabel() const { return m_placeholderText; }
    ElidedLabel* nameLabel() const { return m_name; }
    DetailsElidedText* hostLabel() const { return m_host; }
    ElidedLabel* descriptionLabel() const { return m_description; }
    // Null for a built-in site.
    QToolButton* optionsButton() const { return m_options; }
    QMenu* optionsMenu() const { return m_menu; }
    QAction* editAction() const { return m_edit; }
    QAction* removeAction() const { return m_remove; }

signals:
    void activated();
    void editRequested();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildPlaceholder();
    void buildInfo(bool userSite);
    void applyColours();

    TorrentSite m_site;
    QPixmap m_picture;
    bool m_pressed = false;
    QWidget* m_placeholder = nullptr;
    QLabel* m_placeholderIcon = nullptr;
    QLabel* m_placeholderText = nullptr;
    QLabel* m_badge = nullptr;
    ElidedLabel* m_name = nullptr;
    DetailsElidedText* m_host = nullptr;
    ElidedLabel* m_description = nullptr;
    QToolButton* m_options = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_edit = nullptr;
    QAction* m_remove = nullptr;
};

} // namespace hl
