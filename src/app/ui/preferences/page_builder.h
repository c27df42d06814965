#pragma once

#include "app/ui/preferences/preferences_draft.h"
#include "app/ui/ui_context.h"
#include "app/ui/widgets/num_field.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace hl {

class FolderField;
class FormSection;
class SwitchRow;

// What a preferences page is built from: the working copy, the controllers
// (for live figures such as the listening port) and the page's own column.
// Every control it makes edits the working copy and follows it.
class PageBuilder {
public:
    PageBuilder(PreferencesDraft& draft, UiContext context, QWidget* page, QVBoxLayout* column);

    PreferencesDraft& draft() const { return m_draft; }
    const UiContext& context() const { return m_context; }
    QWidget* page() const { return m_page; }
    QVBoxLayout* column() const { return m_column; }

    // Runs `update` with the working copy now and after every change, for as
    // long as `owner` lives.
    void watch(QObject* owner, std::function<void(const AppSettings&)> update) const;

    FormSection* section(const QString& title) const;
    // A heading in the small title style with 14 pixels above.
    QLabel* heading(const QString& title) const;
    SwitchRow* switchRow(const QString& title, bool AppSettings::*field) const;
    // The label filling the width, 12 pixels, then the control; 4 pixels above
    // and below. Answers the row.
    QWidget* row(const QString& label, QWidget* control) const;
    // A wrapped note in the small secondary style.
    QLabel* note(const QString& text) const;
    void spacing(int pixels) const;
    void add(QWidget* widget) const;

    // A whole-number field over a setting. A typed value below `lowerBound`
    // is stored as `lowerBound`.
    NumField* numField(std::int64_t AppSettings::*field, std::int64_t maximum = NumField::kValueMax,
                       std::int64_t lowerBound = 0, const QString& label = {}, const QString& suffix = {}) const;
    // A drop-down whose entries stand for 0, 1, 2… of the setting.
    QComboBox* dropDown(const QStringList& entries, std::int64_t AppSettings::*field) const;
    // A text field over one of the draft's editors.
    QLineEdit* editor(PreferencesDraft::Editor which) const;
    FolderField* folderField(const QString& label, PreferencesDraft::Editor which) const;

private:
    PreferencesDraft& m_draft;
    UiContext m_context;
    QWidget* m_page;
    QVBoxLayout* m_column;
};

} // namespace hl
