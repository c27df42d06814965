/*
 * Shows one torrent's transfer and general facts as a scrollable column: a piece bar, an
 * availability bar, two grids of key and value fields, an error line and a copy-magnet button. The
 * constructor builds every widget once and records each value widget in m_values under its key
 * text; refresh then fills them through setValue, which picks the update by widget type. The key
 * column is as wide as the widest key in the body font, at least kKeyWidth, so values line up.
 * Swarm counts come from the controller's latest status for the hash when it has one, else from
 * the details' own status.
 */
#include "app/ui/details/general_tab.h"

#include "app/ui/fonts.h"

#include "app/ui/details/details_text.h"
#include "app/ui/details/details_elided_text.h"
#include "app/ui/graphs/graph_colors.h"
#include "app/ui/graphs/piece_bar.h"
#include "app/ui/icons/icons.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/cell_progress.h"
#include "state/torrent_controller.h"
#include "utils/format.h"
#include "utils/status_text.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace hl {

namespace {

constexpr int kPadding = 10;
constexpr int kKeyWidth = 120;
constexpr double kBodyPoints = 12;

// A fixed width keeps every value in a column starting at the same x.
QLabel* keyLabel(const QString& key, int width, QWidget* parent)
{
    auto* label = new QLabel(key + QLatin1Char(':'), parent);
    label->setFixedWidth(width);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, graph_colors::secondaryText(palette));
    label->setPalette(palette);
    return label;
}

QWidget* heading(const QString& title, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 4);
    layout->setSpacing(3);
    auto* label = new QLabel(title, box);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    layout->addWidget(label);
    auto* line = new QFrame(box);
    line->setFixedHeight(1);
    // Filling the background with the Mid colour makes this 1-pixel frame a rule under the
    // heading.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Mid));
    line->setPalette(palette);
    layout->addWidget(line);
    return box;
}

// Fraction of the availability bar: the value clamped to 0..1, nothing when negative.
double availabilityFill(double availability)
{
    // Examples: 2.5 fills 1.0, 0.4 fills 0.4, and NaN, infinities or negatives fill nothing.
    if (!std::isfinite(availability) || availability < 0)
        return 0.0;
    return std::min(availability, 1.0);
}

QString availabilityText(double availability)
{
    // Three decimals, so 1.25 shows as "1.250"; NaN and negatives show a dash.
    if (std::isnan(availability) || availability < 0)
        return QStringLiteral("–");
    return QString::number(availability, 'f', 3);
}

} // namespace

