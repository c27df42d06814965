/*
 * Shows the preferences window: page titles on the left, the current page in a scroll area on the
 * right, and a footer holding the settings folder, Cancel, Apply and OK. Every page edits one
 * PreferencesDraft, seeded from the settings controller or from default settings when there is
 * none. A page is rebuilt from scratch on each switch, and its old widgets are dropped while its
 * edits stay in the draft. Apply and OK send the draft's collected settings to the controller
 * through the apply() coroutine, and OK then accepts the dialog. Cancel rejects without sending
 * anything.
 */
#include "app/ui/preferences/preferences_dialog.h"

#include "app/ui/dialogs/dialog_keys.h"
#include "app/ui/dialogs/dialog_runner.h"
#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/fonts.h"
#include "app/ui/dialogs/elided_label.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/form_dialog.h"
#include "app/ui/icons/icons.h"
#include "app/ui/preferences/page_builder.h"
#include "app/ui/preferences/preferences_pages.h"
#include "app/ui/theme.h"
#include "services/settings_store.h"
#include "state/error_text.h"
#include "state/settings_controller.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace hl {

namespace {

// Draws a plain one-line frame in the palette's divider colour, horizontal or vertical.
QFrame* divider(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette p = line->palette();
    p.setColor(QPalette::WindowText, dividerColor(p));
    line->setPalette(p);
    return line;
}

// A compact list row: icon and title, the current page on a rounded tint of
// the primary colour.
class PageRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // For example, in a 200 px wide row starting at x 0, the box spans 6 to 194 and the icon spans
    // 16 to 34, vertically centred. The text runs from 44 to 188 and is elided on the right to
    // fit. The icon is read from the Qt::UserRole int that the dialog stores on each item.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QPalette& p = option.palette;
        const bool current = option.state & QStyle::State_Selected;
        const QColor primary = primaryColor(p);
        const QRectF box = QRectF(option.rect).adjusted(6, 2, -6, -2);
        if (current) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(withOpacity(primary, 0.16));
            painter->drawRoundedRect(box, 8, 8);
        } else if (option.state & QStyle::State_MouseOver) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(withOpacity(p.color(QPalette::Text), 0.06));
            painter->drawRoundedRect(box, 8, 8);
        }
        const QColor ink = current ? primary : p.color(QPalette::Text);
        const auto icon = static_cast<Icon>(index.data(Qt::UserRole).toInt());
        const QRectF iconBox(box.left() + 10, box.center().y() - 9, 18, 18);
        paintIcon(*painter, iconBox, icon, ink);
        QFont f = option.font;
        if (current)
            f.setWeight(QFont::DemiBold);
        painter->setFont(f);
        painter->setPen(ink);
        const QRectF textBox = box.adjusted(iconBox.right() - box.left() + 10, 0, -6, 0);
        painter->drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight,
                                                     static_cast<int>(textBox.width())));
        painter->restore();
    }
};

// The medium title style of a page's heading.
QFont pageTitleFont()
{
    // The page title is 1.2 times the body size, demi-bold.
    return dialog_style::font(dialog_style::kBodySize * 1.2, QFont::DemiBold);
}

} // namespace

// The dialog is parented to the context's dialog parent, and the coroutine waits until runDialog
// finishes with it.
QCoro::Task<void> openPreferences(UiContext context, int page)
{
    auto* dialog = new PreferencesDialog(context, page, context.dialogParent());
    co_await runDialog(dialog);
}

int PreferencesDialog::pageCount()
{
    return static_cast<int>(preferencesPages().size());
}

// For example, with five pages -1 gives 0 and 9 gives 4.
int PreferencesDialog::clampPage(int page)
{
    return std::clamp(page, 0, pageCount() - 1);
}

// The draft is a child of the dialog, so it lives as long as every page built on it.
PreferencesDialog::PreferencesDialog(UiContext context, int page, QWidget* parent)
    : QDialog(parent), m_context(std::move(context)),
      m_draft(new PreferencesDraft(m_context.settings ? m_context.settings->settings() : AppSettings(), this))
{
    setObjectName(QStringLiteral("preferencesDialog"));
    setWindowTitle(QStringLiteral("Preferences"));
    setFont(dialog_style::body());
    resize(kWidth, kHeight);
    setMinimumSize(640, 420);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("preferencesPages"));
    m_list->setFixedWidth(kListWidth);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContentsMargins(0, 6, 0, 6);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Base, surfaceContainer(listPalette));
    m_list->setPalette(listPalette);
    m_list->setItemDelegate(new PageRowDelegate(m_list));
    m_list->setMouseTracking(true);
    for (const PreferencesPage& entry : preferencesPages()) {
        auto* item = new QListWidgetItem(entry.title, m_list);
        item->setData(Qt::UserRole, static_cast<int>(entry.icon));
        item->setSizeHint(QSize(kListWidth - 8, 34));
    }

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("preferencesScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(m_list);
    body->addWidget(divider(Qt::Vertical, this));
    body->addWidget(m_scroll, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(body, 1);
    outer->addWidget(divider(Qt::Horizontal, this));
    outer->addWidget(buildFooter());

    // A row of -1, which means no selection, is ignored.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            showPage(row);
    });
    showPage(page);
}

