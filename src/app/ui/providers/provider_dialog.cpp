/*
 * Builds the add or edit dialog for a torrent provider. The constructor chooses starting values,
 * either the edited provider or defaults for a new one. buildForm lays out the fields, and setKind
 * switches the form between Torznab and RSS wording. Each URL edit runs updateState, which enables
 * Save and Test only when the address is http or https with a host and an aggregator is present.
 * Save and Delete hand a detached upsert or removal to the aggregator and close the dialog at
 * once. Test runs as a coroutine guarded by m_testing, and its outcome is shown only if the dialog
 * is still open.
 */
#include "app/ui/providers/provider_dialog.h"

#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/progress_ring.h"
#include "app/ui/icons/icons.h"
#include "app/ui/preferences/segmented_control.h"
#include "app/ui/widgets/form_fields.h"
#include "state/aggregator_controller.h"
#include "state/error_text.h"
#include "state/settings_controller.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace hl {

namespace {

constexpr int kGap = 12;
constexpr int kSpinner = 14;
constexpr double kResultSize = 12;
// Enough for any interval anyone means (almost two years), and far from
// overflowing when read.
constexpr int kIntervalDigits = 6;

// The segments of the kind selector, in this order.
constexpr int kTorznabSegment = 0;
constexpr int kRssSegment = 1;

// Scrolls the form only when the screen is too small for it.
class FormScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    // Asks for the whole form plus the frame and the width of a vertical scroll bar. The requested
    // width therefore does not change when the bar appears.
    QSize sizeHint() const override
    {
        const QSize inner = widget() ? widget()->sizeHint() : QSize();
        const int frame = 2 * frameWidth();
        return {inner.width() + frame + verticalScrollBar()->sizeHint().width(), inner.height() + frame};
    }
};

// A caption above a field, with the caption kept for later changes.
QWidget* captioned(QLabel* caption, QWidget* field, QWidget* parent)
{
    // The caption is made the field's buddy, so its mnemonic moves focus to the field. The caller
    // keeps the label pointer and can retitle it later, as setKind does for the URL caption.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    caption->setParent(box);
    caption->setBuddy(field);
    layout->addWidget(caption);
    layout->addWidget(field);
    return box;
}

QLineEdit* lineField(const QString& name, const QString& text, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    return field;
}

QString hostOf(const QString& url)
{
    // Strict parsing. An address that fails to parse yields an empty host, and builtProvider then
    // falls back to the generic name.
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() ? parsed.host() : QString();
}

} // namespace