GeneralTab::GeneralTab(DetailsPageContext context, QWidget* parent) : DetailsPage(std::move(context), parent)
{
    setObjectName(QStringLiteral("generalTab"));
    QFont body = font();
    body.setPointSizeF(fonts::points(kBodyPoints));
    setFont(body);

    // Each inner list is one grid column read top to bottom; Kind decides whether the value is a
    // selectable field or plain elided text.
    const QList<QList<std::pair<QString, Kind>>> transfer{
        {{QStringLiteral("Time Elapsed"), Kind::plain},
         {QStringLiteral("Downloaded"), Kind::plain},
         {QStringLiteral("Download Speed"), Kind::plain},
         {QStringLiteral("Down Limit"), Kind::plain},
         {QStringLiteral("Status"), Kind::plain}},
        {{QStringLiteral("Remaining"), Kind::plain},
         {QStringLiteral("Uploaded"), Kind::plain},
         {QStringLiteral("Upload Speed"), Kind::plain},
         {QStringLiteral("Up Limit"), Kind::plain},
         {QStringLiteral("Sequential"), Kind::plain}},
        {{QStringLiteral("Seeds"), Kind::plain},
         {QStringLiteral("Peers"), Kind::plain},
         {QStringLiteral("Share Ratio"), Kind::plain},
         {QStringLiteral("Seeding"), Kind::plain},
         {QStringLiteral("Tracker"), Kind::plain}},
    };
    const QList<QList<std::pair<QString, Kind>>> general{
        {{QStringLiteral("Save As"), Kind::selectable},
         {QStringLiteral("Total Size"), Kind::plain},
         {QStringLiteral("Created On"), Kind::plain},
         {QStringLiteral("Created By"), Kind::plain}},
        {{QStringLiteral("Pieces"), Kind::plain},
         {QStringLiteral("Hash"), Kind::selectable},
         {QStringLiteral("Comment"), Kind::selectable},
         {QStringLiteral("Private"), Kind::plain}},
    };
    // Keys take 120 pixels, or more where the desktop's font is wider, so
    // that no key is cut and the values stay aligned.
    const QFontMetrics metrics(body);
    // Only ever grows m_keyWidth, which is why it is set to kKeyWidth just before the first call.
    const auto fit = [&](const QString& key) {
        m_keyWidth = std::max(m_keyWidth, metrics.horizontalAdvance(key + QStringLiteral(": ")));
    };
    m_keyWidth = kKeyWidth;
    // Availability is measured on its own because it is not in either section list.
    fit(QStringLiteral("Availability"));
    for (const auto* section : {&transfer, &general})
        for (const auto& column : *section)
            for (const auto& entry : column)
                fit(entry.first);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // With a resizable widget, the content follows the scroll area's width and scrolls only
    // vertically.
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(4);

    // 1. Downloaded: piece bar and percentage
    {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        // This top Downloaded row is a bare key label beside the piece bar; the m_values entry
        // named Downloaded is the transfer grid's byte count.
        row->addWidget(keyLabel(QStringLiteral("Downloaded"), m_keyWidth, content));
        m_pieces = new PieceBar(16, content);
        row->addWidget(m_pieces, 1);
        m_progress = new QLabel(content);
        m_progress->setObjectName(QStringLiteral("generalProgress"));
        row->addWidget(m_progress);
        column->addLayout(row);
    }
    // 2. Availability
    {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(keyLabel(QStringLiteral("Availability"), m_keyWidth, content));
        m_availability = new CellProgress(content);
        row->addWidget(m_availability, 1);
        column->addLayout(row);
    }

    // 3. Transfer, three columns; 4. General, two columns
    addSection(column, QStringLiteral("Transfer"), transfer);
    addSection(column, QStringLiteral("General"), general);

    // 5. Error line
    m_error = new QLabel(content);
    m_error->setObjectName(QStringLiteral("generalError"));
    m_error->setWordWrap(true);
    // Selectable so the error text can be copied.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, HlColors::error);
    m_error->setPalette(errorPalette);
    m_error->hide();
    column->addSpacing(6);
    column->addWidget(m_error);

    // 6. Copy magnet link
    auto* copy = new QToolButton(content);
    copy->setObjectName(QStringLiteral("copyMagnet"));
    copy->setText(QStringLiteral("Copy magnet link"));
    copy->setIcon(makeIcon(Icon::link, palette().color(QPalette::Highlight)));
    copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    copy->setAutoRaise(true);
    connect(copy, &QToolButton::clicked, this, [this] {
        // Copies the magnet from the last refresh, which stays empty until refresh has run once.
        if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard != nullptr)
            clipboard->setText(m_magnet);
    });
    auto* copyRow = new QHBoxLayout;
    copyRow->addWidget(copy);
    copyRow->addStretch(1);
    column->addLayout(copyRow);
    // The final stretch holds the content at the top when the tab is taller than it.
    column->addStretch(1);

    scroll->setWidget(content);
}

QWidget* GeneralTab::keyValue(const QString& key, Kind kind)
{
    // Built without a parent; adding it to the grid reparents it.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 1, 8, 1);
    layout->setSpacing(0);
    layout->addWidget(keyLabel(key, m_keyWidth, row));
    QWidget* value = nullptr;
    // A read-only, frameless field on a transparent base looks like a label but lets the text be
    // selected; Ignored width stops a long path from widening the grid.
    if (kind == Kind::selectable) {
        auto* edit = new QLineEdit(row);
        edit->setReadOnly(true);
        edit->setFrame(false);
        edit->setTextMargins(0, 0, 0, 0);
        edit->setFont(font());
        // Fixed at the font's height plus 2 pixels to match the plain rows.
        edit->setFixedHeight(QFontMetrics(font()).height() + 2);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        edit->setPalette(palette);
        edit->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        value = edit;
    } else {
        value = new DetailsElidedText(row);
    }
    // The key text becomes the object name and the m_values key, so setValue and valueText find
    // fields by their visible title; the titles in both sections are all distinct.
    value->setObjectName(key);
    layout->addWidget(value, 1);
    m_values.insert(key, value);
    return row;
}