QWidget* PreferencesDialog::buildFooter()
{
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("preferencesFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);

    m_footer = new ElidedLabel(1, footer);
    m_footer->setObjectName(QStringLiteral("settingsFolder"));
    m_footer->setFont(dialog_style::smallBody());
    m_footer->setForegroundRole(QPalette::PlaceholderText);
    // Without a settings controller the footer names an empty folder.
    const QString folder = m_context.settings ? m_context.settings->store().dir() : QString();
    m_footer->setText(QStringLiteral("Saved per user in %1").arg(folder));
    row->addWidget(m_footer, 1, Qt::AlignVCenter);

    m_cancel = FormDialog::textButton(QStringLiteral("Cancel"), footer);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(m_cancel);

    m_applyButton = new QPushButton(QStringLiteral("Apply"), footer);
    m_applyButton->setObjectName(QStringLiteral("applyButton"));
    // Apply and OK start apply() without waiting; apply() itself ignores a second start while one
    // is running.
    connect(m_applyButton, &QPushButton::clicked, this, [this] { detach(apply(false)); });
    row->addWidget(m_applyButton);

    m_ok = new FilledButton(QStringLiteral("OK"), footer);
    m_ok->setObjectName(QStringLiteral("okButton"));
    connect(m_ok, &QPushButton::clicked, this, [this] { detach(apply(true)); });
    row->addWidget(m_ok);
    return footer;
}

QString PreferencesDialog::pageTitle(int page) const
{
    return preferencesPages().at(clampPage(page)).title;
}

QWidget* PreferencesDialog::pageContent() const
{
    return m_scroll->widget();
}

// Skips the rebuild only when the page is unchanged and content already exists, so the first call
// always builds. The signal blocker stops setCurrentRow from reaching currentRowChanged and
// re-entering showPage. QScrollArea deletes the widget it held when a new one is set.
void PreferencesDialog::showPage(int page)
{
    const int index = clampPage(page);
    if (index == m_page && pageContent())
        return;
    m_page = index;
    {
        const QSignalBlocker block(m_list);
        m_list->setCurrentRow(index);
    }
    // The old page goes with its controls; its edits are in the draft.
    m_scroll->setWidget(buildPage(index));
    // The new controls join the end of the tab chain; put them before the footer.
    dialog_keys::setPrimary(this, m_ok);
    dialog_keys::followLayout(this);
}

// The keys are prepared again on every show, after the base class has handled the event.
void PreferencesDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    dialog_keys::prepare(this, m_ok);
}

// An entry without a build function gets only its title. The final stretch keeps the controls at
// the top of a tall page.
QWidget* PreferencesDialog::buildPage(int index)
{
    const PreferencesPage& entry = preferencesPages().at(index);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("preferencesPage%1").arg(index));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(0);
    auto* title = new QLabel(entry.title, content);
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setFont(pageTitleFont());
    column->addWidget(title);
    column->addSpacing(4);
    if (entry.build) {
        PageBuilder builder(*m_draft, m_context, content, column);
        entry.build(builder);
    }
    column->addStretch(1);
    return content;
}

// Only Apply and OK are disabled while applying; Cancel stays usable.
void PreferencesDialog::setApplying(bool applying)
{
    m_applying = applying;
    m_applyButton->setEnabled(!applying);
    m_ok->setEnabled(!applying);
}

// The draft is collected before the await, so edits made while waiting are not part of this
// update. Failures are swallowed, so OK still closes after a failed update. Without a controller,
// Apply does nothing and OK just accepts.
QCoro::Task<void> PreferencesDialog::apply(bool close)
{
    if (m_applying)
        co_return;
    QPointer<PreferencesDialog> self(this);
    SettingsController* settings = m_context.settings;
    AppSettings next = m_draft->collected();
    setApplying(true);
    if (settings) {
        try {
            co_await settings->update(std::move(next));
        } catch (...) {
            // The controller reports its own failures; the values are current in memory.
        }
    }
    // The dialog can be closed and deleted while the update runs; the QPointer then prevents any
    // use of it.
    if (!self)
        co_return;
    setApplying(false);
    if (close)
        accept();
}

} // namespace hl
