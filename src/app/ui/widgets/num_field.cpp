/*
 * Builds a whole-number entry: a digit-only line edit with an optional suffix label beside it and
 * an optional caption above, and turns each edit into a capped number. Every textChanged goes to
 * report, which parses the text against the stored maximum and hands the result first to the
 * constructor's callback, then to limitChanged. The field keeps the typed text as it is, so
 * reports and display can differ.
 */
#include "app/ui/widgets/num_field.h"

#include "app/ui/widgets/form_fields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace hl {

NumField::NumField(const Options& options, std::function<void(std::int64_t)> onLimit, QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_maximum(std::max<std::int64_t>(0, options.maximum)),
      m_onLimit(std::move(onLimit))
{
    setObjectName(QStringLiteral("numField"));
    m_edit->setObjectName(QStringLiteral("numEdit"));
    m_edit->setFixedWidth(kFieldWidth);
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A paste holding anything but digits is refused as a whole.
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*$")), m_edit));
    // With limit 0, zeroAsEmpty shows an empty field and otherwise "0"; parse reads both as 0, so
    // the reported value is the same.
    m_edit->setText(options.zeroAsEmpty && options.limit == 0 ? QString() : QString::number(options.limit));

    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->setSpacing(6);
    fieldRow->addWidget(m_edit);
    if (!options.suffix.isEmpty()) {
        auto* suffix = new QLabel(options.suffix, this);
        suffix->setObjectName(QStringLiteral("numSuffix"));
        fieldRow->addWidget(suffix);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (!options.label.isEmpty()) {
        QLabel* caption = fieldCaption(options.label, this);
        caption->setObjectName(QStringLiteral("numCaption"));
        caption->setBuddy(m_edit);
        column->addWidget(caption);
    }
    column->addLayout(fieldRow);

    // Connected after setText, so the initial text is not reported; only later edits are.
    connect(m_edit, &QLineEdit::textChanged, this, &NumField::report);
}

QString NumField::text() const
{
    return m_edit->text();
}

std::int64_t NumField::parse(const QString& text, std::int64_t maximum)
{
    // parse is static and public, so it trims and checks its input rather than relying on the
    // validator.
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return 0;
    bool ok = false;
    // Only text too large for 64 unsigned bits fails here, e.g. twenty nines, which then reports
    // the maximum.
    const qulonglong value = digits.toULongLong(&ok);
    if (!ok) {
        // Only digits get this far, so a failure means more than 64 bits.
        const bool allDigits = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c.isDigit(); });
        return allDigits ? maximum : 0;
    }
    // Compared as unsigned, so a value above the signed 64-bit range also caps. Example: maximum
    // 65535, "70000" gives 65535 and "80" gives 80.
    return value > static_cast<qulonglong>(maximum) ? maximum : static_cast<std::int64_t>(value);
}

void NumField::report(const QString& text)
{
    const std::int64_t value = parse(text, m_maximum);
    // The callback is optional and runs before the signal.
    if (m_onLimit)
        m_onLimit(value);
    emit limitChanged(value);
}

} // namespace hl