ProviderDialog::ProviderDialog(UiContext context, std::optional<TorrentProvider> provider, QWidget* parent)
    : FormDialog(provider ? tr("Edit Provider") : tr("Add Torrent Provider"), parent),
      m_context(std::move(context)),
      m_original(std::move(provider))
{
    setObjectName(QStringLiteral("providerDialog"));

    // A new provider starts as a monitored, followed Torznab entry. Its interval comes from the
    // user's settings, or from the aggregator's default when there is no settings controller.
    TorrentProvider start;
    if (m_original) {
        start = *m_original;
    } else {
        start.kind = ProviderKind::torznab;
        start.enabled = true;
        start.followed = true;
        start.intervalMinutes = m_context.settings ? m_context.settings->settings().defaultProviderIntervalMin
                                                   : AggregatorController::kDefaultIntervalMinutes;
    }

    auto* scroll = new FormScrollArea(contentArea());
    scroll->setObjectName(QStringLiteral("providerScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The form is wrapped in a scroll area so it stays usable on screens shorter than the form.
    scroll->setWidget(buildForm(scroll, start));
    // The form keeps its width; the scroll bar, when needed, goes beside it.
    setContentWidth(kContentWidth + scroll->verticalScrollBar()->sizeHint().width());
    content()->addWidget(scroll, 1);

    // The Delete button exists only when editing. It sits alone at the footer's left, with its
    // text in the error colour.
    if (m_original) {
        m_delete = textButton(tr("Delete"), this);
        m_delete->setObjectName(QStringLiteral("deleteButton"));
        QPalette danger = m_delete->palette();
        danger.setColor(QPalette::ButtonText, HlColors::error);
        m_delete->setPalette(danger);
        auto* footer = new QWidget(this);
        auto* row = new QHBoxLayout(footer);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(m_delete);
        row->addStretch(1);
        setFooterWidget(footer);
        connect(m_delete, &QPushButton::clicked, this, &ProviderDialog::remove);
    }
    addCancelButton()->setText(tr("Cancel"));
    m_save = addFilledButton(tr("Save"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &QPushButton::clicked, this, &ProviderDialog::save);

    // This must run after buildForm and after the Save button is created. setKind ends in
    // updateState, which touches m_save, m_test and m_spinner.
    setKind(start.kind);
    // No focus set here: showing the dialog focuses its first field, the kind.
}

QWidget* ProviderDialog::buildForm(QWidget* parent, const TorrentProvider& start)
{
    auto* form = new QWidget(parent);
    form->setObjectName(QStringLiteral("providerForm"));
    form->setFixedWidth(kContentWidth);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);

    // 1-2. The kind and what it means.
    m_kindSelector = new SegmentedControl({tr("Torznab API"), tr("RSS feed")}, form);
    m_kindSelector->setObjectName(QStringLiteral("kindSelector"));
    // Picking a segment calls setKind, which updates the help text, the URL caption and
    // placeholder, and the visibility of the Torznab fields.
    connect(m_kindSelector, &SegmentedControl::currentChanged, this,
            [this](int index) { setKind(index == kRssSegment ? ProviderKind::rss : ProviderKind::torznab); });
    layout->addWidget(m_kindSelector, 0, Qt::AlignLeft);
    m_help = dialog_style::smallText(QString(), form);
    m_help->setObjectName(QStringLiteral("kindHelp"));
    // Plain text keeps the literal <id> in the Torznab help from being read as markup.
    m_help->setTextFormat(Qt::PlainText);
    m_help->setWordWrap(true);
    layout->addWidget(m_help);

    // 3-4. Name and address.
    m_name = lineField(QStringLiteral("nameField"), start.name, form);
    layout->addWidget(captionedField(tr("Name"), m_name, form));
    m_url = lineField(QStringLiteral("urlField"), start.url, form);
    m_url->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_urlCaption = fieldCaption(QString(), form);
    m_urlCaption->setObjectName(QStringLiteral("urlCaption"));
    layout->addWidget(captioned(m_urlCaption, m_url, form));
    // Only the URL decides validity, so only its edits rerun updateState.
    connect(m_url, &QLineEdit::textChanged, this, &ProviderDialog::updateState);

    // 5. Torznab only: key and categories.
    m_torznab = new QWidget(form);
    m_torznab->setObjectName(QStringLiteral("torznabFields"));
    auto* torznab = new QHBoxLayout(m_torznab);
    torznab->setContentsMargins(0, 0, 0, 0);
    torznab->setSpacing(kGap);
    m_apiKey = lineField(QStringLiteral("apiKeyField"), start.apiKey, m_torznab);
    // Masked echo and the sensitive-data hints keep the key off screen and out of input-method
    // prediction.
    m_apiKey->setEchoMode(QLineEdit::Password);
    m_apiKey->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText
                                  | Qt::ImhHiddenText);
    torznab->addWidget(captionedField(tr("API key"), m_apiKey, m_torznab), 1);
    m_categories = lineField(QStringLiteral("categoriesField"), start.categories, m_torznab);
    m_categories->setPlaceholderText(QStringLiteral("2000,5000"));
    torznab->addWidget(captionedField(tr("Categories (optional)"), m_categories, m_torznab), 1);
    layout->addWidget(m_torznab);

    // 6. Schedule and flags.
    auto* flags = new QHBoxLayout;
    flags->setSpacing(kGap);
    m_interval = lineField(QStringLiteral("intervalField"), QString::number(start.intervalMinutes), form);
    m_interval->setFixedWidth(kIntervalWidth);
    // Only digits are accepted, at most six, so builtProvider's toLongLong never sees a sign and
    // stays at or below 999999. An empty field falls back to the default there.
    m_interval->setMaxLength(kIntervalDigits);
    m_interval->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*$")), m_interval));
    flags->addWidget(captionedField(tr("Check every (min)"), m_interval, form));
    m_monitor = new QCheckBox(tr("Monitor"), form);
    m_monitor->setObjectName(QStringLiteral("monitorCheck"));
    m_monitor->setFont(dialog_style::option());
    m_monitor->setChecked(start.enabled);
    flags->addWidget(m_monitor, 0, Qt::AlignBottom);
    m_follow = new QCheckBox(tr("Follow"), form);
    m_follow->setObjectName(QStringLiteral("followCheck"));
    m_follow->setFont(dialog_style::option());
    m_follow->setChecked(start.followed);
    m_follow->setToolTip(tr("Followed providers feed the aggregated view, search and follow rules"));
    flags->addWidget(m_follow, 0, Qt::AlignBottom);
    flags->addStretch(1);
    layout->addLayout(flags);

    // 7. The test and its outcome.
    auto* test = new QHBoxLayout;
    test->setSpacing(8);
    m_test = new QPushButton(makeIcon(Icon::networkCheck), tr("Test connection"), form);
    m_test->setObjectName(QStringLiteral("testButton"));
    m_test->setAutoDefault(false);
    m_test->setCursor(Qt::PointingHandCursor);
    // runTest is a coroutine. detach lets it continue after the click handler returns.
    connect(m_test, &QPushButton::clicked, this, [this] { detach(runTest()); });
    test->addWidget(m_test);
    m_spinner = new ProgressRing(kSpinner, form);
    m_spinner->setObjectName(QStringLiteral("testSpinner"));
    m_spinner->setColor(palette().color(QPalette::Highlight));
    m_spinner->hide();
    test->addWidget(m_spinner);
    m_resultLabel = new QLabel(form);
    m_resultLabel->setObjectName(QStringLiteral("testResult"));
    m_resultLabel->setTextFormat(Qt::PlainText);
    m_resultLabel->setWordWrap(true);
    // The result text is selectable, so an error message can be copied.
    m_resultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_resultLabel->setFont(dialog_style::font(kResultSize));
    test->addWidget(m_resultLabel, 1);
    layout->addLayout(test);
    layout->addStretch(1);
    return form;
}

bool ProviderDialog::isValidUrl(const QString& text)
{
    // The text is trimmed the same way builtProvider stores it, so validation and saving see the
    // same address.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool ProviderDialog::isValid() const
{
    return isValidUrl(m_url->text());
}

QString ProviderDialog::resultText(const ProviderCheck& check)
{
    if (!check.ok)
        return tr("Failed: %1").arg(check.error.value_or(QString()));
    // The count is clamped to INT_MAX because the %n plural form takes an int.
    const QString items = tr("%n items", nullptr, int(std::min<std::int64_t>(check.count, INT_MAX)));
    // Seeds are mentioned only when the check reported some. A result then reads like "OK · 340 ms
    // · 25 items · avg 7 seeds".
    if (check.seeds > 0)
        return tr("OK · %1 ms · %2 · avg %3 seeds").arg(check.ms).arg(items).arg(std::llround(check.seeds));
    return tr("OK · %1 ms · %2").arg(check.ms).arg(items);
}

TorrentProvider ProviderDialog::builtProvider() const
{
    TorrentProvider p;
    p.url = m_url->text().trimmed();
    p.name = m_name->text().trimmed();
    // A blank name falls back to the address's host, such as localhost for the placeholder Torznab
    // URL. If the address has no host, the name becomes the word Provider.
    if (p.name.isEmpty()) {
        const QString host = hostOf(p.url);
        p.name = host.isEmpty() ? tr("Provider") : host;
    }
    // Editing keeps the original id. A new provider asks the aggregator for a fresh one.
    if (m_original)
        p.id = m_original->id;
    else if (m_context.aggregator)
        p.id = m_context.aggregator->newId();
    p.kind = m_kind;
    p.apiKey = m_apiKey->text().trimmed();
    p.categories = m_categories->text().trimmed();
    p.enabled = m_monitor->isChecked();
    p.followed = m_follow->isChecked();
    const QString interval = m_interval->text().trimmed();
    // An empty interval takes the aggregator's default. Otherwise the digits typed are used as
    // they stand.
    p.intervalMinutes = interval.isEmpty() ? AggregatorController::kDefaultIntervalMinutes : interval.toLongLong();
    return p;
}

void ProviderDialog::setKind(ProviderKind kind)
{
    // For RSS, the API key and categories are only hidden. Their text stays in the fields, and
    // builtProvider still copies it.
    m_kind = kind;
    const bool torznab = kind == ProviderKind::torznab;
    m_kindSelector->setCurrentIndex(torznab ? kTorznabSegment : kRssSegment);
    m_help->setText(torznab ? tr("Any Torznab endpoint: Jackett (…/api/v2.0/indexers/<id>/results/torznab), Prowlarr "
                                 "(…/<id>/api) or a compatible indexer. Supports search.")
                            : tr("Any RSS/Atom feed that links to .torrent files or magnets (tracker RSS, release "
                                 "feeds)."));
    m_urlCaption->setText(torznab ? tr("Torznab URL") : tr("Feed URL"));
    m_url->setPlaceholderText(torznab ? QStringLiteral("http://localhost:9117/api/v2.0/indexers/all/results/torznab")
                                      : QStringLiteral("https://example.org/rss"));
    m_torznab->setVisible(torznab);
    updateState();
}

void ProviderDialog::updateState()
{
    // Without an aggregator, nothing can be saved or tested, whatever the URL.
    const bool valid = isValid() && m_context.aggregator;
    m_save->setEnabled(valid);
    // Test stays disabled while a test is running, and the spinner is shown for exactly that time.
    m_test->setEnabled(valid && !m_testing);
    m_spinner->setVisible(m_testing);
}

void ProviderDialog::showResult()
{
    // With no result yet, the label is left empty.
    if (!m_result) {
        m_resultLabel->clear();
        return;
    }
    m_resultLabel->setText(resultText(*m_result));
    QPalette p = m_resultLabel->palette();
    // The result text is coloured with the upload colour for success and the error colour for
    // failure.
    p.setColor(QPalette::WindowText, m_result->ok ? HlColors::upload : HlColors::error);
    m_resultLabel->setPalette(p);
}

QCoro::Task<void> ProviderDialog::runTest()
{
    // Repeats updateState's conditions, so a call that arrives while disabled or mid-test does
    // nothing.
    if (m_testing || !isValid() || !m_context.aggregator)
        co_return;
    m_testing = true;
    updateState();
    // The QPointer copies let the code after co_await tell whether the dialog was destroyed while
    // the coroutine was suspended.
    QPointer<ProviderDialog> self(this);
    QPointer<AggregatorController> aggregator(m_context.aggregator);
    TorrentProvider provider = builtProvider();
    ProviderCheck check;
    try {
        // Any exception becomes a failed check carrying the text from errorText(), so the label
        // always gets an outcome.
        check = co_await aggregator->test(std::move(provider));
    } catch (...) {
        check.ok = false;
        check.error = errorText();
    }
    // Closed meanwhile: nobody is there to read the outcome.
    if (!self || self->isClosed())
        co_return;
    // Members are touched only after confirming the dialog still exists and is open. A destroyed
    // dialog's fields must not be written.
    m_testing = false;
    m_result = check;
    showResult();
    updateState();
}

void ProviderDialog::save()
{
    if (!isValid() || !m_context.aggregator)
        return;
    // The upsert is detached and the dialog accepted at once, without waiting for the aggregator
    // to finish.
    detach(m_context.aggregator->upsertProvider(builtProvider()));
    accept();
}

void ProviderDialog::remove()
{
    if (!m_original || !m_context.aggregator)
        return;
    // Only an existing provider can be removed. It is removed by its original id, regardless of
    // edits made to the fields.
    detach(m_context.aggregator->removeProvider(m_original->id));
    accept();
}

void openProviderDialog(const UiContext& context, std::optional<TorrentProvider> provider)
{
    auto* dialog = new ProviderDialog(context, std::move(provider), context.dialogParent());
    // The dialog deletes itself when closed, so no pointer to it is kept. show returns
    // immediately, and raise and activateWindow bring the dialog to the front.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace hl
