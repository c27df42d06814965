/*
 * Lays out the tracker picker over a TrackerPickerModel that it owns. Until the model has read its
 * files, only a loading ring is shown. After that it shows a header with the tick count and the
 * pick-fastest and check-now buttons, a scrolling list of category headers and tracker rows, a
 * dead-tracker warning and an add row. Widgets never change model state themselves: each click
 * calls a model method, the model emits changed, and scheduleRefresh folds those signals into one
 * refresh per event-loop turn. refresh updates the fixed widgets from the model, and rebuildList
 * recreates every row, so a row widget holds only the URL or category it was built for.
 */
#include "app/ui/trackers/tracker_picker.h"

#include "app/ui/dialogs/dialog_keys.h"

#include "app/ui/dialogs/progress_ring.h"
#include "app/ui/fonts.h"
#include "app/ui/icons/icons.h"
#include "app/ui/theme.h"
#include "app/ui/trackers/tracker_picker_parts.h"
#include "utils/format.h"

#include <QCompleter>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace hl {

namespace {

// This green colours the status dot of a tracker whose last probe answered. A failed probe uses
// the theme's error colour instead.
const QColor kResponding(0x43, 0xA0, 0x47);

void setTextColor(QWidget* widget, const QColor& color)
{
    // A disabled widget keeps the palette's dimmed text.
    QPalette p = widget->palette();
    // One helper serves labels (WindowText), line edits (Text) and tool buttons (ButtonText)
    // alike.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, color);
        p.setColor(group, QPalette::Text, color);
        p.setColor(group, QPalette::ButtonText, color);
    }
    widget->setPalette(p);
}

QLabel* label(const QString& text, double designSize, QWidget* parent, QFont::Weight weight = QFont::Normal)
{
    auto* l = new QLabel(text, parent);
    l->setFont(fonts::sized(designSize, weight));
    return l;
}

// Builds a flat, link-like button: the icon sits beside the text, the button raises only under the
// mouse, and the text is tinted in the palette's primary colour.
QToolButton* textButton(const QString& text, const QIcon& icon, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(fonts::sized(12, QFont::DemiBold));
    setTextColor(b, primaryColor(b->palette()));
    return b;
}