void GeneralTab::addSection(QVBoxLayout* column, const QString& title,
                            const QList<QList<std::pair<QString, Kind>>>& rows)
{
    QWidget* parent = column->parentWidget();
    column->addWidget(heading(title, parent));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(2);
    // Outer index is the grid column, inner the row, so rows[c][r] lands at row r, column c.
    for (int c = 0; c < rows.size(); ++c) {
        // Equal stretch gives each column the same share of the width.
        grid->setColumnStretch(c, 1);
        for (int r = 0; r < rows[c].size(); ++r)
            grid->addWidget(keyValue(rows[c][r].first, rows[c][r].second), r, c);
    }
    column->addLayout(grid);
}

void GeneralTab::setValue(const QString& key, const QString& text)
{
    QWidget* value = m_values.value(key);
    // The widget type decides the update; an unknown key maps to null, and nothing happens.
    if (auto* label = qobject_cast<DetailsElidedText*>(value)) {
        label->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(value); edit != nullptr && edit->text() != text) {
        edit->setText(text);
        edit->setCursorPosition(0);
    }
}

QString GeneralTab::valueText(const QString& key) const
{
    QWidget* value = m_values.value(key);
    if (auto* label = qobject_cast<DetailsElidedText*>(value))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(value))
        return edit->text();
    // Empty for a key that has no value widget.
    return {};
}

QString GeneralTab::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void GeneralTab::refresh(const TorrentDetails* details)
{
    // Null details leave the last values on screen.
    if (details == nullptr)
        return;
    const TorrentStatus& s = details->status;
    const QDateTime now = context().clock();
    // The controller's newer status for the hash, when present, supplies the paused flag and swarm
    // totals; everything else reads from the details' own status.
    const TorrentStatus* latest = torrents().byHash(s.hash);
    const TorrentStatus& swarm = latest != nullptr ? *latest : s;

    m_pieces->setPieceMap(details->pieceMap);
    m_progress->setText(formatPercent(s.progress));
    m_availability->setValue(availabilityFill(s.availability), HlColors::upload, availabilityText(s.availability));

    const QString checked = details_text::checkedSuffix(swarm.paused, torrents().swarmCheckedAt(s.hash), now);
    setValue(QStringLiteral("Time Elapsed"), details_text::timeElapsed(s, now.toSecsSinceEpoch()));
    setValue(QStringLiteral("Remaining"), details_text::remaining(s));
    // Connected counts come from the details' status and totals from swarm; numSeeds 3 with a
    // scrape count of 12 gives "3 of 12 connected", plus any checked suffix.
    setValue(QStringLiteral("Seeds"), details_text::connected(s.numSeeds, details_text::swarmSeeds(swarm), checked));
    setValue(QStringLiteral("Downloaded"), formatBytes(s.allTimeDownload));
    setValue(QStringLiteral("Uploaded"), formatBytes(s.allTimeUpload));
    setValue(QStringLiteral("Peers"), details_text::connected(s.numPeers, details_text::swarmPeers(swarm), checked));
    setValue(QStringLiteral("Download Speed"), formatSpeedOrZero(s.downloadRate));
    setValue(QStringLiteral("Upload Speed"), formatSpeedOrZero(s.uploadRate));
    setValue(QStringLiteral("Share Ratio"), formatRatio(s.ratio));
    setValue(QStringLiteral("Down Limit"), details_text::limit(s.downloadLimit));
    setValue(QStringLiteral("Up Limit"), details_text::limit(s.uploadLimit));
    setValue(QStringLiteral("Seeding"), details_text::seeding(torrents().seedOverrideFor(s.hash)));
    setValue(QStringLiteral("Status"), statusText(s));
    setValue(QStringLiteral("Sequential"), details_text::yesNo(s.sequential));
    setValue(QStringLiteral("Tracker"), s.currentTracker);

    setValue(QStringLiteral("Save As"), details_text::saveAs(s));
    setValue(QStringLiteral("Pieces"), details_text::pieces(*details));
    setValue(QStringLiteral("Total Size"), details_text::totalSize(s));
    setValue(QStringLiteral("Hash"), s.hash);
    setValue(QStringLiteral("Created On"), formatUnixTime(details->creationDate));
    setValue(QStringLiteral("Comment"), details->comment);
    setValue(QStringLiteral("Created By"), details->creator);
    setValue(QStringLiteral("Private"), details_text::yesNo(details->isPrivate));

    // The text is cleared as well as hidden, so a stale error cannot come back.
    if (s.error.isEmpty()) {
        m_error->hide();
        m_error->clear();
    } else {
        m_error->setText(QStringLiteral("Error: ") + s.error);
        m_error->show();
    }
    // Kept for the copy button, which reads it only when clicked.
    m_magnet = details->magnet;
}

} // namespace hl
