#pragma once

#include <QDialog>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace hl {

class ElidedLabel;
class FilledButton;

// The frame every app dialog shares: a heading, the content and a row of
// buttons at the bottom right. The heading repeats the window title, since
// a window-modal sheet may show no title bar.
class FormDialog : public QDialog {
    Q_OBJECT
public:
    explicit FormDialog(const QString& title, QWidget* parent = nullptr, int titleLines = 1);

    void setTitle(const QString& title);
    ElidedLabel* titleLabel() const { return m_title; }
    // Where the dialog puts its content; the content area is `width` wide.
    QWidget* contentArea() const { return m_content; }
    QVBoxLayout* content() const { return m_contentLayout; }
    void setContentWidth(int width);

    // A text button that rejects the dialog.
    QPushButton* addCancelButton();
    // The dialog's main button, which Return presses.
    FilledButton* addFilledButton(const QString& text);
    // Makes another button the one Return presses (a dialog that swaps its
    // main button for one of its own).
    void setPrimaryButton(QPushButton* button);
    QPushButton* primaryButton() const { return m_primary; }
    // A widget at the left end of the button row, for a note on the dialog's
    // choice as a whole. The dialog takes it over.
    void setFooterWidget(QWidget* widget);
    QWidget* footerWidget() const { return m_footer; }

    // Whether the dialog was closed (accepted or rejected) once.
    bool isClosed() const { return m_closed; }

    void done(int result) override;

    // A flat button in the primary colour, for secondary choices.
    static QPushButton* textButton(const QString& text, QWidget* parent);

protected:
    // Sets up the keyboard for the content as built: the primary button,
    // the tab order and the first field's focus.
    void showEvent(QShowEvent* event) override;

private:
    ElidedLabel* m_title;
    QWidget* m_content;
    QVBoxLayout* m_contentLayout;
    QHBoxLayout* m_buttons;
    QPushButton* m_primary = nullptr;
    QWidget* m_footer = nullptr;
    bool m_closed = false;
};

} // namespace hl