// The button has no visible text, so the tip also serves as its accessible name.
QToolButton* iconButton(const QIcon& icon, const QString& tip, QWidget* parent, int iconSize = 18)
{
    auto* b = new QToolButton(parent);
    b->setIcon(icon);
    b->setIconSize(QSize(iconSize, iconSize));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// Uses the default network probe and the system clock. The other constructor lets callers supply
// both.
TrackerPicker::TrackerPicker(SettingsStore& store, QWidget* parent)
    : TrackerPicker(store, TrackerPickerModel::defaultProbe(), systemClock(), parent)
{
}

TrackerPicker::TrackerPicker(SettingsStore& store, TrackerProbeFn probe, Clock clock, QWidget* parent)
    : QWidget(parent), m_model(new TrackerPickerModel(store, std::move(probe), std::move(clock), this))
{
    setObjectName(QStringLiteral("trackerPicker"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // This placeholder with a centred ring stands in for m_content until the model reports loaded.
    // refresh swaps the two.
    m_loading = new QWidget(this);
    m_loading->setObjectName(QStringLiteral("trackersLoading"));
    m_loading->setFixedHeight(60);
    auto* loadingLayout = new QHBoxLayout(m_loading);
    loadingLayout->addStretch();
    loadingLayout->addWidget(new ProgressRing(22, m_loading));
    loadingLayout->addStretch();
    outer->addWidget(m_loading);

    m_content = new QWidget(this);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    buildHeader(layout);
    buildList(layout);
    buildWarning(layout);
    buildAddRow(layout);
    // The content stays hidden until the first refresh after load.
    m_content->hide();
    outer->addWidget(m_content);
    // The stretch keeps the content at the top when the dialog gives the picker more height than
    // it needs.
    outer->addStretch();

    // Every model change goes through the queued refresh. tickedChanged is forwarded
    // signal-to-signal, so the dialog can listen to the picker without knowing the model.
    connect(m_model, &TrackerPickerModel::changed, this, &TrackerPicker::scheduleRefresh);
    connect(m_model, &TrackerPickerModel::tickedChanged, this, &TrackerPicker::tickedChanged);
    // Started from the event loop, so that whoever connects right after
    // construction also hears the first report (the files may be read at once).
    QTimer::singleShot(0, m_model, [model = m_model] { model->load(); });
}

TrackerPicker::~TrackerPicker() = default;

QList<QString> TrackerPicker::tickedUrls() const
{
    return m_model->tickedUrls();
}

void TrackerPicker::setProbe(TrackerProbeFn probe)
{
    m_model->setProbe(std::move(probe));
}

// ---------------------------------------------------------------- building

void TrackerPicker::buildHeader(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(label(QStringLiteral("Trackers"), 13, m_content, QFont::DemiBold));
    m_count = label(QString(), 12, m_content);
    m_count->setObjectName(QStringLiteral("trackersSelected"));
    setTextColor(m_count, secondaryText(palette()));
    row->addWidget(m_count);
    row->addStretch();

    // refresh enables this button only while at least one tracker has a responding result.
    m_pickFastest = textButton(QStringLiteral("Pick fastest"), makeIcon(Icon::bolt, primaryColor(palette())), m_content);
    m_pickFastest->setObjectName(QStringLiteral("pickFastest"));
    connect(m_pickFastest, &QToolButton::clicked, this, [this] { m_model->selectFastest(); });
    row->addWidget(m_pickFastest);

    m_checkNow = iconButton(makeIcon(Icon::renew, palette().color(QPalette::WindowText)), QStringLiteral("Check trackers now"), m_content);
    m_checkNow->setObjectName(QStringLiteral("checkTrackersNow"));
    m_checkNow->setFixedSize(28, 28);
    // The ring sits on top of the 28×28 button, offset (28 − 14) / 2 = 7 px each way so that it is
    // centred. refresh shows it, and blanks the button icon, while any probe runs.
    m_checkRing = new ProgressRing(14, m_checkNow);
    m_checkRing->move((28 - 14) / 2, (28 - 14) / 2);
    m_checkRing->hide();
    // With force set to true, every listed tracker is probed, even one whose last result is still
    // fresh.
    connect(m_checkNow, &QToolButton::clicked, this, [this] { m_model->check(true); });
    row->addWidget(m_checkNow);
    layout->addLayout(row);
}

void TrackerPicker::buildList(QVBoxLayout* layout)
{
    auto* box = new RoundedBox(m_content);
    box->setObjectName(QStringLiteral("trackerBox"));
    // The box has a fixed height, so a long list scrolls inside it instead of growing the dialog.
    box->setFixedHeight(230);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(1, 4, 1, 4);

    m_scroll = new QScrollArea(box);
    m_scroll->setObjectName(QStringLiteral("trackerList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);

    // The host is created without a parent; setWidget below reparents it into the scroll area.
    m_listHost = new QWidget;
    m_listHost->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_listHost);
    m_listLayout->setContentsMargins(0, 4, 0, 4);
    m_listLayout->setSpacing(0);
    // This trailing stretch is the one item that survives rebuildList. Rows are inserted before
    // it, so they pack at the top.
    m_listLayout->addStretch();
    m_scroll->setWidget(m_listHost);
    // setWidget turns filling on; the box paints the background.
    m_listHost->setAutoFillBackground(false);
    boxLayout->addWidget(m_scroll);
    layout->addWidget(box);
}

void TrackerPicker::buildWarning(QVBoxLayout* layout)
{
    m_warning = new QWidget(m_content);
    m_warning->setObjectName(QStringLiteral("trackerWarning"));
    auto* row = new QHBoxLayout(m_warning);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_warningText = label(QString(), 12, m_warning);
    m_warningText->setObjectName(QStringLiteral("trackerWarningText"));
    setTextColor(m_warningText, HlColors::error);
    row->addWidget(m_warningText);
    // Unticks every tracker whose last probe failed; trackers not yet checked keep their ticks.
    auto* untick = textButton(QStringLiteral("Untick"), QIcon(), m_warning);
    untick->setObjectName(QStringLiteral("untickDead"));
    untick->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(untick, &QToolButton::clicked, this, [this] { m_model->untickDead(); });
    row->addWidget(untick);
    row->addStretch();
    // The warning stays hidden until refresh counts at least one ticked tracker that is not
    // responding.
    m_warning->hide();
    layout->addWidget(m_warning);
}

void TrackerPicker::buildAddRow(QVBoxLayout* layout)
{
    m_addOpen = textButton(QStringLiteral("Add tracker"), makeIcon(Icon::plus, primaryColor(palette())), m_content);
    m_addOpen->setObjectName(QStringLiteral("addTracker"));
    connect(m_addOpen, &QToolButton::clicked, this, &TrackerPicker::openAddRow);
    layout->addWidget(m_addOpen, 0, Qt::AlignLeft);

    m_addRow = new QWidget(m_content);
    m_addRow->setObjectName(QStringLiteral("addTrackerRow"));
    auto* row = new QHBoxLayout(m_addRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    // The category field starts at "Custom", the same name the model falls back to when the
    // category is left blank.
    m_addCategory = new QLineEdit(QStringLiteral("Custom"), m_addRow);
    m_addCategory->setObjectName(QStringLiteral("addCategory"));
    m_addCategory->setPlaceholderText(QStringLiteral("Category"));
    m_addCategory->setAccessibleName(QStringLiteral("Category"));
    m_addCategory->setFixedWidth(130);
    // refresh fills this model with the current categories. The completer matches any part of a
    // name, ignores case, and shows its matches in a popup.
    m_categoryNames = new QStringListModel(this);
    m_completer = new QCompleter(m_categoryNames, this);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setFilterMode(Qt::MatchContains);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_addCategory->setCompleter(m_completer);
    row->addWidget(m_addCategory);

    m_addName = new QLineEdit(m_addRow);
    m_addName->setObjectName(QStringLiteral("addName"));
    m_addName->setPlaceholderText(QStringLiteral("Name (optional)"));
    m_addName->setAccessibleName(QStringLiteral("Name (optional)"));
    m_addName->setFixedWidth(130);
    row->addWidget(m_addName);

    m_addUrl = new SubmitLineEdit(m_addRow);
    m_addUrl->setObjectName(QStringLiteral("addUrl"));
    m_addUrl->setPlaceholderText(QStringLiteral("Announce URL"));
    m_addUrl->setAccessibleName(QStringLiteral("Announce URL"));
    // Pressing submit in the URL field and clicking the check button both call submitAdd.
    connect(m_addUrl, &SubmitLineEdit::submitted, this, &TrackerPicker::submitAdd);
    row->addWidget(m_addUrl, 1);

    auto* confirm = iconButton(makeIcon(Icon::check, primaryColor(palette())), QStringLiteral("Add"), m_addRow);
    confirm->setObjectName(QStringLiteral("addConfirm"));
    connect(confirm, &QToolButton::clicked, this, &TrackerPicker::submitAdd);
    row->addWidget(confirm);
    auto* cancel = iconButton(makeIcon(Icon::cross, palette().color(QPalette::WindowText)), QStringLiteral("Cancel"), m_addRow);
    cancel->setObjectName(QStringLiteral("addCancel"));
    connect(cancel, &QToolButton::clicked, this, &TrackerPicker::cancelAdd);
    row->addWidget(cancel);
    // The add row is hidden until openAddRow. From then on refresh shows either it or m_addOpen,
    // following the model's adding flag.
    m_addRow->hide();
    layout->addWidget(m_addRow);

    // This label shows the model's add error, such as an invalid URL, beneath the add row.
    m_addError = label(QString(), 12, m_content);
    m_addError->setObjectName(QStringLiteral("addError"));
    m_addError->setWordWrap(true);
    setTextColor(m_addError, HlColors::error);
    m_addError->hide();
    layout->addWidget(m_addError);
}

// ---------------------------------------------------------------- refreshing

void TrackerPicker::scheduleRefresh()
{
    // Rows are rebuilt from the event loop, never from inside the click on
    // one of them that caused the change.
    if (m_refreshQueued)
        return;
    // The flag folds several changed signals raised in one turn into a single refresh: later calls
    // return early until the queued lambda clears the flag.
    m_refreshQueued = true;
    // With this as the context object, the queued call is dropped if the picker is destroyed
    // before the event loop reaches it.
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refresh();
    });
}

void TrackerPicker::refresh()
{
    // Until load finishes, only the ring shows and nothing else is touched.
    const bool loaded = m_model->isLoaded();
    m_loading->setVisible(!loaded);
    m_content->setVisible(loaded);
    if (!loaded)
        return;

    m_count->setText(QStringLiteral("%1 selected · each in its own tier").arg(m_model->tickedUrls().size()));
    m_pickFastest->setEnabled(m_model->anyResponding());
    const bool checking = m_model->isCheckingAny();
    m_checkNow->setEnabled(!checking);
    // The icon is blanked while checking so that only the progress ring shows on the button.
    m_checkNow->setIcon(checking ? QIcon() : makeIcon(Icon::renew, palette().color(QPalette::WindowText)));
    m_checkRing->setVisible(checking);

    const int dead = m_model->deadTickedCount();
    // The wording changes with the count: 1 gives "1 ticked tracker is not responding.", and 3
    // gives "3 ticked trackers are not responding."
    if (dead > 0)
        m_warningText->setText(QStringLiteral("%1 ticked tracker%2 not responding.")
                                   .arg(dead)
                                   .arg(dead == 1 ? QStringLiteral(" is") : QStringLiteral("s are")));
    m_warning->setVisible(dead > 0);

    const bool adding = m_model->isAdding();
    m_addOpen->setVisible(!adding);
    m_addRow->setVisible(adding);
    // The label shows whenever the model holds an error, with the error as its text. Without an
    // error the text is cleared and the label hidden.
    const std::optional<QString>& error = m_model->addError();
    m_addError->setText(error.value_or(QString()));
    m_addError->setVisible(error.has_value());
    m_categoryNames->setStringList(m_model->categories());

    // Rows are recreated on every refresh, so each row reflects the latest ticks, health and
    // in-flight probes.
    rebuildList();
}

void TrackerPicker::rebuildList()
{
    // The scroll offset is saved here and restored after the rebuild, so the list does not jump
    // back to the top after every click.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // Painting is held off while rows are torn down and rebuilt, so a half-built list is never
    // drawn.
    m_listHost->setUpdatesEnabled(false);
    // Every item before the final stretch is removed, and its widget is deleted at once.
    while (m_listLayout->count() > 1) {
        QLayoutItem* item = m_listLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    QString category;
    bool first = true;
    int at = 0;
    for (const TrackerPreset& entry : m_model->all()) {
        // all() sorts by category first, so each category forms one contiguous run. A header is
        // inserted once, at the start of each run; for example General, General, Anime gives two
        // headers.
        if (first || entry.category != category) {
            category = entry.category;
            first = false;
            m_listLayout->insertWidget(at++, categoryHeader(category));
        }
        // Rows go in at the running index, ahead of the trailing stretch.
        m_listLayout->insertWidget(at++, trackerRow(entry));
    }
    m_listHost->setUpdatesEnabled(true);
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // New rows join the end of the window's Tab chain: put them in place.
    dialog_keys::followLayout(window());
}

QWidget* TrackerPicker::categoryHeader(const QString& category)
{
    auto* header = new QWidget(m_listHost);
    header->setObjectName(QStringLiteral("trackerCategory"));
    header->setProperty("category", category);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 2);
    row->setSpacing(8);
    auto* name = label(category, 12, header, QFont::DemiBold);
    name->setObjectName(QStringLiteral("categoryName"));
    setTextColor(name, secondaryText(palette()));
    row->addWidget(name);
    row->addStretch();

    // The counts drive both the "ticked/total" label and the tristate box.
    const TrackerTickCount count = m_model->countFor(category);
    auto* counter = label(QStringLiteral("%1/%2").arg(count.ticked).arg(count.total), 12, header);
    counter->setObjectName(QStringLiteral("categoryCount"));
    setTextColor(counter, secondaryText(palette()));
    row->addWidget(counter);

    auto* box = new ReportingCheckBox(header);
    box->setObjectName(QStringLiteral("categoryCheck"));
    box->setTristate(true);
    box->setAccessibleName(category);
    // For example, 0/3 ticked shows unchecked, 3/3 shows checked, and 1/3 shows partially checked.
    box->setCheckState(count.ticked == 0 ? Qt::Unchecked
                       : count.ticked == count.total ? Qt::Checked
                                                     : Qt::PartiallyChecked);
    // The handler re-reads the count at click time instead of trusting the box's own next state.
    // Anything short of all ticked ticks the whole category, and a full category is unticked: 1/3
    // becomes 3/3, and 3/3 becomes 0/3. The rebuild that follows resets the box from the new
    // counts.
    connect(box, &QCheckBox::clicked, this, [this, category] {
        const TrackerTickCount now = m_model->countFor(category);
        m_model->toggleCategory(category, now.ticked < now.total);
    });
    row->addWidget(box);
    return header;
}

QWidget* TrackerPicker::trackerRow(const TrackerPreset& entry)
{
    const QString url = entry.url;
    const std::optional<TrackerHealth> health = m_model->health(url);
    // A row counts as dead only when a probe result exists and says it failed. Trackers that are
    // unchecked or undecided are not dead.
    const bool dead = health && health->ok == false;

    auto* row = new PressableRow(m_listHost);
    row->setObjectName(QStringLiteral("trackerRow"));
    row->setProperty("url", url);
    row->setCursor(Qt::PointingHandCursor);
    // Pressing anywhere on the row flips the tick, reading the model's current state, exactly as
    // the checkbox does.
    connect(row, &PressableRow::pressed, this, [this, url] { m_model->toggle(url, !m_model->isTicked(url)); });
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 5, 8, 5);
    layout->setSpacing(10);

    layout->addWidget(new CategoryChip(entry.category, TrackerPickerModel::colorFor(entry.category, palette()), row));

    auto* dot = new StatusDot(row);
    // The dot is grey-paused for never-checked or undecided trackers, green for responding ones
    // and the error colour for failed ones.
    if (!health || !health->ok)
        dot->setColor(HlColors::paused);
    else
        dot->setColor(*health->ok ? kResponding : HlColors::error);
    // The dot spins while this URL's probe is in flight.
    dot->setBusy(m_model->isChecking(url));
    // The tooltip is built on demand, so its "checked … ago" part is current at the moment of
    // hovering.
    dot->setToolTipSource([this, url] { return dotToolTip(url); });
    layout->addWidget(dot);

    auto* text = new QWidget(row);
    text->setObjectName(QStringLiteral("trackerText"));
    text->setToolTip(url);
    auto* lines = new QVBoxLayout(text);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    auto* name = new OneLineLabel(entry.displayName(), text);
    name->setObjectName(QStringLiteral("trackerName"));
    name->setFont(fonts::sized(13));
    // Making the text labels transparent to the mouse lets presses on the text reach the row,
    // which toggles the tick.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    lines->addWidget(name);

    auto* detail = new QHBoxLayout;
    detail->setSpacing(8);
    auto* address = new OneLineLabel(dead ? QStringLiteral("not responding · ") + url : url, text);
    address->setObjectName(QStringLiteral("trackerUrl"));
    address->setFont(fonts::sized(11));
    address->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextColor(address, dead ? HlColors::error : secondaryText(palette()));
    detail->addWidget(address, 1);
    // The latency appears only when the tracker responded and the probe recorded a time.
    if (health && health->ok == true && health->ms) {
        auto* ms = label(QStringLiteral("%1 ms").arg(*health->ms), 11, text);
        ms->setObjectName(QStringLiteral("trackerMs"));
        ms->setAttribute(Qt::WA_TransparentForMouseEvents);
        setTextColor(ms, secondaryText(palette()));
        detail->addWidget(ms);
    }
    lines->addLayout(detail);
    if (dead) {
        // Dead rows are faded to half opacity, on top of the red "not responding" prefix on the
        // address.
        auto* faded = new QGraphicsOpacityEffect(text);
        faded->setOpacity(0.5);
        text->setGraphicsEffect(faded);
    }
    layout->addWidget(text, 1);

    // Only user-added entries get a remove button; built-in trackers cannot be removed.
    if (entry.custom) {
        auto* remove = iconButton(makeIcon(Icon::remove, secondaryText(palette())), QStringLiteral("Remove from list"), row, 16);
        remove->setObjectName(QStringLiteral("removeTracker"));
        connect(remove, &QToolButton::clicked, this, [this, url] { m_model->remove(url); });
        layout->addWidget(remove);
    }

    auto* tick = new ReportingCheckBox(row);
    tick->setObjectName(QStringLiteral("trackerTick"));
    tick->setAccessibleName(entry.displayName());
    tick->setChecked(m_model->isTicked(url));
    // The checkbox toggles from the model's tick state, not from its own checked flag, so both
    // click paths give the same result.
    connect(tick, &QCheckBox::clicked, this, [this, url] { m_model->toggle(url, !m_model->isTicked(url)); });
    layout->addWidget(tick);
    return row;
}

QString TrackerPicker::dotToolTip(const QString& url) const
{
    const std::optional<TrackerHealth> health = m_model->health(url);
    // Covers the cases in turn: no result yet, responding with latency, failed with a reason, and
    // a result whose ok is unset, which shows its error text if it has one.
    if (!health)
        return QStringLiteral("Not checked yet");
    const QDateTime now = m_model->clock()();
    if (health->ok == true)
        return QStringLiteral("Responding · %1 ms · checked %2").arg(health->ms.value_or(0)).arg(formatAgo(health->at, now));
    if (health->ok == false) {
        // A missing or empty error reason is shown as "no answer".
        const QString why = health->error && !health->error->isEmpty() ? *health->error : QStringLiteral("no answer");
        return QStringLiteral("Not responding (%1) · checked %2").arg(why, formatAgo(health->at, now));
    }
    return health->error.value_or(QStringLiteral("Not checked yet"));
}

// ---------------------------------------------------------------- adding

void TrackerPicker::openAddRow()
{
    m_model->setAdding(true);
    // Refreshes right away rather than through the queue, so the add row is already shown when the
    // URL field takes focus.
    refresh();
    m_addUrl->setFocus(Qt::OtherFocusReason);
}

void TrackerPicker::submitAdd()
{
    // On success only the URL and name are cleared; the category stays for the next entry. On
    // failure the text stays for correction, and the model sets the error.
    if (m_model->add(m_addCategory->text(), m_addName->text(), m_addUrl->text())) {
        m_addUrl->clear();
        m_addName->clear();
    }
}

void TrackerPicker::cancelAdd()
{
    // The model emits changed only when the row was open or an error was shown, and the queued
    // refresh then hides the row.
    m_model->setAdding(false);
}

} // namespace hl
