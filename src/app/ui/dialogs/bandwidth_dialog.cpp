/*
 * Shows a torrent's name above two digit-only fields for its own download and upload caps, filled
 * from the torrent's limits in bytes per second and shown as whole kB/s. After the dialog is
 * accepted, the caller reads the fields back as kB/s through downloadKBs and uploadKBs. The two
 * conversions, limitText and parseKBs, are static, so they work without a dialog.
 */
#include "app/ui/dialogs/bandwidth_dialog.h"

#include "app/ui/dialogs/elided_label.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/widgets/form_fields.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace hl {

namespace {

QLineEdit* rateField(const QString& name, std::int64_t limit, QWidget* parent)
{
    // The field starts with the current limit already converted by limitText.
    auto* field = new QLineEdit(BandwidthDialog::limitText(limit), parent);
    field->setObjectName(name);
    // The validator stops typed non-digits, but setText can still put any text in the field, so
    // parseKBs checks again.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
    // Twelve digits still fit in a qlonglong, so toLongLong in parseKBs cannot overflow on field
    // text.
    field->setMaxLength(12);
    return field;
}

} // namespace

BandwidthDialog::BandwidthDialog(const TorrentStatus& torrent, QWidget* parent)
    : FormDialog(QStringLiteral("Bandwidth allocation"), parent),
      m_download(rateField(QStringLiteral("downloadField"), torrent.downloadLimit, contentArea())),
      m_upload(rateField(QStringLiteral("uploadField"), torrent.uploadLimit, contentArea()))
{
    setObjectName(QStringLiteral("bandwidthDialog"));
    setContentWidth(320);

    auto* name = new ElidedLabel(2, contentArea());
    name->setObjectName(QStringLiteral("torrentName"));
    // Falls back to the hash when the torrent has no name yet.
    name->setText(torrent.name.isEmpty() ? torrent.hash : torrent.name);
    content()->addWidget(name);
    content()->addSpacing(12);
    content()->addWidget(captionedField(QStringLiteral("Max download rate (kB/s, 0 = unlimited)"), m_download));
    content()->addSpacing(12);
    content()->addWidget(captionedField(QStringLiteral("Max upload rate (kB/s, 0 = unlimited)"), m_upload));

    addCancelButton();
    FilledButton* apply = addFilledButton(QStringLiteral("Apply"));
    apply->setObjectName(QStringLiteral("applyButton"));
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    m_download->setFocus();
    m_download->selectAll();
}

std::int64_t BandwidthDialog::downloadKBs() const
{
    return parseKBs(m_download->text());
}

std::int64_t BandwidthDialog::uploadKBs() const
{
    return parseKBs(m_upload->text());
}

QString BandwidthDialog::limitText(std::int64_t bytesPerSecond)
{
    // Zero and negative limits both show as "0", the unlimited value.
    if (bytesPerSecond < 1)
        return QStringLiteral("0");
    // Truncates: 1536 B/s shows as "1", and 512 B/s shows as "0", which reads back as unlimited.
    return QString::number(bytesPerSecond / 1024);
}

std::int64_t BandwidthDialog::parseKBs(const QString& text)
{
    const QString trimmed = text.trimmed();
    // QChar::isDigit also accepts non-ASCII digits, so the 0x7F test keeps only 0 to 9.
    for (const QChar c : trimmed)
        if (!c.isDigit() || c.unicode() > 0x7F)
            return 0;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
    // An empty trimmed string fails toLongLong and yields 0.
    if (!ok || value < 0)
        return 0;
    // Clamps to kMaxKBs: "2048" gives 2048, while "9999999999" gives 1073741824.
    return std::min<std::int64_t>(value, kMaxKBs);
}

} // namespace hl
