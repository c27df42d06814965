#pragma once

#include "app/ui/preferences/preferences_draft.h"
#include "app/ui/ui_context.h"

#include <QCoroTask>
#include <QDialog>

class QListWidget;
class QPushButton;
class QScrollArea;

namespace hl {

class ElidedLabel;
class FilledButton;

// Opens the preferences dialog over the context's screen at the page (clamped
// to the pages there are) and completes when it closes.
QCoro::Task<void> openPreferences(UiContext context, int page);

// The one dialog that edits the settings. Every control edits a working copy;
// "Apply" and "OK" hand it to the settings controller, "Cancel" drops it.
// Switching pages keeps every edit.
class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 820;
    static constexpr int kHeight = 560;
    static constexpr int kListWidth = 190;

    static int pageCount();
    static int clampPage(int page);

    PreferencesDialog(UiContext context, int page = 0, QWidget* parent = nullptr);

    int currentPage() const { return m_page; }
    // Shows the page (clamped), building its controls afresh.
    void showPage(int page);
    QString pageTitle(int page) const;

    PreferencesDraft& draft() const { return *m_draft; }
    // The settings Apply and OK hand over.
    AppSettings collected() const { return m_draft->collected(); }
    // Hands the working copy to the settings controller and waits for it;
    // with `close` the dialog then closes.
    QCoro::Task<void> apply(bool close);
    bool isApplying() const { return m_applying; }

    QListWidget* pageList() const { return m_list; }
    // The shown page's content, rebuilt on every switch.
    QWidget* pageContent() const;
    ElidedLabel* footerText() const { return m_footer; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* applyButton() const { return m_applyButton; }
    FilledButton* okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildFooter();
    QWidget* buildPage(int page);
    void setApplying(bool applying);

    UiContext m_context;
    PreferencesDraft* m_draft;
    int m_page = -1;
    bool m_applying = false;
    QListWidget* m_list = nullptr;
    QScrollArea* m_scroll = nullptr;
    ElidedLabel* m_footer = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_applyButton = nullptr;
    FilledButton* m_ok = nullptr;
};

} // namespace hl
