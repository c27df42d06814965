/*
 * Builds the folder field as a grid: the caption spans both columns, above a stretching line edit
 * and the Browse button. The edit's textChanged is forwarded as the field's own signal. A folder
 * picked through Browse is written into the edit, so it raises that same signal.
 */
#include "app/ui/widgets/folder_field.h"

#include "app/ui/pickers.h"
#include "app/ui/widgets/form_fields.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace hl {

FolderField::FolderField(const QString& label, QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_browse(new QPushButton(QStringLiteral("Browse…"), this))
{
    setObjectName(QStringLiteral("folderField"));
    m_edit->setObjectName(QStringLiteral("folderEdit"));
    m_browse->setObjectName(QStringLiteral("browseButton"));
    // Stops the button from becoming a dialog's default button, so Enter in the edit does not open
    // the picker.
    m_browse->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    QLabel* caption = fieldCaption(label, this);
    caption->setBuddy(m_edit);
    grid->addWidget(caption, 0, 0, 1, 2);
    grid->addWidget(m_edit, 1, 0);
    grid->addWidget(m_browse, 1, 1);
    grid->setColumnStretch(0, 1);

    connect(m_edit, &QLineEdit::textChanged, this, &FolderField::textChanged);
    connect(m_browse, &QPushButton::clicked, this, &FolderField::browse);
}

QString FolderField::text() const
{
    return m_edit->text();
}

void FolderField::setText(const QString& text)
{
    m_edit->setText(text);
}

void FolderField::browse()
{
    // The guard shows whether the field was deleted while the picker was open; in that case
    // nothing touches m_edit. A cancelled pick leaves the text unchanged.
    QPointer<FolderField> self(this);
    // The trimmed text names the folder the picker starts in.
    const std::optional<QString> chosen = pickers::pickFolder(window(), m_edit->text().trimmed());
    if (!self || !chosen)
        return;
    m_edit->setText(*chosen);
}

} // namespace hl
