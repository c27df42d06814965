/*
 * Builds the ratio field: a fixed-width line edit with a regex validator, plus an optional suffix
 * label. Every textChanged goes through parse. Only positive, finite numbers reach the callback,
 * and then the valueChanged signal, in that order.
 */
#include "app/ui/widgets/decimal_field.h"

#include "app/ui/dialogs/dialog_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <cmath>

namespace hl {

DecimalField::DecimalField(double value, std::function<void(double)> onChanged, const QString& suffix, QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("decimalField"));
    m_edit->setObjectName(QStringLiteral("decimalEdit"));
    m_edit->setFixedWidth(kFieldWidth);
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*\\.?[0-9]{0,2}$")), m_edit));
    // The text is set before the connect below, so the initial value is not reported back.
    m_edit->setText(dialog_style::decimalText(value));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_edit);
    if (!suffix.isEmpty()) {
        auto* label = new QLabel(suffix, this);
        label->setObjectName(QStringLiteral("decimalSuffix"));
        row->addWidget(label);
    }

    // Called on every text change, including programmatic setText calls made after construction.
    connect(m_edit, &QLineEdit::textChanged, this, &DecimalField::report);
}

QString DecimalField::text() const
{
    return m_edit->text();
}

std::optional<double> DecimalField::parse(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

void DecimalField::report(const QString& text)
{
    const std::optional<double> value = parse(text);
    if (!value)
        return;
    if (m_onChanged)
        m_onChanged(*value);
    emit valueChanged(*value);
}

} // namespace hl
