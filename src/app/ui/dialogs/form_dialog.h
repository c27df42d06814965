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
    FilledButton* addFilledButton(const QString& text);

    // Whether the dialog was closed (accepted or rejected) once.
    bool isClosed() const { return m_closed; }

    void done(int result) override;

    // A flat button in the primary colour, for secondary choices.
    static QPushButton* textButton(const QString& text, QWidget* parent);

private:
    ElidedLabel* m_title;
    QWidget* m_content;
    QVBoxLayout* m_contentLayout;
    QHBoxLayout* m_buttons;
    bool m_closed = false;
};

} // namespace hl
