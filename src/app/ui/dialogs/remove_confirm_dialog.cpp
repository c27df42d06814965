/*
 * Asks to confirm removing one or more torrents, listed by name, with a checkbox to delete their
 * downloaded data as well. The static titleFor and bodyFor build the title and the name list.
 * updateButton keeps the remove button's label and danger look in step with the checkbox, both at
 * construction and on each toggle.
 */
#include "app/ui/dialogs/remove_confirm_dialog.h"

#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/dialogs/elided_label.h"
#include "app/ui/dialogs/filled_button.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace hl {

RemoveConfirmDialog::RemoveConfirmDialog(QList<QString> names, bool deleteFiles, QWidget* parent)
    : FormDialog(titleFor(names.size()), parent),
      m_deleteCheck(new QCheckBox(QStringLiteral("Also delete downloaded data"), contentArea()))
{
    setObjectName(QStringLiteral("removeConfirmDialog"));
    setContentWidth(360);

    auto* body = new ElidedLabel(6, contentArea());
    body->setObjectName(QStringLiteral("removeNames"));
    body->setText(bodyFor(names));
    content()->addWidget(body);
    content()->addSpacing(12);
    m_deleteCheck->setObjectName(QStringLiteral("deleteDataCheck"));
    m_deleteCheck->setFont(dialog_style::option());
    m_deleteCheck->setChecked(deleteFiles);
    content()->addWidget(m_deleteCheck, 0, Qt::AlignLeft);

    addCancelButton();
    m_remove = addFilledButton(QString());
    m_remove->setObjectName(QStringLiteral("removeButton"));
    connect(m_remove, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_deleteCheck, &QCheckBox::toggled, this, &RemoveConfirmDialog::updateButton);
    // Needed here because the checkbox was set before toggled was connected. Without this call, a
    // preset deleteFiles of true would leave the button blank, since it was created with an empty
    // text.
    updateButton();
}

bool RemoveConfirmDialog::deleteFiles() const
{
    return m_deleteCheck->isChecked();
}

QString RemoveConfirmDialog::titleFor(qsizetype count)
{
    if (count == 1)
        return QStringLiteral("Remove torrent?");
    return QStringLiteral("Remove %1 torrents?").arg(count);
}

QString RemoveConfirmDialog::bodyFor(const QList<QString>& names)
{
    // One name is shown as is. For more, only the first kListedNames get a bullet line each: 8
    // names give 5 lines, and the full count appears only in the title. No names give an empty
    // body.
    if (names.size() == 1)
        return names.constFirst();
    QStringList lines;
    for (const QString& name : names.mid(0, kListedNames))
        lines.append(QStringLiteral("• ") + name);
    return lines.join(QLatin1Char('\n'));
}

void RemoveConfirmDialog::updateButton()
{
    const bool deleting = m_deleteCheck->isChecked();
    m_remove->setText(deleting ? QStringLiteral("Remove + Delete Data") : QStringLiteral("Remove"));
    m_remove->setDanger(deleting);
    // The two labels differ in width, so the layout has to measure the button again.
    m_remove->updateGeometry();
}

} // namespace hl
